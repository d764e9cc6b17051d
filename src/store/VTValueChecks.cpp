// SPDX-License-Identifier: GPL-3.0-or-later
// The value checks and the text cleaner of VTCoreDataManager: no instance, no store.

#include "VTCoreDataManager.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <climits>
#include <cmath>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
// Without this header the reports still appear, with an empty list in place of the call stack.
#define VANTORY_HAVE_BACKTRACE 1
#endif

namespace {

// Such a variant counts as valid, so isValid() alone would let it through to the error report. The
// checks below test for it separately for that reason.
bool isNullObject(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// Goes by the stored type, not by what could be converted. Bool counts as a number, so true comes
// out as 1 or 1.0; text is left to isString.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isString(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QString>();
}

// An array of text lines, written the way the console shows an array.
QString describeLines(const QStringList &lines)
{
    // Joining nothing would otherwise leave a blank indented line between the brackets.
    if (lines.isEmpty())
        return QStringLiteral("(\n)");
    return QStringLiteral("(\n    ") + lines.join(QStringLiteral(",\n    "))
        + QStringLiteral("\n)");
}

QString callStackSymbols()
{
    QStringList lines;
#ifdef VANTORY_HAVE_BACKTRACE
    // Deeper stacks are cut off after 64 frames.
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    if (symbols) {
        for (int i = 0; i < count; ++i)
            lines.append(QString::number(i).leftJustified(4) + QString::fromLocal8Bit(symbols[i]));
        free(symbols); // one block from backtrace_symbols, by its contract
    }
#endif
    return describeLines(lines);
}

// Lists are described item by item through recursion, so a nested list appears as a bracketed
// block inside its parent's. Byte arrays skip the plain text conversion and are written in their
// debug form, as are types with no conversion to text.
QString describe(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>()
        || value.metaType() == QMetaType::fromType<QStringList>()) {
        QStringList lines;
        const QVariantList items = value.toList();
        for (const QVariant &item : items)
            lines.append(describe(item));
        return describeLines(lines);
    }
    if (value.canConvert<QString>() && value.metaType() != QMetaType::fromType<QByteArray>())
        return value.toString();
    QString text;
    // The temporary stream ends with this statement, so its output is complete in text before the
    // return.
    QDebug(&text).nospace() << value;
    return text;
}

void report(const QString &message)
{
    // Quoting would escape the line breaks of the call stack and put it all on one line.
    qInfo().noquote() << message;
}

// The leading number of a text, as a number's text reads: white space, a sign, digits,
// and for floats a fraction and an exponent; 0 when there is none.
QByteArray leadingNumber(const QString &text, bool allowFraction)
{
    const QByteArray latin = text.toLatin1();
    qsizetype i = 0;
    while (i < latin.size() && (latin[i] == ' ' || latin[i] == '\t' || latin[i] == '\n'))
        ++i;
    // The result starts here, after the white space but with the sign: " -12abc" gives "-12".
    const qsizetype start = i;
    if (i < latin.size() && (latin[i] == '+' || latin[i] == '-'))
        ++i;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < latin.size() && latin[i] >= '0' && latin[i] <= '9')
            ++i;
        return i > from;
    };
    bool any = digits();
    if (allowFraction) {
        if (i < latin.size() && latin[i] == '.') {
            ++i;
            // digits() must be called first because it also moves i forward. With the operands
            // swapped, "1.5" would stop after the point. Keeping the earlier result lets "5." pass
            // as well as ".5".
            any = digits() || any;
        }
        if (any && i < latin.size() && (latin[i] == 'e' || latin[i] == 'E')) {
            // Remembers where the exponent began. In "2em" no digit follows the e, so i goes back
            // to it and the result is "2", not "2e", which would fail to parse.
            const qsizetype mark = i++;
            if (i < latin.size() && (latin[i] == '+' || latin[i] == '-'))
                ++i;
            if (!digits())
                i = mark;
        }
    }
    return any ? latin.mid(start, i - start) : QByteArray("0");
}

float floatValue(const QVariant &value)
{
    // Only the leading part of a text is parsed, so "3.5 kg" gives 3.5 and "abc" gives 0.
    if (isString(value))
        return leadingNumber(value.toString(), true).toFloat();
    return value.toFloat();
}

