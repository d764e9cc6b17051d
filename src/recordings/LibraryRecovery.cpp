#include "LibraryRecovery.h"

#include "RecordingsInFlight.h"
#include "VideoIntake.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MovieRepair.h"
#include "platform/media/Thumbnailer.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <memory>

Q_LOGGING_CATEGORY(lcRecovery, "vantory.library.recovery")

namespace {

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

// Background queue: the movies no record names, made whole where they were cut off.
QList<Found> findUnlistedMovies(const QSet<QString> &named)
{
    QList<Found> found;
    const QDir documents(platform::Home::documentsDirectory());
    // What a repair killed half-way left behind; the movie itself is still there.
    const QStringList scratch = documents.entryList({QStringLiteral(".*.repairing")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : scratch)
        QFile::remove(documents.filePath(name));

    const QFileInfoList movies = documents.entryInfoList(
        {QStringLiteral("*.m4v")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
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
        const auto repaired = media::repairMovie(movie.absoluteFilePath());
        if (!repaired) {
            qCWarning(lcRecovery) << movie.fileName()
                                  << "cannot be made whole:" << repaired.error().message;
            continue;
        }
        switch (repaired.value().condition) {
        case media::MovieCondition::Whole:
        case media::MovieCondition::Repaired:
            found.append({fileUrl, modified});
            break;
        case media::MovieCondition::Empty:
            // Cut off before its first second was complete: not one frame can play.
            qCInfo(lcRecovery) << movie.fileName() << "holds no complete second: removed";
            QFile::remove(movie.absoluteFilePath());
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
    runInBackground([movie, target, guard, reload] {
        const QImage bitmap = media::renderThumbnail(movie, VideoIntake::kThumbnailSizePx);
        if (const auto written = media::writePngAtomically(bitmap, target); !written)
            qCWarning(lcRecovery) << "thumbnail not written:" << QFileInfo(target).fileName()
                                  << written.error().message;
        runOnMainQueue([guard, reload] {
            if (guard && *reload)
                (*reload)();
        });
    });
}

} // namespace

void LibraryRecovery::recoverAtLaunch(QObject *list, std::function<void()> reloadVideos)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const auto videos = Video::all();
    if (!videos)
        return; // no store: nowhere to recover into

    QSet<QString> named;
    QList<MissingThumbnail> thumbnails;
    QList<VideoPtr> withoutThumbnail;
    QStringList withoutThumbnailMovies;
    for (const VideoPtr &video : *videos) {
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

    runInBackground([named, thumbnails, withoutThumbnail, withoutThumbnailMovies, guard, reload] {
        // An intake cut off between its record and its thumbnail left a real movie without
        // one; a record that never had a movie to show keeps showing none.
        QSet<QString> unfinishedIntakes;
        for (const QString &fileUrl : withoutThumbnailMovies) {
            const auto movie = platform::Home::resolveInDocuments(fileUrl);
            if (!movie)
                continue;
            const auto condition = media::inspectMovie(*movie).condition;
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
            const auto target = platform::Home::resolveInDocuments(missing.thumbnailUrl);
            if (!target || QFileInfo::exists(*target))
                continue;
            const QString movie
                = platform::Home::resolveInDocuments(missing.fileUrl).value_or(QString());
            const QImage bitmap = media::renderThumbnail(movie, VideoIntake::kThumbnailSizePx);
            if (const auto written = media::writePngAtomically(bitmap, *target); !written)
                qCWarning(lcRecovery) << "thumbnail not written:" << QFileInfo(*target).fileName()
                                      << written.error().message;
            redrawn = true;
        }

        const QList<Found> found = findUnlistedMovies(named);
        runOnMainQueue([found, redrawn, guard, reload] {
            if (redrawn && guard && *reload)
                (*reload)();
            if (found.isEmpty())
                return;
            // The caption a recording stopped at that moment would have had.
            platform::DateFormatter formatter;
            formatter.setDateStyle(platform::DateFormatterStyle::Medium);
            formatter.setTimeStyle(platform::DateFormatterStyle::Medium);
            for (const Found &movie : found) {
                qCInfo(lcRecovery) << "recovered" << QFileInfo(movie.fileUrl).fileName();
                const FinishedRecording announcement {
                    movie.fileUrl, formatter.stringFromDate(movie.modified), movie.modified};
                VideoIntake::videoFinished(announcement, guard, [guard, reload] {
                    if (guard && *reload)
                        (*reload)();
                });
            }
        });
    });
}
