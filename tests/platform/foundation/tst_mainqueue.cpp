// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NamedThread.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>

// Checks that blocks handed to the main queue run on the main thread, in a later turn of its event
// loop. The test body itself occupies that thread, so posted blocks run only while a QTRY macro
// processes events. What is checked before such a macro shows the state before any turn, and what
// follows it shows the result.
class TestMainQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void block_runsOnALaterTurnOfTheMainThread_fromAnyThread();
    void contextGoneByItsTurn_dropsTheBlock();
    void andWait_returnsOnceTheMainThreadRanIt();
};

void TestMainQueue::block_runsOnALaterTurnOfTheMainThread_fromAnyThread()
{
    std::atomic<int> onMain {0};
    bool ranAtOnce = true;
    // A block adds 1 on the main thread and 100 elsewhere, so the total of 2 proves both the count
    // and the thread; one stray block would give 101.
    platform::runOnMainQueue([&] { onMain += platform::isMainThread() ? 1 : 100; });
    ranAtOnce = onMain.load() != 0;
    std::thread worker = platform::startNamedThread("test worker", [&] {
        platform::runOnMainQueue([&] { onMain += platform::isMainThread() ? 1 : 100; });
    });
    // Joining before events are processed works only because posting does not wait for the block
    // to run.
    worker.join();
    QVERIFY(!ranAtOnce);
    QTRY_COMPARE(onMain.load(), 2);
}

void TestMainQueue::contextGoneByItsTurn_dropsTheBlock()
{
    auto context = std::make_unique<QObject>();
    bool ranForGone = false;
    bool ranForAlive = false;
    platform::runOnMainQueue(context.get(), [&] { ranForGone = true; });
    context.reset();
    QObject alive;
    // Posted after the first block, so its run shows that the event loop has turned since the
    // context was destroyed.
    platform::runOnMainQueue(&alive, [&] { ranForAlive = true; });
    QTRY_VERIFY(ranForAlive);
    QVERIFY(!ranForGone);
}

void TestMainQueue::andWait_returnsOnceTheMainThreadRanIt()
{
    std::atomic<bool> ranOnMain {false};
    std::atomic<bool> returned {false};
    std::thread worker = platform::startNamedThread("test worker", [&] {
        platform::runOnMainQueueAndWait([&] { ranOnMain = platform::isMainThread(); });
        returned = true;
    });
    // Events must be processed before the join: the worker is waiting for the main thread, and
    // joining first would leave each waiting for the other.
    QTRY_VERIFY(returned.load());
    worker.join();
    QVERIFY(ranOnMain.load());
    bool direct = false;
    platform::runOnMainQueueAndWait([&] { direct = true; }); // on the main thread: at once
    QVERIFY(direct);
}

QTEST_GUILESS_MAIN(TestMainQueue)
#include "tst_mainqueue.moc"
