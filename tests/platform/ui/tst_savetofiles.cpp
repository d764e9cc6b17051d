// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Notice.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Finds the first top-level QFileDialog that is showing, or returns null. The tests poll it, so
// null only means the dialog is not up yet. The visibility check passes over a dialog that was
// hidden but still exists.
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Makes repeatable bytes that climb by one or two each step, so lost or shifted data shows up in a
// comparison: index 1 gives 131 >> 7 = 1, index 42 gives 42 and index 43 gives 44. The index is 64
// bits wide because 48 MiB times 131 does not fit in 32. The loop writes each byte, so the
// uninitialized storage is never read.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131) >> 7);
    return bytes;
}

} // namespace

// Save to Files copies off the main thread, shows how far a large copy has come, and
// tells how it ended.
class TestSaveToFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each data row, so no row sees the files or window of another.
    void init();
    void cleanup();
    void save_data();
    void save();
    void dialog_opensInVideos_forMovies_namedAfterTheCaption();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ui::Window> m_window;
};

void TestSaveToFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<ui::Window>();
    m_window->resize(414, 736);
    m_window->makeKeyAndVisible();
}

// Runs even when a check failed halfway through, so the HUD may still be up here. The window goes
// before the directory that holds the files it was showing.
void TestSaveToFiles::cleanup()
{
    ui::ProgressHUD::dismiss();
    m_window.reset();
    m_dir.reset();
}

// The sizes lie on either side of the 32 MiB limit that save() checks for the HUD: 300 KiB is far
// below it, 48 MiB above. The qint64 casts match the column's type, which QFETCH requires.
void TestSaveToFiles::save_data()
{
    QTest::addColumn<qint64>("sizeBytes");
    QTest::addColumn<bool>("writable");
    QTest::newRow("small movie") << qint64(300 * 1024) << true;
    QTest::newRow("large movie, with progress") << qint64(48 * 1024 * 1024) << true;
    QTest::newRow("folder that cannot be written") << qint64(300 * 1024) << false;
}

void TestSaveToFiles::save()
{
    QFETCH(qint64, sizeBytes);
    QFETCH(bool, writable);
    const QString source = m_dir->filePath(QStringLiteral("movie.m4v"));
    const QByteArray bytes = pattern(sizeBytes);
    {
        // The block closes the file, and so flushes it, before the sheet is given its URL.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), sizeBytes);
    }
    // The failing row names a parent folder that is never created, so the write fails whatever
    // rights the user running the test has.
    const QString destination = writable
        ? m_dir->filePath(QStringLiteral("saved copy.m4v"))
        : m_dir->filePath(QStringLiteral("no such folder/saved copy.m4v"));

    auto *presenter = new ui::ViewController(m_window.get());
    m_window->setRootViewController(presenter);
    auto *sheet = new ui::ActivityViewController({QUrl::fromLocalFile(source)}, {});
    // Three states: -1 until the handler runs, then 0 for not done or 1 for done.
    int completed = -1;
    sheet->setCompletionHandler(
        [&completed](const QString &, bool done) { completed = done ? 1 : 0; });
    presenter->presentViewController(sheet, false);
    QVERIFY(sheet->selectActivityOfType(ui::ActivityType::SaveToFiles));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openFileDialog()));
    dialog->selectFile(destination);
    // Has to be registered before the copy starts. Qt Test also fails the row if the expected
    // warning never comes.
    if (!writable)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("could not save a copy as")));
    // QFileDialog::accept() is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    // The dialog's answer returns at once: the copy runs elsewhere, a large one shown.
    QCOMPARE(completed, -1);
    QCOMPARE(ui::ProgressHUD::isVisible(), sizeBytes >= 32 * 1024 * 1024);
    // Allows 30 seconds instead of the macro's usual five, for the large copy on a slow disk.
    QTRY_VERIFY_WITH_TIMEOUT(completed != -1, 30000);
    QCOMPARE(completed, writable ? 1 : 0);
    if (writable) {
        QFile copy(destination);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll() == bytes);
        QVERIFY(ui::AlertView::visibleAlerts().isEmpty());
        QVERIFY(ui::Notice::current());
        QVERIFY2(ui::Notice::current()->text().startsWith(QStringLiteral("Saved to Files in ")),
                 qPrintable(ui::Notice::current()->text()));
    } else {
        QVERIFY(!QFile::exists(destination));
        QCOMPARE(ui::AlertView::visibleAlerts().size(), 1);
        ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QStringLiteral("Not Saved"));
        QVERIFY2(alert->message().startsWith(QStringLiteral("The movie could not be saved in ")),
                 qPrintable(alert->message()));
        // The list of visible alerts is shared by the whole process, so an alert left up would be
        // counted in a later test.
        alert->dismissWithClickedButtonIndex(0);
    }
    m_window->setRootViewController(nullptr);
}

void TestSaveToFiles::dialog_opensInVideos_forMovies_namedAfterTheCaption()
{
    // The user's Videos folder as the XDG user directories name it.
    const QString videos = m_dir->filePath(QStringLiteral("My Videos"));
    QVERIFY(QDir().mkpath(videos));
    const QString config = m_dir->filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"" + videos.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    // A failed check returns from the function early, and the guard puts the environment back then
    // too. It holds `previous` by reference, which works because that variable is declared first
    // and so destroyed later.
    const auto restore = qScopeGuard([&previous] {
        if (previous.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previous);
    });
    // Confirms that Qt reads the folder just configured; otherwise the directory check further
    // down would compare against the wrong place.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), videos);

    const QString source = m_dir->filePath(QStringLiteral("20261218-140000.m4v"));
    QFile movie(source);
    QVERIFY(movie.open(QIODevice::WriteOnly));
    movie.write("movie");
    movie.close();
    auto *presenter = new ui::ViewController(m_window.get());
    m_window->setRootViewController(presenter);
    auto *sheet = new ui::ActivityViewController({QUrl::fromLocalFile(source)}, {});
    // The slash cannot stand in a file name, so the suggested name is expected to carry a hyphen
    // there, followed by the source's own extension.
    sheet->setSubject(QStringLiteral("Dec 18, 2026 at 2:00:00 PM / take"));
    presenter->presentViewController(sheet, false);
    QVERIFY(sheet->selectActivityOfType(ui::ActivityType::SaveToFiles));
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openFileDialog()));
    QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(videos).absolutePath());
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
             QStringLiteral("Dec 18, 2026 at 2:00:00 PM - take.m4v"));
    QVERIFY(dialog->nameFilters().value(0).contains(QStringLiteral("*.m4v")));
    QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().value(0));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(dialog->width() <= screen.width() && dialog->height() <= screen.height());
    dialog->reject();
    m_window->setRootViewController(nullptr);
}

QTEST_MAIN(TestSaveToFiles)
#include "tst_savetofiles.moc"
