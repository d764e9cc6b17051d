// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foundation/SerialQueue.h"

#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>

using namespace std::chrono_literals;

namespace {

// A gate a block waits at until the test opens it.
struct Gate
{
    // Guards both flags, which are set by different threads.
    std::mutex mutex;
    // Signals both the arrival and the opening, so each waiter checks its own flag and ignores the
    // other's wakeup.
    std::condition_variable opened;
    // Never set back, so a release that comes before the block arrives still lets it through.
    bool open = false;
    bool reached = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        reached = true;
        opened.notify_all();
        opened.wait(lock, [this] { return open; });
    }
    void waitUntilReached()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return reached; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

} // namespace

// A gate holds the queue's thread inside a block where a test needs to know what is running and
// what is still queued. Plain variables written by blocks are read only after postAndWait, a
// successful close or the destructor, when the writing blocks have finished.
class TestSerialQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blocksRunInOrder_andTheDestructorRunsWhatIsQueued();
    void close_runsWhatWasTaken_thenRefusesNewBlocks();
    void close_givesUpAfterItsBound_onABlockThatDoesNotEnd();
    void clear_dropsWhatWasNotBegun_andLetsTheRunningBlockEnd();
    void thread_carriesTheQueuesName();
};

void TestSerialQueue::blocksRunInOrder_andTheDestructorRunsWhatIsQueued()
{
    // Declared before the queue, as is the gate, so both outlive the blocks that the queue's
    // destructor still runs.
    std::vector<int> ran;
    Gate gate;
    {
        platform::SerialQueue queue("test");
        queue.post([&] { gate.wait(); });
        for (int i = 0; i < 5; ++i)
            queue.post([&ran, i] { ran.push_back(i); });
        bool current = false;
        gate.release();
        // Waits behind the five blocks already posted, so 0 to 4 have run by the time it returns.
        queue.postAndWait([&] { current = queue.isCurrent(); });
        QVERIFY(current);
        QVERIFY(!queue.isCurrent());
        // Nothing waits for these three; they appear in the result only because leaving the scope
        // runs them.
        for (int i = 5; i < 8; ++i)
            queue.post([&ran, i] { ran.push_back(i); });
    }
    QCOMPARE(ran, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7}));
}

void TestSerialQueue::close_runsWhatWasTaken_thenRefusesNewBlocks()
{
    platform::SerialQueue queue;
    Gate gate;
    std::vector<int> ran;
    queue.post([&] { gate.wait(); });
    queue.post([&] { ran.push_back(1); });
    gate.waitUntilReached();
    gate.release();
    // True means the queue finished within the bound, so the vector can be read without a lock.
    QVERIFY(queue.close(10s));
    QCOMPARE(ran, std::vector<int> {1});
    QVERIFY(!queue.post([&] { ran.push_back(2); }));
    queue.postAndWait([&] { ran.push_back(3); }); // returns: refused, not waited for
    QCOMPARE(ran, std::vector<int> {1});
}

void TestSerialQueue::close_givesUpAfterItsBound_onABlockThatDoesNotEnd()
{
    // Lives to the end of the process, as the application's background queue does.
    static auto *queue = new platform::SerialQueue;
    // Shared with the block, which may still be leaving the gate after this function has returned.
    auto gate = std::make_shared<Gate>();
    queue->post([gate] { gate->wait(); });
    // Makes sure the block is already running, so that close has something it cannot finish in 50
    // ms.
    gate->waitUntilReached();
    QVERIFY(!queue->close(50ms));
    QVERIFY(!queue->post([] {}));
    gate->release(); // the block ends, and with it the thread
}

void TestSerialQueue::clear_dropsWhatWasNotBegun_andLetsTheRunningBlockEnd()
{
    platform::SerialQueue queue("clearing");
    Gate gate;
    std::vector<int> ran;
    queue.post([&] {
        gate.wait();
        ran.push_back(0);
    });
    for (int i = 1; i < 4; ++i)
        queue.post([&ran, i] { ran.push_back(i); });
    // Without this the first block might still be queued, and clear would count 4 instead of 3.
    gate.waitUntilReached();
    QCOMPARE(queue.clear(), 3);
    gate.release();
    QVERIFY(queue.close(10s));
    QCOMPARE(ran, std::vector<int> {0});
}

void TestSerialQueue::thread_carriesTheQueuesName()
{
    // Eleven characters, within the 15 that Linux allows, so the name comes back whole.
    platform::SerialQueue queue("named queue");
    std::string name;
    queue.postAndWait([&name] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
    });
    QCOMPARE(QString::fromStdString(name), QStringLiteral("named queue"));
}

QTEST_GUILESS_MAIN(TestSerialQueue)
#include "tst_serialqueue.moc"
