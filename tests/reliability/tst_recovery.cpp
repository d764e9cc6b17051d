// SPDX-License-Identifier: GPL-3.0-or-later
// What a crash, a kill or a lost store leaves behind is back in the library after the next
// launch: movies no record names, cut-off movies made whole, thumbnails made again.
#include "library/MainViewController.h"
#include "library/VideoViewerViewController.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/mp4/MovieRepair.h"
#include "platform/media/play/MoviePlayer.h"
#include "platform/media/still/Thumbnailer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "recordings/DeletionTrash.h"
#include "recordings/LibraryRecovery.h"
#include "recordings/RecordingsInFlight.h"
#include "recordings/VideoIntake.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"

#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/ui/AlertView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

constexpr int kFps = 30;
constexpr int kFrames = 105; // three whole fragments and half of a fourth

struct TopBox
{
    QByteArray type;
    qint64 offset;
    qint64 size;
};

QList<TopBox> topLevelBoxes(const QByteArray &bytes)
{
    QList<TopBox> boxes;
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const qint64 size = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (size < 8)
            break;
        boxes.append({bytes.mid(at + 4, 4), at, size});
        at += size;
    }
    return boxes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QString caption(const QDateTime &when)
{
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
    return formatter.stringFromDate(when);
}

// The end of the n-th moof+mdat pair (1-based), or of the whole file for 0.
qint64 endOfFragment(const QList<TopBox> &boxes, int n)
{
    int seen = 0;
    for (const TopBox &box : boxes) {
        if (box.type == "mdat" && ++seen == n)
            return box.offset + box.size;
    }
    return -1;
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void repairMovie_keepsEveryCompleteFragment_data();
    void repairMovie_keepsEveryCompleteFragment();
    void launch_takesInWhatNoRecordNames();
    void launch_afterTheStoreWasLost_recoversEveryMovie_data();
    void launch_afterTheStoreWasLost_recoversEveryMovie();
    void launch_withoutAnyStore_saysRecordingsWillNotBeListed_data();
    void launch_withoutAnyStore_saysRecordingsWillNotBeListed();
    void launch_takesInAMovieJustLeftBehind_inThatRun_data();
    void launch_takesInAMovieJustLeftBehind_inThatRun();
    void launch_listsOnlyMoviesWhoseFirstFrameDecodes_data();
    void launch_listsOnlyMoviesWhoseFirstFrameDecodes();
    void launch_leavesARecordingOfThisRunToItsOwnIntake();
    void launch_drawsNoThumbnailForARecordDeletedSinceTheListWasRead();
    void viewer_ofARecordWhoseMovieIsGone_showsThePlayersFailedState();

private:
    QString moviePath(const QString &name) const { return m_home->documents() + u'/' + name; }
    // Shows the list as a launch does and waits until it lists count rows.
    void launchList(int count);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainViewController> m_list;
    QByteArray m_whole;
};

void TestRecovery::init()
{
    m_home = std::make_unique<TempHome>();
    QVERIFY(m_home->isValid());
    const QString whole = moviePath(QStringLiteral("reference.m4v"));
    // As a recording stands before its finish makes it a regular movie.
    QVERIFY(synthetic::writeFragmentedMovie(whole, QSize(160, 120), kFrames, kFps, true).ok());
    m_whole = readAll(whole);
    QFile::remove(whole);
}

void TestRecovery::cleanup()
{
    m_list.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    m_home.reset();
}

void TestRecovery::launchList(int count)
{
    m_list = std::make_unique<MainViewController>();
    m_list->view();
    QTRY_COMPARE_WITH_TIMEOUT(m_list->videos().size(), count, 30000);
}

void TestRecovery::repairMovie_keepsEveryCompleteFragment_data()
{
    QTest::addColumn<QString>("cut"); // where the file ends
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("frames"); // decoded afterwards

    QTest::newRow("finished") << QStringLiteral("whole") << int(media::MovieCondition::Whole)
                              << kFrames;
    QTest::newRow("inside the index")
        << QStringLiteral("index") << int(media::MovieCondition::Repaired) << kFrames;
    QTest::newRow("between two fragments")
        << QStringLiteral("after 3") << int(media::MovieCondition::Repaired) << 90;
    QTest::newRow("inside the third fragment")
        << QStringLiteral("inside 3") << int(media::MovieCondition::Repaired) << 60;
    QTest::newRow("inside the first fragment")
        << QStringLiteral("inside 1") << int(media::MovieCondition::Empty) << 0;
    QTest::newRow("not a movie") << QStringLiteral("noise") << int(media::MovieCondition::Invalid)
                                 << 0;
}

