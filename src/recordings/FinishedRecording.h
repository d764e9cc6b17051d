// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// What a finished recording (or one found again at launch) tells the library: the movie,
// a caption and a date. It travels as the notification "video_finished" with the keys
// "fileUrl", "comment" and "date"; this is the one place that spells them.
struct FinishedRecording
{
    QString moviePath; // relative to the home: "Documents/<name>.m4v"
    QString comment;
    QDateTime date;

    static const QString kNotificationName;

    QVariantMap userInfo() const;
    // Empty for a notification without user information; missing keys read as empty values.
    static std::optional<FinishedRecording> fromUserInfo(const QVariantMap &userInfo);

    // Any thread; observers of the main queue hear it on the main thread.
    void post() const;
    // Calls handler on the main thread for every announcement, for as long as the returned
    // observer lives.
    [[nodiscard]] static platform::NotificationObserver
    observe(std::function<void(const FinishedRecording &)> handler);
};
