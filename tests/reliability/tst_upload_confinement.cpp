// SPDX-License-Identifier: GPL-3.0-or-later
// The upload and the deletion take only files inside Documents/: a link out of it, a file of
// the same name elsewhere, or a record path through ".." are never sent or removed, while a
// name with a newline in it is an ordinary name.
#include "FacebookFixture.h"

#include "library/MainViewController.h"
#include "platform/facebook/Session.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "sharing/FacebookShareViewController.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QDateTime>
#include <QtTest>

using namespace facebook;

namespace {

// Counts both outcomes instead of reacting to them, so a test can wait for the one it expects and
// check that it came exactly once.
class Delegate : public QObject, public FacebookShareViewControllerDelegate
{
public:
    void facebookShareViewControllerDidFinish() override { ++finished; }
    void facebookShareViewControllerDidCancel() override { ++cancelled; }
    QUrl videoURL() const override { return movie; }
    QString textString() const override { return QStringLiteral("Check out this video"); }

    // Handed out through videoURL(), so a test sets it before the composer gets this delegate.
    QUrl movie;
    int finished = 0;
    int cancelled = 0;
};

// A file that is missing or can't be opened reads as empty, so comparing the result with known
// content fails for a removed file as well as for a changed one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUploadConfinement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void upload_sendsOnlyAMovieInsideDocuments_data();
    void upload_sendsOnlyAMovieInsideDocuments();
    void delete_removesNothingOutsideDocuments_data();
    void delete_removesNothingOutsideDocuments();

private:
    std::unique_ptr<FacebookFixture> m_fx;
    std::unique_ptr<ui::Window> m_window;
    // Absolute path of the file in Library/ that must stay unsent and intact; both links point at
    // it.
    QString m_outside;
};

void TestUploadConfinement::init()
{
    m_fx = std::make_unique<FacebookFixture>();
    m_window = std::make_unique<ui::Window>();
    m_window->resize(414, 736);
    m_outside = m_fx->home.writeFile(QStringLiteral("Library/same name.m4v"), "private");
    // Same name as the file in Library/ but other bytes, so the content tells which of the two was
    // taken.
    m_fx->home.writeFile(QStringLiteral("Documents/same name.m4v"), "ours");
    m_fx->home.writeFile(QStringLiteral("Documents/two\nlines.m4v"), "ours, on two lines");
    QVERIFY(QFile::link(m_outside, m_fx->home.documents() + QStringLiteral("/link.m4v")));
    QVERIFY(QFile::link(m_outside, m_fx->home.documents() + QStringLiteral("/link.png")));
}

// The window goes before the shared data manager, and the fixture with the temporary home and the
// server goes last, after what was using them.
void TestUploadConfinement::cleanup()
{
    ui::ProgressHUD::dismiss();
    m_window.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    m_fx.reset();
}

void TestUploadConfinement::upload_sendsOnlyAMovieInsideDocuments_data()
{
    QTest::addColumn<QString>("file"); // under the home
    // Also picks the branch in the test: empty expects a cancel, anything else a finished upload
    // with exactly these bytes.
    QTest::addColumn<QByteArray>("sent"); // empty: nothing
    QTest::newRow("newline in the name")
        << QStringLiteral("Documents/two\nlines.m4v") << QByteArray("ours, on two lines");
    QTest::newRow("link out of Documents") << QStringLiteral("Documents/link.m4v") << QByteArray();
    QTest::newRow("same name elsewhere") << QStringLiteral("Library/same name.m4v") << QByteArray();
    // Begins with Documents/ as text yet names the file in Library/, so a check of the prefix
    // alone would let it through.
    QTest::newRow("through dots") << QStringLiteral("Documents/../Library/same name.m4v")
                                  << QByteArray();
}

void TestUploadConfinement::upload_sendsOnlyAMovieInsideDocuments()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, sent);
    SessionPtr session = Session::openActiveSessionWithPublishPermissions(
        {FacebookShareViewController::kPublishPermission}, DefaultAudience::Friends, true, {});
    QVERIFY(session->handleOpenURL(m_fx->followDialog()));
    // The session must be open before the composer is used, and the login completes through the
    // event loop, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(session->state(), int(Open), 5000);

    Delegate delegate;
    delegate.movie = QUrl::fromLocalFile(m_fx->home.path() + u'/' + file);
    auto *composer = new FacebookShareViewController;
    composer->setDelegate(&delegate);
    m_window->setRootViewController(new ui::NavigationController(composer, m_window.get()));
    m_window->show();
    composer->view();
    composer->navigationItem()->rightBarButtonItem()->trigger();

    // Asks the server anew at each call, so the answer is as of the moment after the wait.
    const auto uploads = [this] {
        return m_fx->server.requestsTo(QStringLiteral("/v22.0/me/videos"));
    };
    // The cancel is awaited first: an empty request list checked earlier would pass even if an
    // upload were still to come.
    if (sent.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(delegate.cancelled, 1, 5000);
        QVERIFY(uploads().isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(delegate.finished, 1, 10000);
        QCOMPARE(uploads().size(), 1);
        // The part is looked up by a fixed name, not by the name of the file on disk, so the
        // newline plays no role here.
        const HttpRequest::Part *video = uploads().first().part(QStringLiteral("video.m4v"));
        QVERIFY(video);
        QCOMPARE(video->data, sent);
    }
}

void TestUploadConfinement::delete_removesNothingOutsideDocuments_data()
{
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<QString>("thumbnailUrl");
    QTest::newRow("through dots") << QStringLiteral("Documents/../Library/same name.m4v")
                                  << QStringLiteral("Documents/../Library/same name.m4v");
    // A placeholder, because Qt Test runs the data function before init(), when this row's home
    // and m_outside don't exist yet.
    QTest::newRow("absolute") << QStringLiteral("%OUTSIDE%") << QStringLiteral("%OUTSIDE%");
    QTest::newRow("links out") << QStringLiteral("Documents/link.m4v")
                               << QStringLiteral("Documents/link.png");
}

void TestUploadConfinement::delete_removesNothingOutsideDocuments()
{
    QFETCH(QString, fileUrl);
    QFETCH(QString, thumbnailUrl);
    fileUrl.replace(QStringLiteral("%OUTSIDE%"), m_outside);
    thumbnailUrl.replace(QStringLiteral("%OUTSIDE%"), m_outside);
    VideoPtr video = Video::newObject();
    video->setFileUrl(fileUrl);
    video->setThumbnailUrl(thumbnailUrl);
    video->setComment(QStringLiteral("hostile"));
    video->setDate(QDateTime::currentDateTime());
    // Saved before the list is created, so that the list finds the record when it loads.
    video->save();

    MainViewController list;
    m_window->setRootViewController(&list);
    m_window->show();
    list.view();
    // Row 0 has to exist before it can be deleted below.
    QTRY_COMPARE_WITH_TIMEOUT(list.videos().size(), 1, 5000);
    list.commitEditingStyle(
        list.tableView(), ui::TableViewCellEditingStyle::Delete, ui::IndexPath::forRow(0));
    // Shows that the deletion did run; without this, an untouched file could just mean that
    // nothing happened.
    QVERIFY(list.videos().isEmpty());
    QCOMPARE(readAll(m_outside), QByteArray("private"));
    // The list is a local and dies at the end of this function, while the window lives on until
    // cleanup(), so it is detached first.
    m_window->setRootViewController(nullptr);
}

QTEST_MAIN(TestUploadConfinement)
#include "tst_upload_confinement.moc"
