// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateFormatter.h"

#include <QLocale>
#include <QLoggingCategory>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <vector>

// Formats dates through an ICU formatter that is built on first use and kept until a setting
// changes. Each setter stores its value and drops the cached formatter; the next stringFromDate()
// opens a new one from all four settings. One mutex covers settings and formatter alike, and it
// stays held while ICU formats, so calls from several threads take turns.
Q_LOGGING_CATEGORY(lcDateFormatter, "vantory.foundation.date")

namespace platform {

namespace {

UDateFormatStyle toIcu(DateFormatterStyle style)
{
    switch (style) {
    case DateFormatterStyle::None:
        return UDAT_NONE;
    case DateFormatterStyle::Short:
        return UDAT_SHORT;
    case DateFormatterStyle::Medium:
        return UDAT_MEDIUM;
    case DateFormatterStyle::Long:
        return UDAT_LONG;
    case DateFormatterStyle::Full:
        return UDAT_FULL;
    }
    return UDAT_NONE;
}

} // namespace

struct DateFormatter::Format
{
    UDateFormat *handle = nullptr;
    ~Format()
    {
        if (handle)
            udat_close(handle);
    }
};

DateFormatter::DateFormatter() = default;
// Defined here, where Format is complete: the unique_ptr in the header cannot delete an incomplete
// type.
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateStyle(DateFormatterStyle style)
{
    std::lock_guard lock(m_mutex);
    m_dateStyle = style;
    m_format.reset();
}

void DateFormatter::setTimeStyle(DateFormatterStyle style)
{
    std::lock_guard lock(m_mutex);
    m_timeStyle = style;
    m_format.reset();
}

void DateFormatter::setLocale(const QString &localeName)
{
    std::lock_guard lock(m_mutex);
    m_locale = localeName;
    m_format.reset();
}

void DateFormatter::setTimeZone(const QString &zoneId)
{
    std::lock_guard lock(m_mutex);
    m_zone = zoneId;
    m_format.reset();
}

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    std::lock_guard lock(m_mutex);
    if (m_dateStyle == DateFormatterStyle::None && m_timeStyle == DateFormatterStyle::None)
        return {};
    if (!m_format) {
        auto format = std::make_unique<Format>();
        const QByteArray locale
            = (m_locale.isEmpty() ? QLocale::system().name() : m_locale).toUtf8().replace('-', '_');
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes the time style before the date style; both have the same type, so a swap would
        // still compile. A null zone selects ICU's default time zone.
        format->handle = udat_open(
            toIcu(m_timeStyle),
            toIcu(m_dateStyle),
            locale.constData(),
            m_zone.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(m_zone.utf16()),
            m_zone.isEmpty() ? 0 : int32_t(m_zone.size()),
            nullptr,
            0,
            &status);
        // A failed open is not cached: the next call tries again, and warns again.
        if (U_FAILURE(status) || !format->handle) {
            qCWarning(lcDateFormatter) << "udat_open:" << u_errorName(status);
            return {};
        }
        m_format = std::move(format);
    }
    const UDate when = UDate(date.toMSecsSinceEpoch());
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> text(64);
    int32_t length
        = udat_format(m_format->handle, when, text.data(), int32_t(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU reports the full length without the terminator: a text of 70 units gets
        // a buffer of 71. The status must be cleared first, because ICU functions do nothing when
        // handed a failure code.
        text.resize(std::size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = udat_format(
            m_format->handle, when, text.data(), int32_t(text.size()), nullptr, &status);
    }
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(text.data()), length);
}

} // namespace platform
