// SPDX-License-Identifier: GPL-3.0-or-later
// What a user meets in the list beyond its rows: the first-run hint, each movie's length
// under its caption, and a deletion that can be taken back for a few seconds.
#include "PlainText.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "library/EmptyLibraryHint.h"
#include "library/MainViewController.h"
#include "library/UndoNotice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "recordings/DeletionTrash.h"
#include "recordings/LibraryRecovery.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// Drives the real video list in a shown window over a temporary home, then compares what the rows
// show, which files exist and what the store holds. Tests write records and files first and save
// them, so the list loads them as a launch would; then they build a Screen and act on its table.
// settleLaunch and drainQueues sit between steps because loading, recovery and saving finish on
// queues, and a check made too early would race them. The store manager is shared by the whole
// process, so it is dropped whenever a test wants to read back from the file, and again after each
// test.
constexpr int kFps = 15;
// The row test depends on the quotient: 45 frames at 15 per second is 3000 ms, which it expects as
// "0:03" and within 100 ms. Change either constant and those expectations have to follow.
constexpr int kFrames = 45; // three seconds

// One record to be stored along with its two files. The age decides the row, since the list sorts
// by date: 10 minutes ago ends up above 20.
struct Seed
{
    QString caption;
    QString name; // Documents/<name>.m4v and .png
    int minutesAgo;
};

// Kept newest first, so an index here is also the row in the list. Tests count on that when they
// delete row 0 as "Newest" or look for "Middle" at row 1.
const QList<Seed> kSeeds = {
    {QStringLiteral("Newest"), QStringLiteral("newest"), 10},
    {QStringLiteral("Middle"), QStringLiteral("middle"), 20},
    {QStringLiteral("Oldest"), QStringLiteral("oldest"), 30},
};

// Returns an empty array when the file cannot be opened. Two missing files would therefore compare
// equal, which is why the undo test first checks that both digests taken before the deletion are
// non-empty.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Saves what is pending and then drops the shared manager, so the next read has to come from the
// store file and not from objects still in memory. The reset has to come last, after both saves.
void storeAndForget()
{
    VTCoreDataManager::sharedDataManager()->saveContext();
    VTCoreDataManager::sharedDataManager()->fullSave();
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

// Records with files of distinct contents, so a restore can be checked byte for byte.
void seed(const TempHome &home)
{
    // Taken once for all seeds, so the gaps between dates are exact and the order does not depend
    // on how long the loop takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Seed &s : kSeeds) {
        VideoPtr video = Video::newObject();
        video->setComment(s.caption);
        video->setFileUrl(QStringLiteral("Documents/") + s.name + QStringLiteral(".m4v"));
        video->setThumbnailUrl(QStringLiteral("Documents/") + s.name + QStringLiteral(".png"));
        video->setDate(now.addSecs(-60 * s.minutesAgo));
        // 61 seconds, shown as "1:01". The undo test looks for that text in the restored row and
        // for 61000 in the stored record.
        video->setDurationMs(61'000);
        // Only the name is repeated, not the prefix: "newest" gives 9 + 500 * 6 = 3009 bytes. This
        // is not a playable movie, so the length has to be set on the record by hand.
        home.writeFile(video->fileUrl(), "movie of " + s.name.toUtf8().repeated(500));
        QImage image(120, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(home.path() + u'/' + video->thumbnailUrl(), "PNG");
    }
    storeAndForget();
}

// A window with the list inside a navigation controller. Members are initialised in the order they
// are declared, so the list has to stay above the controller that takes it.
struct Screen
{
    ui::Window window;
    MainViewController *list = new MainViewController;
    ui::NavigationController *nav = new ui::NavigationController(list);

    Screen()
    {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    ~Screen()
    {
        // The window outlives this destructor's body, so it lets go of the controller before the
        // controller is deleted.
        window.setRootViewController(nullptr);
        delete nav; // and the list with it, which observes the finished recordings
    }
    ui::TableView *table() const { return list->tableView(); }
    ui::TableViewCell *cell(int row) const
    {
        return table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row));
    }
    // Gives an empty string for a missing cell or label instead of failing, so that a retrying
    // comparison can keep polling until the length arrives.
    QString detail(int row) const
    {
        ui::TableViewCell *c = cell(row);
        return c && c->detailTextLabel() ? c->detailTextLabel()->text() : QString();
    }
    // A row without a cell adds an empty string, which keeps the result as long as the table. A
    // missing cell then fails the comparison instead of going unnoticed.
    QStringList captions() const
    {
        QStringList shown;
        for (int row = 0; row < table()->numberOfRowsInSection(0); ++row)
            shown << (cell(row) ? cell(row)->textLabel()->text() : QString());
        return shown;
    }
};

// Asks the store, not the list on screen, so a test can tell a row that is gone from a record that
// is gone. A fetch that fails counts as no records.
QStringList storedCaptions()
{
    QStringList captions;
    const auto stored = Video::allSortedByKey(QStringLiteral("date"), false);
    for (const VideoPtr &video : stored.value_or(QList<VideoPtr>()))
        captions << video->comment();
    return captions;
}

// Everything queued on the background queue so far, and what it handed back, has run.
void drainQueues()
{
    // Runs main-thread events first, so background work they start is queued ahead of the marker
    // below.
    QCoreApplication::processEvents();
    bool drained = false;
    // A marker makes the round trip: queued behind the earlier background work, it comes back to
    // the main queue behind whatever that work posted there.
    runInBackground([&drained] { runOnMainQueue([&drained] { drained = true; }); });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 30000);
}

