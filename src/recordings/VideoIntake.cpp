// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoIntake.h"

#include "platform/foundation/Home.h"
#include "platform/media/still/Thumbnailer.h"
#include "platform/ui/Application.h"
#include "store/Video.h"
#include "util/Dispatch.h"
#include "util/StringCrypto.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

Q_LOGGING_CATEGORY(lcIntake, "vantory.library.intake")

namespace {

// Names handed to step B whose step C has not run yet. Main thread only.
QSet<QString> &pendingThumbnails()
{
    static QSet<QString> pending;
    return pending;
}

bool nameIsTaken(const QString &relativePath)
{
    if (pendingThumbnails().contains(relativePath))
        return true;
    const auto owners = Video::allWithPredicate(
        objectstore::Predicate::equalTo(QStringLiteral("thumbnailUrl"), relativePath));
    return owners && !owners->isEmpty();
}

} // namespace

platform::NotificationObserver
VideoIntake::observeFinishedVideos(QObject *list, std::function<void()> reloadVideos)
{
    return FinishedRecording::observe(
        [guard = QPointer<QObject>(list), reload = std::move(reloadVideos)](
            const FinishedRecording &recording) { videoFinished(recording, guard, reload); });
}

std::optional<qint64> VideoIntake::movieDurationMs(const QString &moviePath)
{
    if (moviePath.isEmpty())
        return std::nullopt;
    const auto seconds = media::movieDurationS(moviePath);
    return recordedMs(seconds ? std::optional(seconds.value()) : std::nullopt);
}

std::optional<qint64> VideoIntake::recordedMs(std::optional<double> lengthS)
{
    if (!lengthS)
        return std::nullopt;
    return qRound64(*lengthS * 1000.0);
}

QString VideoIntake::thumbnailPathForCaption(const QString &caption)
{
    const QString stem = QStringLiteral("Documents/") + sha1(caption);
    QString candidate = stem + QStringLiteral(".png");
    for (int suffix = 2; nameIsTaken(candidate); ++suffix)
        candidate = stem + QStringLiteral("-%1.png").arg(suffix);
    return candidate;
}

void VideoIntake::videoFinished(const FinishedRecording &recording,
                                QPointer<QObject> list,
                                std::function<void()> reloadVideos)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    VideoPtr video = Video::newObject();
    if (!video)
        return; // no store: nothing to keep the recording in
    video->setFileUrl(recording.moviePath);
    video->setComment(recording.comment);
    video->setDate(recording.date);
    video->save();

    // A path leaving Documents/ is not read: that movie gets the untouched bitmap.
    const QString moviePath
        = platform::Home::resolveInDocuments(video->fileUrl()).value_or(QString());
    // The name is settled here, on the main thread, so that two recordings with one caption
    // in flight at once never share a file.
    const QString relativePath = thumbnailPathForCaption(video->comment());
    pendingThumbnails().insert(relativePath);
    const QString absolutePath = platform::Home::homeDirectory() + QLatin1Char('/') + relativePath;

    // A quit waits for the record to have its thumbnail, so that it is saved whole.
    ui::Application *app = ui::Application::sharedApplication();
    const int task = app ? app->beginBackgroundTask() : 0;
    runInBackground([moviePath,
                     absolutePath,
                     relativePath,
                     video = std::move(video),
                     list,
                     task,
                     reloadVideos = std::move(reloadVideos)]() mutable {
        // Step B uses only what it was handed; the record waits for step C.
        const auto taken = media::renderThumbnailAndLength(moviePath, kThumbnailSizePx);
        if (const auto written = media::writePngAtomically(taken.bitmap, absolutePath); !written)
            qCWarning(lcIntake) << "thumbnail not written:" << QFileInfo(absolutePath).fileName()
                                << written.error().message;
        const std::optional<qint64> durationMs = recordedMs(taken.lengthS);
        runOnMainQueue([video = std::move(video),
                        relativePath,
                        durationMs,
                        list,
                        task,
                        reloadVideos = std::move(reloadVideos)] {
            if (durationMs)
                video->setDurationMs(*durationMs);
            video->setThumbnailUrl(relativePath);
            video->save();
            pendingThumbnails().remove(relativePath);
            if (list && reloadVideos)
                reloadVideos();
            if (ui::Application *shared = ui::Application::sharedApplication(); shared && task)
                shared->endBackgroundTask(task);
        });
    });
}
