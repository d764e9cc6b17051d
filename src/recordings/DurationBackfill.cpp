#include "DurationBackfill.h"

#include "VideoIntake.h"

#include "platform/foundation/Home.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>

#include <optional>

namespace {

struct Length
{
    QString fileUrl;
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
    // Records never leave the main thread: the queue gets paths and gives back lengths.
    QList<Length> lengths;
    for (const VideoPtr &video : *videos) {
        if (video->durationMs())
            continue;
        if (const auto path = platform::Home::resolveInDocuments(video->fileUrl()))
            lengths.append({video->fileUrl(), *path, std::nullopt});
    }
    if (lengths.isEmpty())
        return;

    runInBackground([lengths, guard = QPointer<QObject>(list), reload = std::move(reloadVideos)] {
        QList<Length> measured = lengths;
        for (Length &one : measured)
            one.durationMs = VideoIntake::movieDurationMs(one.moviePath);
        runOnMainQueue([measured, guard, reload] {
            bool filled = false;
            for (const Length &one : measured) {
                if (!one.durationMs)
                    continue;
                const auto records = Video::allWithPredicate(
                    objectstore::Predicate::equalTo(QStringLiteral("fileUrl"), one.fileUrl));
                // Deleted meanwhile, or filled in by the intake: nothing to do.
                for (const VideoPtr &video : records.value_or(QList<VideoPtr>())) {
                    if (!video->durationMs()) {
                        video->setDurationMs(*one.durationMs);
                        filled = true;
                    }
                }
            }
            if (!filled)
                return;
            VTCoreDataManager::sharedDataManager()->saveContext();
            if (guard && reload)
                reload();
        });
    });
}
