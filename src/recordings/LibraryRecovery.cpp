// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryRecovery.h"

#include "DeletionTrash.h"
#include "MovieNaming.h"
#include "RecordingsInFlight.h"
#include "VideoIntake.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/media/mp4/MovieRepair.h"
#include "platform/media/still/Thumbnailer.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcRecovery, "vantory.library.recovery")

namespace {

// Each file gets this long, the whole recovery this much: what is left waits for the next
// launch, so thousands of orphans never hold the launch or the queue.
constexpr int kPerFileMs = 5000;
constexpr int kTotalMs = 30000;
constexpr int kMaxIntakesPerLaunch = 100;
// A movie modified this recently may still be written by someone, unless the library's lock
// rules that out: it is looked at again once it has been left alone this long.
constexpr qint64 kSettleMs = 5000;

std::atomic<bool> g_quitting {false};
std::atomic<bool> g_libraryLockHeld {false};

// The recovery's own queue, so that the recording steps on the background queue never wait
// behind a scan or a repair. Serial: the steps keep their order.
platform::SerialQueue &recoveryQueue()
{
    // Never released: a step still running when the quit gives up on it never outlives it.
    static auto *queue = new platform::SerialQueue("recovery");
    return *queue;
}

void runInRecovery(std::function<void()> task)
{
    recoveryQueue().post(std::move(task));
}

QDeadlineTimer fileDeadline(const QDeadlineTimer &total)
{
    const QDeadlineTimer own(kPerFileMs);
    return own.deadlineNSecs() < total.deadlineNSecs() ? own : total;
}

bool outOfTime(const QDeadlineTimer &total)
{
    return g_quitting.load() || total.hasExpired();
}

struct Found
{
    QString fileUrl; // "Documents/<name>"
    QDateTime modified;
};

struct MissingThumbnail
{
    QString thumbnailUrl;
    QString fileUrl;
};

QString normalised(const QString &recordPath)
{
    return QDir::cleanPath(recordPath);
}

// The caption of a recording started at when, made into a file name as the naming does.
QString recordingStem(const platform::DateFormatter &formatter, const QDateTime &when)
{
    return movienaming::fileNameSafe(formatter.stringFromDate(when));
}

// Named as a recording is named: its start time, perhaps with " 2", " 3"... after it. The
// header is written as the recording starts, so that time is its modification time but for
// the moments a slow start or a clock tick take.
bool namedAsARecording(const QFileInfo &movie)
{
    QString stem = movie.completeBaseName();
    const QDateTime modified = movie.lastModified();
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
    const auto matches = [&](const QString &candidate) {
        for (int s = -5; s <= 1; ++s)
            if (candidate == recordingStem(formatter, modified.addSecs(s)))
                return true;
        return false;
    };
    if (matches(stem))
        return true;
    const qsizetype space = stem.lastIndexOf(u' ');
    bool numbered = false;
    if (space > 0)
        stem.mid(space + 1).toInt(&numbered);
    return numbered && matches(stem.left(space));
}

// What a kill left of a recording before its first fragment was out: our own header and
// nothing after it. Nothing in it was ever recorded, and nothing else can use it.
bool isRecordingCutOffBeforeItsFirstFrame(const QFileInfo &movie,
                                          const media::MovieRepairOutcome &inspected)
{
    return inspected.condition == media::MovieCondition::Empty && inspected.headerOnly
        && inspected.majorBrand == media::kRecordingBrand && namedAsARecording(movie);
}

// A movie is listed only when it can be shown: its first frame decodes, within the same
// bounds as a thumbnail.
bool firstFrameDecodes(const QString &path, const QDeadlineTimer &deadline)
{
    media::ThumbnailLimits limits;
    limits.deadlineMs = int(std::clamp<qint64>(deadline.remainingTime(), 1, limits.deadlineMs));
    media::Thumbnailer thumbnailer(path, limits);
    return bool(thumbnailer.thumbnailImageAtTime(0.0, media::MovieTimeOption::NearestKeyFrame));
}

// Recovery queue: the movies no record names, made whole where they were cut off. Nothing
// is ever removed but a repair's own scratch file and a recording killed before its first
// frame: what cannot be played stays where it is, listed nowhere. A movie still settling
// (modified less than the settle time ago, while the library is not known to be ours alone)
// goes to settling, to be looked at again once it has settled. only, when given, limits the
// scan to those names.
QList<Found> findUnlistedMovies(const QSet<QString> &named,
                                const QDeadlineTimer &total,
                                QSet<QString> &settling,
                                const QSet<QString> *only = nullptr)
{
    QList<Found> found;
    const QDir documents(platform::Home::documentsDirectory());
    if (!only) {
        // What a repair killed half-way left behind; the movie itself is still there. Only at
        // launch: later, a finish of this run may be writing its own.
        const QStringList scratch = documents.entryList({QStringLiteral(".*.repairing")},
                                                        QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : scratch)
            QFile::remove(documents.filePath(name));
    }

    // Regular files only (no QDir::System): a FIFO or a device is never opened.
    const QFileInfoList movies = documents.entryInfoList(
        {QStringLiteral("*.m4v")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    const QDateTime settled = QDateTime::currentDateTime().addMSecs(-kSettleMs);
    const bool othersRuledOut = g_libraryLockHeld.load();
    for (const QFileInfo &movie : movies) {
        const QString fileUrl = QStringLiteral("Documents/") + movie.fileName();
        if (only && !only->contains(movie.fileName()))
            continue;
        if (named.contains(fileUrl) || movie.isSymLink())
            continue;
        // A recording of this run, perhaps still being written or not yet announced: its
        // own intake takes it in.
        if (RecordingsInFlight::contains(movie.absoluteFilePath()))
            continue;
        // Read before a repair replaces the file; the repair keeps it anyway.
        const QDateTime modified = movie.lastModified();
        if (!othersRuledOut && modified > settled) {
            settling.insert(movie.fileName()); // perhaps still being written, by whoever
            continue;
        }
        if (found.size() >= kMaxIntakesPerLaunch || outOfTime(total)) {
            qCInfo(lcRecovery) << "more to take in at the next launch";
            break;
        }
        const auto repaired = media::repairMovie(movie.absoluteFilePath(), fileDeadline(total));
        if (!repaired) {
            qCWarning(lcRecovery) << movie.fileName()
                                  << "cannot be made whole:" << repaired.error().message;
            continue;
        }
        if (repaired.value().timedOut) {
            qCInfo(lcRecovery) << movie.fileName() << "takes too long to read: left alone";
            continue;
        }
        switch (repaired.value().condition) {
        case media::MovieCondition::Whole:
        case media::MovieCondition::Repaired:
            if (firstFrameDecodes(movie.absoluteFilePath(), fileDeadline(total)))
                found.append({fileUrl, modified});
            else
                qCInfo(lcRecovery) << movie.fileName() << "shows no picture: left alone";
            break;
        case media::MovieCondition::Empty:
            if (isRecordingCutOffBeforeItsFirstFrame(movie, repaired.value())) {
                if (QFile::remove(movie.absoluteFilePath()))
                    qCInfo(lcRecovery) << movie.fileName()
                                       << "was killed before its first "
                                          "frame: removed";
                break;
            }
            // Cut off before its first second was complete: not one frame can play.
            qCInfo(lcRecovery) << movie.fileName() << "holds no complete second: left alone";
            break;
        case media::MovieCondition::Invalid:
            qCInfo(lcRecovery) << movie.fileName() << "is not a movie: left alone";
            break;
        }
    }
    return found;
}

// Steps B and C of the intake for a record whose step A alone had run.
void finishIntake(const VideoPtr &video,
                  const QPointer<QObject> &guard,
                  const std::shared_ptr<std::function<void()>> &reload)
{
    const QString relativePath = VideoIntake::thumbnailPathForCaption(video->comment());
    const QString movie = platform::Home::resolveInDocuments(video->fileUrl()).value_or(QString());
    const QString target = platform::Home::homeDirectory() + QLatin1Char('/') + relativePath;
    // Taken and saved now, so that a second record with the same caption gets a name of its
    // own; a kill before the file is written leaves a missing thumbnail, made again later.
    video->setThumbnailUrl(relativePath);
    video->save();
    runInRecovery([video, movie, relativePath, target, guard, reload] {
        // The length with the picture, as the intake takes them, so that painting the row never
        // opens the movie.
        const auto taken = media::renderThumbnailAndLength(movie, VideoIntake::kThumbnailSizePx);
        if (const auto written = media::writePngAtomically(taken.bitmap, target); !written)
            qCWarning(lcRecovery) << "thumbnail not written:" << QFileInfo(target).fileName()
                                  << written.error().message;
        DeletionTrash::discardIfDeleted(relativePath); // the row went while it was drawn
        const std::optional<qint64> durationMs = VideoIntake::recordedMs(taken.lengthS);
        runOnMainQueue([video, durationMs, guard, reload] {
            if (durationMs) {
                video->setDurationMs(*durationMs);
                video->save();
            }
            if (guard && *reload)
                (*reload)();
        });
    });
}

// Main thread: the intake's first step for each movie found; its thumbnail is made on the
// recovery queue.
void takeIn(const QList<Found> &found,
            const QPointer<QObject> &guard,
            const std::shared_ptr<std::function<void()>> &reload)
{
    if (found.isEmpty() || !guard)
        return;
    // The caption a recording stopped at that moment would have had.
    platform::DateFormatter formatter;
    formatter.setDateStyle(platform::DateFormatterStyle::Medium);
    formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
    for (const Found &movie : found) {
        VideoPtr video = Video::newObject();
        if (!video)
            return; // no store: nothing to keep them in
        qCInfo(lcRecovery) << "recovered" << QFileInfo(movie.fileUrl).fileName();
        video->setFileUrl(movie.fileUrl);
        video->setComment(formatter.stringFromDate(movie.modified));
        video->setDate(movie.modified);
        video->save();
        finishIntake(video, guard, reload);
    }
}

// Main thread: the settling movies are looked at again once the settle time has passed, in
// this run, against the records as they stand then; those still changing wait once more.
void lookAgainOnceSettled(const QSet<QString> &settling,
                          const QPointer<QObject> &guard,
                          const std::shared_ptr<std::function<void()>> &reload)
{
    if (settling.isEmpty() || !guard || g_quitting.load())
        return;
    QTimer::singleShot(kSettleMs, guard.data(), [settling, guard, reload] {
        const auto videos = Video::all();
        if (!videos || g_quitting.load())
            return;
        QSet<QString> named;
        for (const VideoPtr &video : *videos)
            named.insert(normalised(video->fileUrl()));
        runInRecovery([named, settling, guard, reload] {
            const QDeadlineTimer total(kTotalMs);
            QSet<QString> still;
            const QList<Found> found = findUnlistedMovies(named, total, still, &settling);
            runOnMainQueue([found, still, guard, reload] {
                takeIn(found, guard, reload);
                lookAgainOnceSettled(still, guard, reload);
            });
        });
    });
}

} // namespace

void LibraryRecovery::recoverAtLaunch(QObject *list,
                                      const QList<VideoPtr> &videos,
                                      std::function<void()> reloadVideos)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QSet<QString> named;
    QList<MissingThumbnail> thumbnails;
    QList<VideoPtr> withoutThumbnail;
    QStringList withoutThumbnailMovies;
    for (const VideoPtr &video : videos) {
        named.insert(normalised(video->fileUrl()));
        if (video->thumbnailUrl().isNull()) {
            withoutThumbnail.append(video);
            withoutThumbnailMovies.append(video->fileUrl());
        } else {
            thumbnails.append({video->thumbnailUrl(), video->fileUrl()});
        }
    }

    QPointer<QObject> guard(list);
    auto reload = std::make_shared<std::function<void()>>(std::move(reloadVideos));

    static const bool watchingQuit = [] {
        // What is queued is dropped; the step running is given its bound to end, so that
        // it never runs on while the process tears down what it uses.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            g_quitting = true;
            recoveryQueue().clear();
            if (!recoveryQueue().close(std::chrono::milliseconds(kPerFileMs)))
                qCWarning(lcRecovery) << "quitting with a recovery step still running";
        });
        return true;
    }();
    Q_UNUSED(watchingQuit);
    g_quitting = false;

    runInRecovery([named, thumbnails, withoutThumbnail, withoutThumbnailMovies, guard, reload] {
        const QDeadlineTimer total(kTotalMs);
        // An intake cut off between its record and its thumbnail left a real movie without
        // one; a record that never had a movie to show keeps showing none.
        QSet<QString> unfinishedIntakes;
        for (const QString &fileUrl : withoutThumbnailMovies) {
            if (outOfTime(total))
                break;
            const auto movie = platform::Home::resolveInDocuments(fileUrl);
            if (!movie)
                continue;
            const auto condition = media::inspectMovie(*movie, fileDeadline(total)).condition;
            if (condition == media::MovieCondition::Whole
                || condition == media::MovieCondition::Repaired)
                unfinishedIntakes.insert(fileUrl);
        }
        if (!unfinishedIntakes.isEmpty())
            runOnMainQueue([withoutThumbnail, unfinishedIntakes, guard, reload] {
                for (const VideoPtr &video : withoutThumbnail) {
                    if (unfinishedIntakes.contains(video->fileUrl())
                        && video->thumbnailUrl().isNull())
                        finishIntake(video, guard, reload);
                }
            });

        bool redrawn = false;
        for (const MissingThumbnail &missing : thumbnails) {
            if (outOfTime(total))
                break;
            const auto target = platform::Home::resolveInDocuments(missing.thumbnailUrl);
            // A record deleted since the list was read has no picture to miss.
            if (!target || QFileInfo::exists(*target)
                || DeletionTrash::isDeleted(missing.thumbnailUrl))
                continue;
            const QString movie
                = platform::Home::resolveInDocuments(missing.fileUrl).value_or(QString());
            const QImage bitmap = media::renderThumbnail(movie, VideoIntake::kThumbnailSizePx);
            if (const auto written = media::writePngAtomically(bitmap, *target); !written)
                qCWarning(lcRecovery) << "thumbnail not written:" << QFileInfo(*target).fileName()
                                      << written.error().message;
            if (DeletionTrash::discardIfDeleted(missing.thumbnailUrl))
                continue; // deleted while it was drawn
            redrawn = true;
        }

        QSet<QString> settling;
        const QList<Found> found = findUnlistedMovies(named, total, settling);
        runOnMainQueue([found, settling, redrawn, guard, reload] {
            if (redrawn && guard && *reload)
                (*reload)();
            takeIn(found, guard, reload);
            lookAgainOnceSettled(settling, guard, reload);
        });
    });
    // After the scan and its copies of the library are gone.
    runInRecovery(platform::releaseFreedMemory);
}

void LibraryRecovery::setLibraryLockHeld(bool held)
{
    g_libraryLockHeld = held;
}

void LibraryRecovery::runAfterPendingWork(std::function<void()> block)
{
    runInRecovery([block = std::move(block)]() mutable { runOnMainQueue(std::move(block)); });
}
