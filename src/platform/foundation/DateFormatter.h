// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>

namespace platform {

enum class DateFormatterStyle { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

// Dates and times as text in a locale's own styles, over ICU. The locale is the user's
// (the system locale) unless set; the time zone is the default one. Thread-safe.
class DateFormatter
{
public:
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;

    void setDateStyle(DateFormatterStyle style);
    void setTimeStyle(DateFormatterStyle style);
    // An ICU or Qt locale name ("en_US", "de-DE"); empty for the user's locale.
    void setLocale(const QString &localeName);
    // An IANA zone ("Europe/Berlin"); empty for the default time zone.
    void setTimeZone(const QString &zoneId);

    QString stringFromDate(const QDateTime &date) const;

private:
    struct Format;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Format> m_format; // rebuilt after a setting changes
    DateFormatterStyle m_dateStyle = DateFormatterStyle::None;
    DateFormatterStyle m_timeStyle = DateFormatterStyle::None;
    QString m_locale;
    QString m_zone;
};

} // namespace platform
