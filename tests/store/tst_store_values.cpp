// SPDX-License-Identifier: GPL-3.0-or-later
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <mutex>

#include "store/VTCoreDataManager.h"

namespace {

// Every message written while a check runs.
std::mutex g_mutex;
// Filled by collect and read through Messages. It is global because a Qt message handler is a
// plain function pointer and cannot carry an object with it.
QStringList g_messages;

// Stores only the text and drops the type and context. Nothing is passed on to the previous
// handler, so captured messages do not reach the test log. The lock is needed because Qt calls the
// handler on whichever thread writes the message.
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard lock(g_mutex);
    g_messages.append(message);
}

// Captures messages for as long as the object lives. Create it just before the calls under test,
// since construction empties the shared list.
class Messages
{
public:
    Messages()
    {
        g_messages.clear();
        m_previous = qInstallMessageHandler(collect);
    }
    // Runs on early exits too: a failing QCOMPARE or QVERIFY returns from the test function, and
    // the previous handler must be back before the next row starts.
    ~Messages() { qInstallMessageHandler(m_previous); }
    // Returns a copy and leaves the list as it is, so a second call also includes the messages
    // seen by the first.
    QStringList taken() const
    {
        std::lock_guard lock(g_mutex);
        return g_messages;
    }

private:
    QtMessageHandler m_previous;
};

// An invalid QVariant, holding no type at all. kNull differs in being valid: it holds a nullptr,
// so isValid() is true for it.
const QVariant kNil;
const QVariant kNull = QVariant::fromValue(nullptr);

enum class Check { String, Float, Int };

QVariant run(Check check, const QVariant &value)
{
    switch (check) {
    case Check::String:
        return VTCoreDataManager::safeAssignFromString(value);
    case Check::Float:
        return VTCoreDataManager::safeAssignFromFloat(value);
    case Check::Int:
        return VTCoreDataManager::safeAssignFromInt(value);
    }
    // Reached only if check holds none of the enumerators.
    return QVariant();
}

} // namespace

// Lets Check be used as a test data column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Check)

class TestStoreValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the two by name: the _data slot fills the table, then typeChecks runs once for
    // each row.
    void typeChecks_data();
    void typeChecks();
    void safeAssignTo_acceptsSubclassesOfTheClass();
    void sanitizedString_data();
    void sanitizedString();
};