void TestRecovery::repairMovie_keepsEveryCompleteFragment()
{
    QFETCH(QString, cut);
    QFETCH(int, condition);
    QFETCH(int, frames);
    const QList<TopBox> boxes = topLevelBoxes(m_whole);
    QCOMPARE(boxes.first().type, QByteArray("ftyp"));
    QCOMPARE(boxes.last().type, QByteArray("mfra"));

    QByteArray bytes = m_whole;
    if (cut == QLatin1String("index"))
        bytes.chop(10);
    else if (cut == QLatin1String("after 3"))
        bytes.truncate(endOfFragment(boxes, 3));
    else if (cut == QLatin1String("inside 3"))
        bytes.truncate(endOfFragment(boxes, 3) - 700);
    else if (cut == QLatin1String("inside 1"))
        bytes.truncate(endOfFragment(boxes, 1) - 300);
    else if (cut == QLatin1String("noise"))
        bytes = QByteArray(20000, 'x');
    const QString path = moviePath(QStringLiteral("cut.m4v"));
    writeAll(path, bytes);
    const QDateTime stopped = QDateTime::currentDateTime().addSecs(-3600);
    setModified(path, stopped);

    const auto outcome = media::repairMovie(path);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error().message));
    QCOMPARE(int(outcome.value().condition), condition);
    QVERIFY(!QFileInfo::exists(media::repairScratchPath(path)));
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), stopped.toSecsSinceEpoch());
    if (frames == 0) {
        QCOMPARE(readAll(path), bytes); // left for the caller to judge
        return;
    }
    const MovieInfo info = movieprobe::probe(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.frameCount, frames);
    QVERIFY(info.hasAudio);
    // A player learns the whole length from the file itself, not only the first fragment.
    QVERIFY2(qAbs(info.durationS - double(frames) / kFps) < 0.1,
             qPrintable(QString::number(info.durationS)));
    // And a second look finds nothing more to do.
    QCOMPARE(media::inspectMovie(path).condition, media::MovieCondition::Whole);
}