// Writes a picture for a person to look at when the variable names a folder. Unset, nothing is
// written, and the outcome of the save is not checked either way.
void keepPicture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORY_TEST_GRAB_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// As a real launch goes: the list has painted, and the recovery that starts then is done.
void settleLaunch(Screen &screen)
{
    QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
    // Forces a paint now, because the launch work waits for the first one. Without it the drains
    // below could finish before that work had been queued at all.
    screen.window.repaint();
    QCoreApplication::processEvents();
    drainQueues();
    bool recovered = false; // the recovery has a queue of its own
    LibraryRecovery::runAfterPendingWork([&recovered] { recovered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(recovered, 30000);
    // Drained a second time, since the recovery may have handed results to the other queues while
    // it ran.
    drainQueues();
}

// A trash directory that does not exist and one that is empty both give an empty list. Hidden
// entries are included, so nothing left behind escapes the check.
QStringList trashContents()
{
    QDir trash(DeletionTrash::trashDirectory());
    return trash.exists() ? trash.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                          : QStringList();
}

} // namespace

// Where a test has both, TempHome is declared before Screen. Locals are destroyed in reverse, so
// the screen and its list go first, while the home they work in is still there.
class TestLibraryList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, so a store opened in one temporary home is not
    // carried into the next.
    void cleanup() { VTCoreDataManager::resetSharedDataManagerForTesting(); }

    // Goes through the hint's whole cycle: shown over an empty list, hidden once a row exists,
    // shown again when that row is deleted.
    void emptyList_showsTheHint_untilTheFirstRow()
    {
        TempHome home;
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        EmptyLibraryHint *hint = screen.list->emptyHint();
        QVERIFY(hint);
        QTRY_VERIFY(hint->isVisible());
        QCOMPARE(hint->label()->text(),
                 QStringLiteral("No videos yet. Tap the camera to record one."));
        QVERIFY(hint->geometry().contains(screen.table()->geometry().center()));
        keepPicture(&screen.window, QStringLiteral("empty-list"));

        VideoPtr first = Video::newObject();
        first->setComment(QStringLiteral("First"));
        first->setFileUrl(QStringLiteral("Documents/first.m4v"));
        first->setDate(QDateTime::currentDateTimeUtc());
        first->save();
        // The record went straight into the store, so the list is told to load again.
        screen.list->reloadVideos();
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 1);
        QVERIFY(!hint->isVisible());

        // Deleting the only row brings it back.
        screen.table()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0), false);
        screen.table()->commitDeleteConfirmation();
        // Checked without waiting: the hint has to be back by the time the deletion call returns.
        QVERIFY(hint->isVisible());
    }

    // Uses a caption that would turn bold and load an image if the label took it for rich text.
    // The text has to come through unchanged, tags included.
    void caption_showsAsPlainText()
    {
        TempHome home;
        const QString markup = QStringLiteral("<b>hi</b> <img src=\"x.png\">");
        VideoPtr video = Video::newObject();
        video->setComment(markup);
        video->setFileUrl(QStringLiteral("Documents/markup.m4v"));
        video->setDate(QDateTime::currentDateTimeUtc());
        video->setDurationMs(3'000);
        video->save();
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QTRY_VERIFY(screen.cell(0));
        QCOMPARE(screen.cell(0)->textLabel()->text(), markup);
        // The helper answers with a description of the problem, empty when there is none, so a
        // failing comparison prints what was wrong.
        QCOMPARE(plainTextProblem(screen.cell(0)->textLabel()), QString());
    }

    void durationText_isMinutesAndSeconds_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("text");
        // A column of plain integers cannot hold "no value", so -1 stands for it and the test
        // turns any negative number into an empty optional. Zero is a real length and shows
        // "0:00".
        QTest::newRow("none yet") << qint64(-1) << QString();
        QTest::newRow("empty") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("rounded down") << qint64(3'499) << QStringLiteral("0:03");
        // Rounding comes before the split into minutes: 59500 ms becomes 60 seconds and then
        // "1:00", not "0:60".
        QTest::newRow("rounded up into the minute") << qint64(59'500) << QStringLiteral("1:00");
        // Minutes run on past 59 with no hours part: 3723 seconds is 62 * 60 + 3.
        QTest::newRow("past an hour") << qint64(3'723'000) << QStringLiteral("62:03");
    }

    void durationText_isMinutesAndSeconds()
    {
        QFETCH(qint64, durationMs);
        QFETCH(QString, text);
        const std::optional<qint64> value
            = durationMs < 0 ? std::nullopt : std::optional<qint64>(durationMs);
        QCOMPARE(MainViewController::durationText(value), text);
    }

    void row_showsTheMovieLength_keptWithTheRecord_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("recorded") << QStringLiteral("recorded");
        QTest::newRow("recovered at launch") << QStringLiteral("recovered");
        QTest::newRow("stored before lengths were kept") << QStringLiteral("older");
    }

    // Brings the same three-second movie into the list by three routes: announced by a
    // notification, found on disk at launch, or named by a stored record that has no length yet.
    // All three must end with the length on the row, on the record and in the store file.
    void row_showsTheMovieLength_keptWithTheRecord()
    {
        QFETCH(QString, how);
        TempHome home;
        const QString fileUrl = QStringLiteral("Documents/take.m4v");
        const QString movie = home.path() + u'/' + fileUrl;
        // A really encoded movie, unlike the text files seed writes, because here the length has
        // to be read from it.
        QVERIFY(synthetic::writeMovie(movie, QSize(160, 120), kFrames, kFps).ok());
        if (how == u"older") {
            VideoPtr video = Video::newObject();
            video->setComment(QStringLiteral("Take"));
            video->setFileUrl(fileUrl);
            video->setDate(QDateTime::currentDateTimeUtc());
            video->setThumbnailUrl(QStringLiteral("Documents/take.png"));
            storeAndForget();
        } else if (how == u"recorded") {
            QFile::rename(movie, movie + QStringLiteral(".hold")); // not for recovery to find
        } else {
            // Left by an earlier run: the launch leaves a movie written moments ago alone.
            QFile file(movie);
            // setFileTime needs an open file, and ReadWrite opens it without truncating, so the
            // movie stays whole while its time moves back a minute.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                     QFileDevice::FileModificationTime));
        }

        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        if (how == u"recorded") {
            settleLaunch(screen); // the launch's recovery has looked and found nothing
            QVERIFY(QFile::rename(movie + QStringLiteral(".hold"), movie));
            // Stands in for the end of a recording. The announcement carries no length, so the
            // list has to obtain it from the movie, which was put back just before.
            platform::NotificationCenter::defaultCenter().postNotification(
                QStringLiteral("video_finished"),
                {{QStringLiteral("fileUrl"), fileUrl},
                 {QStringLiteral("comment"), QStringLiteral("Take")},
                 {QStringLiteral("date"), QDateTime::currentDateTimeUtc()}});
        }
        QTRY_COMPARE_WITH_TIMEOUT(screen.table()->numberOfRowsInSection(0), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.detail(0), QStringLiteral("0:03"), 30000);
        const VideoPtr video = screen.list->videos().first();
        // The length is optional, so its presence is checked before the next line dereferences it.
        QVERIFY(video->durationMs());
        QVERIFY2(qAbs(*video->durationMs() - 3000) <= 100,
                 qPrintable(QString::number(*video->durationMs())));
        QVERIFY(!screen.list->emptyHint()->isVisible());

        // Painting reads the record, never the movie: with the movie gone the rows, built
        // and painted again, still show its length.
        drainQueues();
        // The queues were drained just above, so no background read of the movie is still waiting
        // when the file goes.
        QVERIFY(QFile::remove(movie));
        screen.table()->reloadData();
        screen.window.grab();
        QCOMPARE(screen.detail(0), QStringLiteral("0:03"));
        QVERIFY(screen.cell(0)->detailTextLabel()->isVisible());
        QVERIFY(screen.cell(0)->detailTextLabel()->geometry().top()
                >= screen.cell(0)->textLabel()->geometry().bottom());
        keepPicture(&screen.window, QStringLiteral("list-durations-") + how);

        // And it was stored: the next launch has it without reading anything.
        storeAndForget();
        const auto stored = Video::all();
        QVERIFY(stored && stored->size() == 1);
        // The older object was kept across the reset, so this compares the length held in memory
        // with the one read back from the file.
        QCOMPARE(stored->first()->durationMs(), video->durationMs());
    }

    void undo_inTime_putsFilesRecordAndRowBack_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("Undo button") << false;
        QTest::newRow("Ctrl+Z") << true;
    }

    // Deletes the middle row, so the undo has to find the right position again and not merely put
    // the row at an end.
    void undo_inTime_putsFilesRecordAndRowBack()
    {
        QFETCH(bool, byShortcut);
        TempHome home;
        seed(home);
        const QString movie = home.documents() + QStringLiteral("/middle.m4v");
        const QString thumbnail = home.documents() + QStringLiteral("/middle.png");
        const QByteArray movieDigest = digestOf(movie);
        const QByteArray thumbnailDigest = digestOf(thumbnail);
        QVERIFY(!movieDigest.isEmpty() && !thumbnailDigest.isEmpty());

        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        settleLaunch(screen);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        // Through the keyboard: down to the middle row, Delete, Delete.
        screen.table()->setFocus();
        // Nothing is selected yet, so the first Down lands on row 0 and the second on row 1. The
        // first Delete then brings up the confirmation and the second commits it.
        QTest::keyClick(screen.table(), Qt::Key_Down);
        QTest::keyClick(screen.table(), Qt::Key_Down);
        QTest::keyClick(screen.table(), Qt::Key_Delete);
        QTest::keyClick(screen.table(), Qt::Key_Delete);

        // Gone at once, in the usual order: files out of Documents/, row, then the record.
        QCOMPARE(screen.list->videos().size(), 2);
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(!QFileInfo::exists(thumbnail));
        // One entry for the deletion, although both the movie and its thumbnail left Documents/.
        QCOMPARE(trashContents().size(), 1);
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QCOMPARE(screen.captions(), (QStringList {u"Newest"_qs, u"Oldest"_qs}));
        // Retried, unlike the file checks above, because the record leaves the store a little
        // later than the files leave the folder.
        QTRY_COMPARE(storedCaptions(), (QStringList {u"Newest"_qs, u"Oldest"_qs}));
        UndoNotice *notice = screen.list->undoNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->undoButton()->text(), QStringLiteral("Undo"));
        keepPicture(&screen.window, QStringLiteral("undo-notice"));

        if (byShortcut) {
            // A shortcut reaches only the active window, so the window is activated and waited for
            // before the key is sent.
            QApplication::setActiveWindow(&screen.window);
            QVERIFY(QTest::qWaitForWindowActive(&screen.window));
            QTest::keyClick(screen.table(), Qt::Key_Z, Qt::ControlModifier);
        } else {
            QTest::mouseClick(notice->undoButton(), Qt::LeftButton);
        }
        // The notice may be deleted or just hidden once it has been used; either will do.
        QTRY_VERIFY(!screen.list->undoNotice() || !screen.list->undoNotice()->isVisible());

        QCOMPARE(digestOf(movie), movieDigest);
        QCOMPARE(digestOf(thumbnail), thumbnailDigest);
        QVERIFY(trashContents().isEmpty());
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QCOMPARE(screen.captions(), (QStringList {u"Newest"_qs, u"Middle"_qs, u"Oldest"_qs}));
        QCOMPARE(screen.detail(1), QStringLiteral("1:01"));
        QVERIFY(screen.cell(1)->imageView()->isVisible());

        // The record is back in the file with everything it held.
        storeAndForget();
        // The order comes from the stored dates, so "Middle" in second place also shows that its
        // date survived.
        QCOMPARE(storedCaptions(), (QStringList {u"Newest"_qs, u"Middle"_qs, u"Oldest"_qs}));
        const VideoPtr back = Video::allSortedByKey(QStringLiteral("date"), false)->at(1);
        QCOMPARE(back->fileUrl(), QStringLiteral("Documents/middle.m4v"));
        QCOMPARE(back->thumbnailUrl(), QStringLiteral("Documents/middle.png"));
        QCOMPARE(back->durationMs(), std::optional<qint64>(61'000));
    }

    // The free name is taken between the deletion and the undo. The movie must come back, the
    // newcomer's file must keep its contents, and the record must return without a thumbnail path
    // instead of pointing at someone else's picture.
    void undo_whenTheThumbnailsNameWasTaken_leavesThatFileAlone()
    {
        TempHome home;
        seed(home);
        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        settleLaunch(screen);
        screen.table()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0), false);
        screen.table()->commitDeleteConfirmation();
        // Meanwhile another recording's thumbnail got the free name.
        const QString taken = home.writeFile(QStringLiteral("Documents/newest.png"), "another's");
        screen.list->undoDeletion();
        QCOMPARE(screen.list->videos().first()->comment(), QStringLiteral("Newest"));
        QVERIFY(screen.list->videos().first()->thumbnailUrl().isNull());
        QFile file(taken);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("another's"));
        QVERIFY(QFileInfo::exists(home.documents() + QStringLiteral("/newest.m4v")));
        // The thumbnail that could not go back is not left in the trash either.
        QVERIFY(trashContents().isEmpty());
    }

    void undo_tooLate_leavesTheDeletionComplete()
    {
        TempHome home;
        seed(home);
        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        settleLaunch(screen);
        screen.table()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0), false);
        screen.table()->commitDeleteConfirmation();
        // Held through QPointer because the notice may be destroyed when its time is up; the
        // pointer then turns null and the wait below can test it.
        QPointer<UndoNotice> notice = screen.list->undoNotice();
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(trashContents().size(), 1);

        // About five seconds, then the deletion stands and Undo does nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!notice || !notice->isVisible(), UndoNotice::kShownMs * 3);
        QTRY_VERIFY(trashContents().isEmpty()); // once the store file holds the deletion
        screen.list->undoDeletion();
        QCOMPARE(screen.captions(), (QStringList {u"Middle"_qs, u"Oldest"_qs}));
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/newest.m4v")));
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/newest.png")));
        storeAndForget();
        QCOMPARE(storedCaptions(), (QStringList {u"Middle"_qs, u"Oldest"_qs}));
    }

    // Only the latest deletion can be undone. Starting a second one makes the first final, so the
    // undo brings back "Middle" while "Newest" stays gone.
    void secondDeletion_letsTheFirstStand()
    {
        TempHome home;
        seed(home);
        Screen screen;
        QTRY_COMPARE(screen.table()->numberOfRowsInSection(0), 3);
        settleLaunch(screen);
        // Row 0 both times: after "Newest" goes, "Middle" has moved up into its place.
        for (int i = 0; i < 2; ++i) {
            screen.table()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0),
                                                                    false);
            screen.table()->commitDeleteConfirmation();
        }
        // Two deletions but one entry: the first one's files are cleared away, and the wait allows
        // for that taking a moment.
        QTRY_COMPARE(trashContents().size(), 1);
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/newest.m4v")));
        screen.list->undoDeletion();
        QTRY_VERIFY(!screen.table()->isAnimatingRows());
        QCOMPARE(screen.captions(), (QStringList {u"Middle"_qs, u"Oldest"_qs}));
        QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/newest.m4v")));
        QVERIFY(QFileInfo::exists(home.documents() + QStringLiteral("/middle.m4v")));
        QVERIFY(trashContents().isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestLibraryList)
#include "tst_librarylist.moc"