void TestStoreValues::typeChecks_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected"); // invalid: no value
    QTest::addColumn<QString>("message"); // the start of the one message, or empty: none

    const QVariant array = QVariantList {1, 2};
    QTest::newRow("string: text") << Check::String << QVariant(QStringLiteral("a\"b"))
                                  << QVariant(QStringLiteral("a\"b")) << QString();
    // A number is rejected here, not turned into "42". The rejected value is quoted in this
    // message, unlike in the float and int ones.
    QTest::newRow("string: number")
        << Check::String << QVariant(42) << QVariant()
        << QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE FROM 42, NSString expected: (");
    QTest::newRow("string: null") << Check::String << kNull << QVariant() << QString();
    QTest::newRow("string: nil") << Check::String << kNil << QVariant() << QString();

    // The leading space is skipped and reading stops at the first character that cannot belong to
    // the number, so " 2.5kg" gives 2.5.
    QTest::newRow("float: text") << Check::Float << QVariant(QStringLiteral(" 2.5kg"))
                                 << QVariant(2.5f) << QString();
    // Text without a leading number still counts as accepted: the result is a valid 0.0 and no
    // message is written.
    QTest::newRow("float: not a number text")
        << Check::Float << QVariant(QStringLiteral("abc")) << QVariant(0.0f) << QString();
    QTest::newRow("float: int") << Check::Float << QVariant(3) << QVariant(3.0f) << QString();
    QTest::newRow("float: array")
        << Check::Float << array << QVariant()
        << QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, NSNumber float: (");
    QTest::newRow("float: null") << Check::Float << kNull << QVariant() << QString();
    QTest::newRow("float: nil") << Check::Float << kNil << QVariant() << QString();

    QTest::newRow("int: text") << Check::Int << QVariant(QStringLiteral("-17 apples"))
                               << QVariant(-17) << QString();
    QTest::newRow("int: fraction text")
        << Check::Int << QVariant(QStringLiteral("3.9")) << QVariant(3) << QString();
    // The fraction is cut off, not rounded: 7.8 gives 7, not 8.
    QTest::newRow("int: double") << Check::Int << QVariant(7.8) << QVariant(7) << QString();
    // 1e300 does not fit an int, and a plain cast would be undefined behaviour, so the result is
    // pinned to INT_MAX.
    QTest::newRow("int: huge double saturates")
        << Check::Int << QVariant(1e300) << QVariant(INT_MAX) << QString();
    QTest::newRow("int: array")
        << Check::Int << array << QVariant()
        << QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, expecting int: (");
    QTest::newRow("int: null") << Check::Int << kNull << QVariant() << QString();
    QTest::newRow("int: nil") << Check::Int << kNil << QVariant() << QString();
}

void TestStoreValues::typeChecks()
{
    QFETCH(Check, check);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QFETCH(QString, message);

    Messages messages;
    const QVariant result = run(check, value);
    const QStringList written = messages.taken();

    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid()) {
        // QVariant compares numbers across types, so an int 3 would equal the expected float 3.0
        // without this check.
        QCOMPARE(result.metaType(), expected.metaType());
        QCOMPARE(result, expected);
    }
    if (message.isEmpty()) {
        QCOMPARE(written, QStringList());
    } else {
        QCOMPARE(written.size(), 1);
        QVERIFY2(written.front().startsWith(message), qPrintable(written.front()));
        QVERIFY(written.front().endsWith(u')'));
        // At least three line breaks are required, so a message with only the headline fails.
        QVERIFY(written.front().count(u'\n') > 2); // the call stack, a line a frame
    }
}

void TestStoreValues::safeAssignTo_acceptsSubclassesOfTheClass()
{
    QTimer timer;
    const QVariant asTimer = QVariant::fromValue(&timer);
    Messages messages;
    // The variant's own type is QTimer*, yet asking for QObject* accepts it and returns it
    // unchanged.
    QCOMPARE(VTCoreDataManager::safeAssignTo(QMetaType::fromType<QObject *>(), asTimer), asTimer);
    QCOMPARE(VTCoreDataManager::safeAssignTo(QMetaType::fromType<QTimer *>(), asTimer), asTimer);
    QCOMPARE(VTCoreDataManager::safeAssignTo(QMetaType::fromType<QString>(),
                                             QVariant(QStringLiteral("x"))),
             QVariant(QStringLiteral("x")));
    QVERIFY(!VTCoreDataManager::safeAssignTo(QMetaType::fromType<QString>(), kNull).isValid());
    QVERIFY(!VTCoreDataManager::safeAssignTo(QMetaType::fromType<QString>(), kNil).isValid());
    // Null and nil are refused silently. An empty list here also means that the two messages
    // counted below come from the two calls that follow.
    QVERIFY(messages.taken().isEmpty());

    QThread thread; // a QObject, but not a timer
    QVERIFY(!VTCoreDataManager::safeAssignTo(QMetaType::fromType<QTimer *>(),
                                             QVariant::fromValue(&thread))
                 .isValid());
    // QVariant could convert 1.5 to a string, but the type has to match already.
    QVERIFY(
        !VTCoreDataManager::safeAssignTo(QMetaType::fromType<QString>(), QVariant(1.5)).isValid());
    const QStringList written = messages.taken();
    // One message per rejected call, in call order: front() belongs to the thread, back() to the
    // 1.5.
    QCOMPARE(written.size(), 2);
    QVERIFY2(written.front().startsWith(
                 QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, QTimer* expected: (")),
             qPrintable(written.front()));
    QVERIFY2(written.back().startsWith(
                 QStringLiteral("ERROR: INCORRECT ASSIGNMENT TO DATA TYPE, QString expected: (")),
             qPrintable(written.back()));
}

void TestStoreValues::sanitizedString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two quotes") << QStringLiteral("say \"cheers\" now")
                                << QStringLiteral("say 'cheers' now");
    // Only the straight double quote is replaced; the apostrophe and the curly quotes stay.
    QTest::newRow("no quotes") << QStringLiteral("it's \u201cfine\u201d")
                               << QStringLiteral("it's \u201cfine\u201d");
    QTest::newRow("empty") << QString() << QString();
}

void TestStoreValues::sanitizedString()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString result = VTCoreDataManager::sanitizedString(text);
    QCOMPARE(result, expected);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoreValues)
#include "tst_store_values.moc"
