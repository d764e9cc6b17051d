// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

#include "VTManagedObject.h"

// One recording in the library. Paths are relative to the home ("Documents/....m4v");
// make them absolute with platform::Home::resolveInDocuments.
class Video : public VTManagedObjectOf<Video>
{
public:
    static constexpr const char *kEntityName = "Video";

    QString fileUrl() const;
    void setFileUrl(const QString &fileUrl);
    QString comment() const;
    void setComment(const QString &comment);
    QString thumbnailUrl() const; // null until the thumbnail is written
    void setThumbnailUrl(const QString &thumbnailUrl);
    QDateTime date() const;
    void setDate(const QDateTime &date);
    // The movie's length, read once when it is taken in; none for a record made before
    // lengths were kept, until it is filled in.
    std::optional<qint64> durationMs() const;
    void setDurationMs(qint64 durationMs);
};

using VideoPtr = std::shared_ptr<Video>;