// Both kinds of input pass through a double, so one set of range checks serves them. The text
// "3.9" gives 3 because reading stops at the point; the number 3.9 gives 3 because the final cast
// drops the fraction.
int intValue(const QVariant &value)
{
    double number = 0;
    if (isString(value)) {
        bool ok = false;
        const QByteArray digits = leadingNumber(value.toString(), false);
        // Parsing in 64 bits lets "3000000000" arrive as a real number, which the limit below then
        // turns into INT_MAX.
        const qlonglong parsed = digits.toLongLong(&ok);
        // Too long for 64 bits: the sign tells which end it saturates to.
        number = ok ? double(parsed) : (digits.startsWith('-') ? double(INT_MIN) : double(INT_MAX));
    } else {
        number = value.toDouble();
    }
    // Out of range saturates instead of being undefined.
    if (std::isnan(number))
        return 0;
    // Both limits are exact as doubles, and they must be tested before the cast, as must NaN,
    // which fails every comparison.
    if (number >= double(INT_MAX))
        return INT_MAX;
    if (number <= double(INT_MIN))
        return INT_MIN;
    return int(number);
}

} // namespace

// Nothing is converted: an int offered where a double is expected is reported and dropped. A value
// that passes is returned as it came, so a subclass pointer keeps its own type in the variant.
QVariant VTCoreDataManager::safeAssignTo(QMetaType expectedClass, const QVariant &value)
{
    if (isNullObject(value))
        return QVariant();
    if (value.isValid()) {
        if (value.metaType() == expectedClass)
            return value;
        const QMetaType::TypeFlags objectPointer = QMetaType::PointerToQObject;
        if ((value.metaType().flags() & objectPointer) && (expectedClass.flags() & objectPointer)
            && expectedClass.metaObject()) {
            // A null pointer of the expected type has already passed the exact match above; one of
            // another pointer type fails here and is reported.
            const QObject *object = value.value<QObject *>();
            if (object && object->metaObject()->inherits(expectedClass.metaObject()))
                return value;
        }
    } else {
        return QVariant();
    }
    report(QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, %1 expected: %2")
               .arg(QString::fromLatin1(expectedClass.name()), callStackSymbols()));
    return QVariant();
}

// Numbers are not turned into text: 5 is reported and gives no value, while an empty string
// passes.
QVariant VTCoreDataManager::safeAssignFromString(const QVariant &value)
{
    if (isNullObject(value))
        return QVariant();
    if (isString(value))
        return value;
    if (!value.isValid())
        return QVariant();
    // Both texts go into a single arg() call, so a "%2" inside the described value is not taken
    // for a place marker.
    report(QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE FROM %1, NSString expected: %2")
               .arg(describe(value), callStackSymbols()));
    return QVariant();
}

// The result holds a float even if a double or a text came in. Text without a number gives 0 with
// no report, since only the kind of value is checked.
QVariant VTCoreDataManager::safeAssignFromFloat(const QVariant &value)
{
    if (isNullObject(value))
        return QVariant();
    if (isNumber(value) || isString(value))
        return QVariant(floatValue(value));
    if (!value.isValid())
        return QVariant();
    report(QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, NSNumber float: %1")
               .arg(callStackSymbols()));
    return QVariant();
}

// The result always holds an int when there is one: true gives 1, "12 px" gives 12, and a value
// beyond the range gives the nearest limit.
QVariant VTCoreDataManager::safeAssignFromInt(const QVariant &value)
{
    if (isNullObject(value))
        return QVariant();
    if (isNumber(value) || isString(value))
        return QVariant(intValue(value));
    if (!value.isValid())
        return QVariant();
    report(QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, expecting int: %1")
               .arg(callStackSymbols()));
    return QVariant();
}

QString VTCoreDataManager::sanitizedString(const QString &string)
{
    QString sanitized = string;
    // One character replaces one, so the length stays the same; single quotes already there can't
    // be told apart afterwards.
    sanitized.replace(u'"', u'\'');
    return sanitized;
}
