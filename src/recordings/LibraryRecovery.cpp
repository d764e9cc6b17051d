#include "LibraryRecovery.h"

#include "DeletionTrash.h"
#include "RecordingsInFlight.h"
#include "VideoIntake.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Memory.h"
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
#include <QThreadPool>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcRecovery, "vantory.library.recovery")

namespace {

// Each file gets this long, the whole recovery this much: what is left waits for the next
// launch, so thousands of orphans never hold the launch or the queue.
constexpr int kPerFileMs = 5000;
constexpr int kTotalMs = 30000;
constexpr int kMaxIntakesPerLaunch = 100;
// A movie modified this recently may still be written by someone: the next launch looks.
constexpr qint64 kSettleMs = 5000;

std::atomic<bool> g_quitting {false};

// The recovery's own queue, so that the recording steps on the background queue never wait
// behind a scan or a repair. One thread: the steps keep their order.
QThreadPool &recoveryQueue()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool; // lives until the process ends
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

void runInRecovery(std::function<void()> task)
{
    recoveryQueue().start(std::move(task));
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

// Recovery queue: the movies no record names, made whole where they were cut off. Nothing
// is ever removed but a repair's own scratch file: what cannot be played stays where it is,
// listed nowhere.
QList<Found> findUnlistedMovies(const QSet<QString> &named, const QDeadlineTimer &total)
{
    QList<Found> found;
    const QDir documents(platform::Home::documentsDirectory());
    // What a repair killed half-way left behind; the movie itself is still there.
    const QStringList scratch = documents.entryList({QStringLiteral(".*.repairing")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : scratch)
        QFile::remove(documents.filePath(name));

    // Regular files only (no QDir::System): a FIFO or a device is never opened.
    const QFileInfoList movies = documents.entryInfoList(
        {QStringLiteral("*.m4v")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    const QDateTime settled = QDateTime::currentDateTime().addMSecs(-kSettleMs);
    for (const QFileInfo &movie : movies) {
        const QString fileUrl = QStringLiteral("Documents/") + movie.fileName();
        if (named.contains(fileUrl) || movie.isSymLink())
            continue;
        // A recording of this run, perhaps still being written or not yet announced: its
        // own intake takes it in.
        if (RecordingsInFlight::contains(movie.absoluteFilePath()))
            continue;
        // Read before a repair replaces the file; the repair keeps it anyway.
        const QDateTime modified = movie.lastModified();
        if (modified > settled)
            continue; // perhaps still being written, by whoever writes it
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
            found.append({fileUrl, modified});
            break;
        case media::MovieCondition::Empty:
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
            recoveryQueue().waitForDone(kPerFileMs);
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

        const QList<Found> found = findUnlistedMovies(named, total);
        runOnMainQueue([found, redrawn, guard, reload] {
            if (redrawn && guard && *reload)
                (*reload)();
            if (found.isEmpty() || !guard)
                return;
            // The caption a recording stopped at that moment would have had.
            platform::DateFormatter formatter;
            formatter.setDateStyle(platform::DateFormatterStyle::Medium);
            formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
            for (const Found &movie : found) {
                // The intake's first step here; its thumbnail is made on the recovery queue.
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
        });
    });
    // After the scan and its copies of the library are gone.
    runInRecovery(platform::releaseFreedMemory);
}

void LibraryRecovery::runAfterPendingWork(std::function<void()> block)
{
    runInRecovery([block = std::move(block)]() mutable { runOnMainQueue(std::move(block)); });
}
