// SPDX-License-Identifier: GPL-3.0-or-later
#include "DurationBackfill.h"

#include "VideoIntake.h"

#include "platform/foundation/Home.h"
#include "platform/foundation/Memory.h"
#include "store/VTCoreDataManager.h"
#include "util/Dispatch.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>

void DurationBackfill::fillMissingDurations(QObject *list,
                                            const QList<VideoPtr> &videos,
                                            std::function<void()> reloadVideos)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Records never leave the main thread: the queue gets their names and gives back
    // lengths. Resolving a name reads the file system, so that is the queue's too.
    QStringList fileUrls;
    for (const VideoPtr &video : videos) {
        if (!video->durationMs())
            fileUrls.append(video->fileUrl());
    }
    if (fileUrls.isEmpty())
        return;

    runInBackground([fileUrls, guard = QPointer<QObject>(list), reload = std::move(reloadVideos)] {
        QHash<QString, qint64> measured;
        for (const QString &fileUrl : fileUrls) {
            if (measured.contains(fileUrl))
                continue;
            if (const auto path = platform::Home::resolveInDocuments(fileUrl)) {
                if (const auto durationMs = VideoIntake::movieDurationMs(*path))
                    measured.insert(fileUrl, *durationMs);
            }
        }
        if (measured.isEmpty())
            return;
        runOnMainQueue([measured, guard, reload] {
            // One fetch for all of them; deleted meanwhile, or filled in by the intake:
            // nothing to do.
            bool filled = false;
            const auto now = Video::all();
            for (const VideoPtr &video : now.value_or(QList<VideoPtr>())) {
                if (video->durationMs())
                    continue;
                if (const auto found = measured.constFind(video->fileUrl());
                    found != measured.cend()) {
                    video->setDurationMs(*found);
                    filled = true;
                }
            }
            if (!filled)
                return;
            VTCoreDataManager::sharedDataManager()->saveContext();
            if (guard && reload)
                reload();
        });
    });
    // After the task above and its copies are gone.
    runInBackground(platform::releaseFreedMemory);
}
