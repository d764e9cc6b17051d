// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAtomicInt>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

#include "util/Avenir.h"
#include "util/ButtonBlock.h"
#include "util/Dispatch.h"
#include "util/StringCrypto.h"

// Checks the utility helpers: the SHA-1 digest, the named actions stored on a button, the
// background and main queues, and the Avenir font functions. Button tests store closures with
// setAction() and then click. Queue tests hand over closures that refer to local variables, so
// they wait for the last one before returning.
class TestUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sha1_data();
    void sha1();
    void touchInside_runsOncePerClickReleasedInside();
    void otherActionNames_neverRun();
    void touchInside_storedTwice_runsLatestOnce();
    void runInBackground_isSerialInHandOverOrder();
    void runOnMainQueue_runsAfterCallerReturns();
    void runOnMainQueue_fromBackground_runsOnMainThread();
    void avenirFonts_carryWeightAndSize();
};

void TestUtil::sha1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString()
                           << QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << QStringLiteral("abc")
                         << QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    // é is the two UTF-8 bytes C3 A9.
    QTest::newRow("non-ascii") << QStringLiteral("\u00e9")
                               << QStringLiteral("bf15be717ac1b080b4f1c456692825891ff5073d");
}

// Runs once per row of sha1_data(). The leading :: is needed because this method hides the free
// function of the same name.
void TestUtil::sha1()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    const QString result = ::sha1(text);
    QCOMPARE(result, digest);
    QCOMPARE(result.size(), 40);
    // Digits must be lower case, since callers comparing digests as text would see upper case as
    // different.
    for (QChar c : result)
        QVERIFY((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
}

void TestUtil::touchInside_runsOncePerClickReleasedInside()
{
    QPushButton button(QStringLiteral("Record"));
    button.resize(80, 40);
    button.show();
    int runs = 0;
    setAction(&button, QStringLiteral("TouchInside"), [&] { ++runs; });
    // The button is 80 by 40, so (40, 20) is its centre, while (200, 200) below lies well outside.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(runs, 1);

    // Pressed inside, released outside: no touch-up-inside.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(runs, 1);
}

// Names are matched exactly, including case. Both closures are still stored, as the table size of
// 2 shows, but a click runs neither.
void TestUtil::otherActionNames_neverRun()
{
    QPushButton button;
    bool ran = false;
    setAction(&button, QStringLiteral("touchinside"), [&] { ran = true; });
    setAction(&button, QStringLiteral("TouchDown"), [&] { ran = true; });
    QVERIFY(actions(&button));
    QCOMPARE(actions(&button)->table.size(), 2);
    button.click();
    QVERIFY(!ran);
}

// Storing under a name already in use replaces the earlier closure instead of adding a second one.
void TestUtil::touchInside_storedTwice_runsLatestOnce()
{
    QPushButton button;
    QStringList ran;
    setAction(&button, QStringLiteral("TouchInside"), [&] { ran << QStringLiteral("first"); });
    setAction(&button, QStringLiteral("TouchInside"), [&] { ran << QStringLiteral("second"); });
    button.click();
    QCOMPARE(ran, QStringList {QStringLiteral("second")});
}

void TestUtil::runInBackground_isSerialInHandOverOrder()
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running {0};
    std::atomic<bool> overlapped {false};
    const auto task = [&](int n) {
        return [&, n] {
            // fetch_add returns the value before the increment, so anything but 0 means another
            // task is still between its two counter updates.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // The short sleep widens the window in which tasks running in parallel would be caught
            // overlapping.
            QThread::usleep(200);
            {
                std::lock_guard lock(mutex);
                order.push_back(n);
            }
            running.fetch_sub(1);
        };
    };
    // From the main thread and from the queue itself.
    for (int i = 0; i < 20; ++i) {
        runInBackground(task(i));
    }
    std::atomic<bool> done {false};
    runInBackground([&] {
        // A failed QVERIFY returns from this closure only; done then stays false and the wait
        // below times out.
        QVERIFY(isOnBackgroundQueue());
        // Handed over from inside a running task, 100 has to queue behind it and not run at once,
        // which would count as an overlap.
        runInBackground(task(100));
        // Being last in a serial queue, this marks that everything before it has finished, so the
        // order can be compared.
        runInBackground([&] { done = true; });
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    QVERIFY(!overlapped);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    expected.push_back(100);
    std::lock_guard lock(mutex);
    QCOMPARE(order, expected);
    QVERIFY(!isOnBackgroundQueue());
}

void TestUtil::runOnMainQueue_runsAfterCallerReturns()
{
    QStringList log;
    runOnMainQueue([&] { log << QStringLiteral("block"); });
    log << QStringLiteral("caller");
    // Still only the caller's entry, because the block was queued and not run inside the call. The
    // QTRY macro next processes events, which gives it the chance to run.
    QCOMPARE(log, QStringList {QStringLiteral("caller")});
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, 2000);
    QCOMPARE(log.last(), QStringLiteral("block"));
}

void TestUtil::runOnMainQueue_fromBackground_runsOnMainThread()
{
    std::atomic<QThread *> ranOn {nullptr};
    // The hop through the background queue shows that the target is the main thread and not
    // whichever thread makes the call.
    runInBackground([&] { runOnMainQueue([&] { ranOn = QThread::currentThread(); }); });
    QTRY_VERIFY_WITH_TIMEOUT(ranOn.load() != nullptr, 5000);
    QCOMPARE(ranOn.load(), QThread::currentThread());
}

void TestUtil::avenirFonts_carryWeightAndSize()
{
    const QFont medium = avenirMediumWithSize(17);
    // The size is in pixels, not points.
    QCOMPARE(medium.pixelSize(), 17);
    QCOMPARE(medium.weight(), QFont::Medium);
    QVERIFY(medium.families().contains(QStringLiteral("Lato")));
    // Heavy maps to Qt's ExtraBold, one step below the Black that the "Avenir-Black" name gives.
    QCOMPARE(avenirHeavyWithSize(18).weight(), QFont::ExtraBold);
    QCOMPARE(fontWithName(QStringLiteral("Avenir-Black"), 20).weight(), QFont::Black);
}

// The buttons need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestUtil)
#include "tst_util.moc"