void TestRecovery::launch_takesInWhatNoRecordNames()
{
    const QList<TopBox> boxes = topLevelBoxes(m_whole);
    const QDateTime stopped
        = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 7200);
    // A whole movie and a cut-off one that no record names.
    writeAll(moviePath(QStringLiteral("unlisted.m4v")), m_whole);
    setModified(moviePath(QStringLiteral("unlisted.m4v")), stopped);
    writeAll(moviePath(QStringLiteral("killed.m4v")), m_whole.left(endOfFragment(boxes, 2) + 500));
    setModified(moviePath(QStringLiteral("killed.m4v")), stopped.addSecs(60));
    // Cut off within its first second, and a link to a movie outside.
    const QByteArray firstSecond = m_whole.left(endOfFragment(boxes, 1) - 50);
    writeAll(moviePath(QStringLiteral("first second.m4v")), firstSecond);
    setModified(moviePath(QStringLiteral("first second.m4v")), stopped);
    // Cut off too, but modified just now: someone may still be writing it, so it is taken in
    // once it has been left alone for a while, in this same run.
    const QByteArray fresh = m_whole.left(endOfFragment(boxes, 2) + 500);
    writeAll(moviePath(QStringLiteral("fresh.m4v")), fresh);
    writeAll(m_home->path() + QStringLiteral("/outside.m4v"), m_whole);
    QVERIFY(QFile::link(m_home->path() + QStringLiteral("/outside.m4v"),
                        moviePath(QStringLiteral("link.m4v"))));
    // A record whose thumbnail is gone, one never given one, and one whose movie is gone.
    writeAll(moviePath(QStringLiteral("listed.m4v")), m_whole);
    writeAll(moviePath(QStringLiteral("bare.m4v")), m_whole);
    const auto add = [](const QString &file, const QString &thumbnail, int minutesAgo) {
        VideoPtr video = Video::newObject();
        video->setFileUrl(file);
        video->setComment(file);
        video->setThumbnailUrl(thumbnail);
        video->setDate(QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
        video->save();
    };
    add(QStringLiteral("Documents/listed.m4v"), QStringLiteral("Documents/listed.png"), 1);
    add(QStringLiteral("Documents/bare.m4v"), QString(), 2);
    add(QStringLiteral("Documents/gone.m4v"), QStringLiteral("Documents/gone.png"), 3);
    // Never a movie, and never given a thumbnail: it keeps showing none.
    writeAll(moviePath(QStringLiteral("junk.m4v")), QByteArray(4096, 'j'));
    add(QStringLiteral("Documents/junk.m4v"), QString(), 4);
    VTCoreDataManager::sharedDataManager()->fullSave();
    VTCoreDataManager::resetSharedDataManagerForTesting();

    launchList(7);
    QMap<QString, VideoPtr> byFile;
    for (const VideoPtr &video : m_list->videos()) {
        QVERIFY2(!byFile.contains(video->fileUrl()), qPrintable(video->fileUrl()));
        byFile.insert(video->fileUrl(), video);
    }
    QCOMPARE(byFile.keys(),
             (QStringList {QStringLiteral("Documents/bare.m4v"),
                           QStringLiteral("Documents/fresh.m4v"),
                           QStringLiteral("Documents/gone.m4v"),
                           QStringLiteral("Documents/junk.m4v"),
                           QStringLiteral("Documents/killed.m4v"),
                           QStringLiteral("Documents/listed.m4v"),
                           QStringLiteral("Documents/unlisted.m4v")}));
    // Dated and captioned by when each recording stopped.
    QCOMPARE(byFile[QStringLiteral("Documents/unlisted.m4v")]->date(), stopped);
    QCOMPARE(byFile[QStringLiteral("Documents/unlisted.m4v")]->comment(), caption(stopped));
    QCOMPARE(byFile[QStringLiteral("Documents/killed.m4v")]->date(), stopped.addSecs(60));
    QCOMPARE(movieprobe::probe(moviePath(QStringLiteral("killed.m4v"))).frameCount, 60);
    // Every record ends with its thumbnail on the disk, the gone movie's too.
    const VideoPtr junk = byFile.take(QStringLiteral("Documents/junk.m4v"));
    for (const VideoPtr &video : std::as_const(byFile)) {
        QTRY_VERIFY_WITH_TIMEOUT(!video->thumbnailUrl().isEmpty(), 20000);
        const QString png = m_home->path() + u'/' + video->thumbnailUrl();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(png), 20000);
        QCOMPARE(QImage(png).size(), QSize(120, 200));
    }
    QVERIFY(junk->thumbnailUrl().isNull());
    // A movie taken in keeps its length, as its container gives it.
    for (const QString &name : {QStringLiteral("unlisted.m4v"), QStringLiteral("killed.m4v")}) {
        const VideoPtr video = byFile.value(QStringLiteral("Documents/") + name);
        const std::optional<qint64> length = VideoIntake::movieDurationMs(moviePath(name));
        QVERIFY(length && *length > 0);
        QTRY_COMPARE_WITH_TIMEOUT(video->durationMs(), length, 20000);
    }
    // Nothing is deleted or touched that recovery could not take in.
    QCOMPARE(readAll(moviePath(QStringLiteral("first second.m4v"))), firstSecond);
    QCOMPARE(movieprobe::probe(moviePath(QStringLiteral("fresh.m4v"))).frameCount, 60);
    QVERIFY(QFileInfo(moviePath(QStringLiteral("link.m4v"))).isSymLink());

    // The next launch finds nothing more to take in.
    VTCoreDataManager::sharedDataManager()->fullSave();
    m_list.reset();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    launchList(7);
    // The recovery's scan is on its own queue and hands its finds to the main one.
    bool drained = false;
    LibraryRecovery::runAfterPendingWork([&drained] { drained = true; });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 20000);
    QCOMPARE(Video::all()->size(), 7);
}

void TestRecovery::launch_withoutAnyStore_saysRecordingsWillNotBeListed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("immutable store") << QStringLiteral("immutable");
    QTest::newRow("Documents is not a folder") << QStringLiteral("no folder");
}

