#include "DurationBackfill.h"

#include "VideoIntake.h"

#include "platform/foundation/Home.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>

#include <optional>

namespace {

struct Missing
{
    VideoPtr video; // touched on the main thread only
    QString moviePath;
    std::optional<qint64> durationMs;
};

} // namespace

void DurationBackfill::fillMissingDurations(QObject *list, std::function<void()> reloadVideos)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const auto videos = Video::all();
    if (!videos)
        return;
    QList<Missing> missing;
    for (const VideoPtr &video : *videos) {
        if (video->durationMs())
            continue;
        if (const auto path = platform::Home::resolveInDocuments(video->fileUrl()))
            missing.append({video, *path, std::nullopt});
    }
    if (missing.isEmpty())
        return;

    runInBackground([missing = std::move(missing),
                     guard = QPointer<QObject>(list),
                     reload = std::move(reloadVideos)]() mutable {
        for (Missing &one : missing)
            one.durationMs = VideoIntake::movieDurationMs(one.moviePath);
        runOnMainQueue([missing = std::move(missing), guard, reload = std::move(reload)] {
            bool filled = false;
            for (const Missing &one : missing) {
                // Deleted meanwhile, or filled by someone else: leave it.
                if (!one.durationMs || one.video->isDeleted() || !one.video->managedObjectContext()
                    || one.video->durationMs())
                    continue;
                one.video->setDurationMs(*one.durationMs);
                filled = true;
            }
            if (!filled)
                return;
            missing.front().video->save();
            if (guard && reload)
                reload();
        });
    });
}
