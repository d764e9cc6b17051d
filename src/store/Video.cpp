// SPDX-License-Identifier: GPL-3.0-or-later
#include "Video.h"

namespace {

// Gives typed access to a record's stored attributes. Each getter and its setter share one key
// constant, so both name the same attribute, and the getter converts the QVariant that value
// returns. A missing text comes back as an empty string and a missing date as an invalid
// QDateTime.
const QString kFileUrl = QStringLiteral("fileUrl");
const QString kComment = QStringLiteral("comment");
const QString kThumbnailUrl = QStringLiteral("thumbnailUrl");
const QString kDate = QStringLiteral("date");
const QString kDurationMs = QStringLiteral("durationMs");

} // namespace

QString Video::fileUrl() const
{
    return value(kFileUrl).toString();
}

void Video::setFileUrl(const QString &fileUrl)
{
    setValue(kFileUrl, fileUrl);
}

QString Video::comment() const
{
    return value(kComment).toString();
}

void Video::setComment(const QString &comment)
{
    setValue(kComment, comment);
}

QString Video::thumbnailUrl() const
{
    return value(kThumbnailUrl).toString();
}

void Video::setThumbnailUrl(const QString &thumbnailUrl)
{
    setValue(kThumbnailUrl, thumbnailUrl);
}

QDateTime Video::date() const
{
    return value(kDate).toDateTime();
}

void Video::setDate(const QDateTime &date)
{
    setValue(kDate, date);
}

std::optional<qint64> Video::durationMs() const
{
    const QVariant stored = value(kDurationMs);
    // toLongLong would turn a missing value into 0, so absence is tested first; a stored 0 still
    // counts as a length.
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    return stored.toLongLong();
}

void Video::setDurationMs(qint64 durationMs)
{
    setValue(kDurationMs, durationMs);
}
