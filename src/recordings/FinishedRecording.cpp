// SPDX-License-Identifier: GPL-3.0-or-later
#include "FinishedRecording.h"

namespace {
// Carries a finished recording through the notification center and back. post() packs the fields
// with userInfo(), and observe() unpacks them with fromUserInfo() before it calls the handler, so
// neither end handles the raw map.
const QString kFileUrlKey = QStringLiteral("fileUrl");
const QString kCommentKey = QStringLiteral("comment");
const QString kDateKey = QStringLiteral("date");
} // namespace

const QString FinishedRecording::kNotificationName = QStringLiteral("video_finished");

QVariantMap FinishedRecording::userInfo() const
{
    return {{kFileUrlKey, moviePath}, {kCommentKey, comment}, {kDateKey, date}};
}

std::optional<FinishedRecording> FinishedRecording::fromUserInfo(const QVariantMap &userInfo)
{
    // Only an entirely empty map is refused. One that holds just "fileUrl" still gives a
    // recording, with an empty comment and an invalid date.
    if (userInfo.isEmpty())
        return std::nullopt;
    return FinishedRecording {userInfo.value(kFileUrlKey).toString(),
                              userInfo.value(kCommentKey).toString(),
                              userInfo.value(kDateKey).toDateTime()};
}

void FinishedRecording::post() const
{
    platform::NotificationCenter::defaultCenter().postNotification(kNotificationName, userInfo());
}

platform::NotificationObserver
FinishedRecording::observe(std::function<void(const FinishedRecording &)> handler)
{
    return platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationName,
        platform::NotificationQueue::Main,
        [handler = std::move(handler)](const platform::Notification &notification) {
            // A notification without user information is dropped here, and the handler is not
            // called.
            if (const auto finished = fromUserInfo(notification.userInfo))
                handler(*finished);
        });
}