void TestRecovery::launch_withoutAnyStore_saysRecordingsWillNotBeListed()
{
    QFETCH(QString, kind);
    const QString path = VTCoreDataManager::sharedDataManager()->storePath();
    const auto immutable = [&path](bool on) {
        return QProcess::execute(QStringLiteral("chattr"),
                                 {on ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    };
    const auto mutableAgain = qScopeGuard([&] {
        if (kind == u"immutable") {
            m_list.reset();
            VTCoreDataManager::resetSharedDataManagerForTesting();
            immutable(false);
        }
    });
    if (kind == u"immutable") {
        QVERIFY(Video::all()); // made, empty
        VTCoreDataManager::resetSharedDataManagerForTesting();
        if (immutable(true) != 0)
            QSKIP("chattr +i is not permitted here");
    } else {
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QVERIFY(QDir(m_home->documents()).removeRecursively());
        writeAll(m_home->documents(), "a file where the folder was");
    }

    launchList(0);
    // Was silent: the run went on and every recording of it was listed nowhere.
    QTRY_COMPARE_WITH_TIMEOUT(ui::AlertView::visibleAlerts().size(), 1, 10000);
    ui::AlertView *notice = ui::AlertView::visibleAlerts().first();
    QCOMPARE(notice->title(), QStringLiteral("Recordings Will Not Be Listed"));
    QVERIFY2(notice->message().contains(
                 VTCoreDataManager::sharedDataManager()->storeUnavailableReason()),
             qPrintable(notice->message()));
    notice->dismissWithClickedButtonIndex(0);
}

void TestRecovery::launch_takesInAMovieJustLeftBehind_inThatRun_data()
{
    QTest::addColumn<bool>("lockHeld");
    QTest::newRow("library lock held: at once") << true;
    QTest::newRow("no lock: once it has settled") << false;
}

// A crash and a launch right after it: the movie was modified a moment ago by a writer
// that is gone. Was left to the next launch.
void TestRecovery::launch_takesInAMovieJustLeftBehind_inThatRun()
{
    QFETCH(bool, lockHeld);
    LibraryRecovery::setLibraryLockHeld(lockHeld);
    const auto unlocked = qScopeGuard([] { LibraryRecovery::setLibraryLockHeld(false); });
    const QList<TopBox> boxes = topLevelBoxes(m_whole);
    writeAll(moviePath(QStringLiteral("crashed.m4v")), m_whole.left(endOfFragment(boxes, 2) + 500));
    VTCoreDataManager::resetSharedDataManagerForTesting();

    QObject list;
    int reloads = 0;
    const auto videos = Video::all();
    QVERIFY(videos);
    LibraryRecovery::recoverAtLaunch(&list, *videos, [&reloads] { ++reloads; });
    // After the launch's scan has handed what it found to the main thread.
    bool scanned = false;
    LibraryRecovery::runAfterPendingWork([&scanned] { scanned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(scanned, 20000);
    // Without the lock, someone may be writing it still: the settle time comes first.
    QCOMPARE(Video::all()->size(), lockHeld ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(Video::all()->size(), 1, 30000);
    QCOMPARE(Video::all()->first()->fileUrl(), QStringLiteral("Documents/crashed.m4v"));
    QTRY_VERIFY_WITH_TIMEOUT(reloads > 0, 20000);
    // Its intake is finished as any other's, thumbnail and length included.
    QTRY_VERIFY_WITH_TIMEOUT(Video::all()->first()->durationMs().has_value(), 20000);
    QCOMPARE(movieprobe::probe(moviePath(QStringLiteral("crashed.m4v"))).frameCount, 60);
}

void TestRecovery::launch_listsOnlyMoviesWhoseFirstFrameDecodes_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("sample count huge") << QStringLiteral("stsz");
    QTest::newRow("decoder configuration renamed away") << QStringLiteral("avcC");
    QTest::newRow("4 GB sparse file, a movie header over nothing") << QStringLiteral("sparse");
}

// Each was listed, as its boxes stand, though not one frame of it can be shown.
void TestRecovery::launch_listsOnlyMoviesWhoseFirstFrameDecodes()
{
    QFETCH(QString, damage);
    // A regular movie as a finish leaves it.
    const QString regular = moviePath(QStringLiteral("regular.m4v"));
    writeAll(regular, m_whole);
    QVERIFY(media::repairMovie(regular).ok());
    QByteArray bytes = readAll(regular);
    QVERIFY(QFile::remove(regular));
    const auto boxAt = [&bytes](const char *type) {
        const qsizetype name = bytes.indexOf(QByteArray(type));
        return name < 4 ? qsizetype(-1) : name - 4;
    };
    const auto put32 = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (24 - 8 * i));
    };
    if (damage == u"stsz") {
        put32(boxAt("stsz") + 16, 0xffffffff);
    } else if (damage == u"avcC") {
        put32(boxAt("avcC") + 4, 0x66726565); // "free"
    } else {
        const qsizetype mdat = boxAt("mdat");
        QVERIFY(mdat > 0);
        bytes.replace(mdat + 8, bytes.size() - mdat - 8, QByteArray(bytes.size() - mdat - 8, 0));
    }
    const QString path = moviePath(QStringLiteral("damaged.m4v"));
    writeAll(path, bytes);
    if (damage == u"sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(qint64(4) << 30));
    }
    const QDateTime stopped = QDateTime::currentDateTime().addSecs(-600);
    setModified(path, stopped);
    const qint64 size = QFileInfo(path).size();
    // And a whole one beside it, which is listed.
    writeAll(moviePath(QStringLiteral("whole.m4v")), m_whole);
    setModified(moviePath(QStringLiteral("whole.m4v")), stopped);

    launchList(1);
    QCOMPARE(m_list->videos().first()->fileUrl(), QStringLiteral("Documents/whole.m4v"));
    bool drained = false;
    LibraryRecovery::runAfterPendingWork([&drained] { drained = true; });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 20000);
    QCOMPARE(Video::all()->size(), 1);
    // Left where it is, as it is.
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(QFileInfo(path).lastModified(), stopped);
}

void TestRecovery::launch_leavesARecordingOfThisRunToItsOwnIntake()
{
    // Recording when the launch's scan runs: neither repaired, removed nor listed twice.
    const QString live = moviePath(QStringLiteral("recording.m4v"));
    RecordingsInFlight::add(live); // as the recording session does before its writer starts
    media::MovieWriterOptions options;
    options.overflow = media::QueueOverflow::Wait;
    media::MovieWriter writer(live, QSize(160, 120), options);
    QVERIFY(writer.start().ok());
    for (int i = 0; i < 45; ++i)
        writer.newFrame(synthetic::frame(QSize(160, 120), i, int64_t(i) * 1000000 / kFps));
    writeAll(moviePath(QStringLiteral("earlier.m4v")), m_whole);
    setModified(moviePath(QStringLiteral("earlier.m4v")),
                QDateTime::currentDateTime().addSecs(-60));

    launchList(1);
    bool drained = false;
    LibraryRecovery::runAfterPendingWork([&drained] { drained = true; });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 20000);
    QCOMPARE(Video::all()->size(), 1);
    QCOMPARE(Video::all()->first()->fileUrl(), QStringLiteral("Documents/earlier.m4v"));

    QVERIFY(writer.finish().hasContent);
    QCOMPARE(movieprobe::probe(live).frameCount, 45);
}

void TestRecovery::launch_drawsNoThumbnailForARecordDeletedSinceTheListWasRead()
{
    // Two records whose thumbnails are gone; the user deletes one of them after the list
    // was read, before the recovery, on its own queue, comes to it.
    for (const QString &name : {QStringLiteral("kept"), QStringLiteral("deleted")}) {
        writeAll(moviePath(name + QStringLiteral(".m4v")), m_whole);
        VideoPtr video = Video::newObject();
        video->setFileUrl(QStringLiteral("Documents/") + name + QStringLiteral(".m4v"));
        video->setComment(name);
        video->setThumbnailUrl(QStringLiteral("Documents/") + name + QStringLiteral(".png"));
        video->setDate(QDateTime::currentDateTime());
        video->save();
    }
    const QList<VideoPtr> read = Video::all().value_or(QList<VideoPtr>());
    QCOMPARE(read.size(), 2);
    const VideoPtr deleted = read.first()->comment() == u"deleted" ? read.first() : read.last();
    const DeletionTrash::Entry entry = DeletionTrash::moveToTrash(*deleted);
    QVERIFY(!QFileInfo::exists(moviePath(QStringLiteral("deleted.m4v"))));

    QObject list;
    LibraryRecovery::recoverAtLaunch(&list, read, [] {});
    bool drained = false;
    LibraryRecovery::runAfterPendingWork([&drained] { drained = true; });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 20000);
    QVERIFY(QFileInfo::exists(moviePath(QStringLiteral("kept.png"))));
    QVERIFY(!QFileInfo::exists(moviePath(QStringLiteral("deleted.png"))));

    // Put back, it is the record's own again: the next launch draws it.
    DeletionTrash::restore(entry);
    QVERIFY(!DeletionTrash::isDeleted(QStringLiteral("Documents/deleted.png")));
    LibraryRecovery::recoverAtLaunch(&list, read, [] {});
    drained = false;
    LibraryRecovery::runAfterPendingWork([&drained] { drained = true; });
    QTRY_VERIFY_WITH_TIMEOUT(drained, 20000);
    QVERIFY(QFileInfo::exists(moviePath(QStringLiteral("deleted.png"))));
}

void TestRecovery::launch_afterTheStoreWasLost_recoversEveryMovie_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("not a database") << QStringLiteral("text");
    QTest::newRow("of a model this one cannot open") << QStringLiteral("other model");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestRecovery::launch_afterTheStoreWasLost_recoversEveryMovie()
{
    QFETCH(QString, store);
    writeAll(moviePath(QStringLiteral("one.m4v")), m_whole);
    writeAll(moviePath(QStringLiteral("two.m4v")), m_whole);
    for (const char *name : {"one.m4v", "two.m4v"})
        setModified(moviePath(QLatin1String(name)), QDateTime::currentDateTime().addSecs(-60));
    const QString path = VTCoreDataManager::sharedDataManager()->storePath();
    VTCoreDataManager::resetSharedDataManagerForTesting();
    if (store == u"text") {
        writeAll(path, QByteArray("this is not a database, and never was one").repeated(100));
    } else if (store == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        // "date" as text: no migration turns text into dates.
        const auto other = objectstore::ManagedObjectModel::fromJson(R"({"version": 9,
            "entities": [{"name": "Video", "attributes": [{"name": "fileUrl", "type": "string"},
            {"name": "comment", "type": "string"}, {"name": "date", "type": "string"}]}]})");
        QVERIFY(other);
        objectstore::PersistentStoreCoordinator coordinator(other.value());
        QVERIFY(coordinator.addPersistentStore(
            objectstore::StoreType::SQLite, QString(), path, objectstore::StoreOptions {}));
    }

    launchList(2);
    // The user is told that the library is being rebuilt, and under what name the old one
    // was kept.
    QTRY_COMPARE_WITH_TIMEOUT(ui::AlertView::visibleAlerts().size(), 1, 10000);
    ui::AlertView *notice = ui::AlertView::visibleAlerts().first();
    QVERIFY2(notice->message().contains(QStringLiteral("Model.sqlite.unreadable-")),
             qPrintable(notice->message()));
    QStringList files;
    for (const VideoPtr &video : m_list->videos())
        files.append(video->fileUrl());
    files.sort();
    QCOMPARE(
        files,
        (QStringList {QStringLiteral("Documents/one.m4v"), QStringLiteral("Documents/two.m4v")}));
}

void TestRecovery::viewer_ofARecordWhoseMovieIsGone_showsThePlayersFailedState()
{
    VideoPtr video = Video::newObject();
    video->setFileUrl(QStringLiteral("Documents/gone.m4v"));
    video->setComment(QStringLiteral("gone"));
    video->setDate(QDateTime::currentDateTime());
    video->save();

    ui::Window window;
    VideoViewerViewController viewer;
    viewer.setVideo(video);
    window.setRootViewController(&viewer);
    window.show();
    QVERIFY(viewer.moviePlayer());
    viewer.moviePlayer()->play(); // the user's tap on a movie that is not there
    QTRY_COMPARE_WITH_TIMEOUT(
        viewer.moviePlayer()->loadState(), media::MovieLoadState::Failed, 10000);
    QCOMPARE(viewer.comment()->text(), QStringLiteral("gone"));
    window.setRootViewController(nullptr);
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
