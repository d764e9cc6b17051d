// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foundation/BoundedQueue.h"
#include "platform/foundation/NamedThread.h"

#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

using platform::BoundedQueue;
using platform::PushOutcome;
using platform::QueueOverflow;

// Qt needs the enum registered as a metatype before a test data column can hold it and QFETCH can
// read it back.
Q_DECLARE_METATYPE(QueueOverflow)

namespace {

// Closes the queue before reading, because pop then hands out what is left and ends with an empty
// optional; on an open queue the last pop would wait for another item. The queue stays closed
// afterwards, so later pushes are refused.
std::vector<int> drain(BoundedQueue<int> &queue)
{
    queue.close();
    std::vector<int> taken;
    // The loop tests the optional and not the number in it, so a queued 0 would not end it early.
    while (const auto item = queue.pop())
        taken.push_back(*item);
    return taken;
}

} // namespace

// Each queue test builds its own queue, so closing it or adding to its drop counts never reaches
// another test. The tests that need a second thread join it before reading the results it left
// behind.
class TestBoundedQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullLane_followsItsPolicy_andCountsTheDrop_data();
    void fullLane_followsItsPolicy_andCountsTheDrop();
    void waitLane_blocksTheProducerUntilTheConsumerTakes();
    void close_wakesAWaitingProducer_andTheConsumerTakesWhatWasQueued();
    void lanes_shareOneOrder_butEachHasItsOwnBound();
    void pushUnlessQueued_coalescesAnItemStillWaiting();
    void clear_thenReopen_takesItemsAgain();
    void namedThread_carriesItsNameCutToFifteen();
};

void TestBoundedQueue::fullLane_followsItsPolicy_andCountsTheDrop_data()
{
    QTest::addColumn<QueueOverflow>("overflow");
    // Held as int because only the overflow enum is registered as a metatype here.
    QTest::addColumn<int>("lastOutcome");
    QTest::addColumn<std::vector<int>>("kept");
    QTest::newRow("drop newest: the first ones stay")
        << QueueOverflow::DropNewest << int(PushOutcome::Dropped) << std::vector<int> {1, 2, 3};
    QTest::newRow("drop oldest: the newest win")
        << QueueOverflow::DropOldest << int(PushOutcome::Displaced) << std::vector<int> {3, 4, 5};
}

// Five pushes meet a bound of 3. With DropNewest, 4 and 5 are turned away and 1, 2, 3 remain; with
// DropOldest, 4 pushes out 1 and 5 pushes out 2, leaving 3, 4, 5. Either way two items are lost,
// so the drop count is 2 and the size stays 3.
void TestBoundedQueue::fullLane_followsItsPolicy_andCountsTheDrop()
{
    QFETCH(QueueOverflow, overflow);
    QFETCH(int, lastOutcome);
    QFETCH(std::vector<int>, kept);
    BoundedQueue<int> queue(3, overflow);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(queue.push(i), PushOutcome::Queued);
    QCOMPARE(int(queue.push(4)), lastOutcome);
    QCOMPARE(int(queue.push(5)), lastOutcome);
    QCOMPARE(queue.dropped(), 2);
    QCOMPARE(queue.size(), 3);
    QCOMPARE(drain(queue), kept);
    // Closed is expected here only because drain closed the queue.
    QCOMPARE(queue.push(6), PushOutcome::Closed);
}

void TestBoundedQueue::waitLane_blocksTheProducerUntilTheConsumerTakes()
{
    // With 50 items and a bound of 2, the producer cannot finish before the consumer has taken at
    // least 48.
    BoundedQueue<int> queue(2, QueueOverflow::Wait);
    std::atomic<int> notQueued {0};
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i) {
            if (queue.push(i) != PushOutcome::Queued)
                ++notQueued;
        }
    });
    std::vector<int> taken;
    while (taken.size() < 50) {
        QVERIFY(queue.size() <= 2);
        // The queue is still open, so an empty moment makes pop wait for the producer and the
        // optional holds a value.
        taken.push_back(*queue.pop());
    }
    producer.join();
    QCOMPARE(notQueued.load(), 0);
    QCOMPARE(queue.dropped(), 0);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[std::size_t(i)] = i;
    QCOMPARE(taken, expected);
    // A producer that holds a lock of its own never waits in tryPush.
    QCOMPARE(queue.tryPush(1), PushOutcome::Queued);
    QCOMPARE(queue.tryPush(2), PushOutcome::Queued);
    // The two items before it fill the bound of 2, so the third is dropped and counted even though
    // the policy is Wait.
    QCOMPARE(queue.tryPush(3), PushOutcome::Dropped);
    QCOMPARE(queue.dropped(), 1);
}

// The single place is taken, so the producer can only get past waitForRoom through close. It makes
// no difference whether close comes before or after the producer starts to wait: both orders give
// false and then Closed.
void TestBoundedQueue::close_wakesAWaitingProducer_andTheConsumerTakesWhatWasQueued()
{
    BoundedQueue<int> queue(1, QueueOverflow::Wait);
    QCOMPARE(queue.push(1), PushOutcome::Queued);
    // Both start values are ones the checks reject, so a producer that never stored its results
    // would fail the test.
    std::atomic<int> outcome {-1};
    std::atomic<bool> roomed {true};
    std::thread producer([&] {
        roomed = queue.waitForRoom();
        outcome = int(queue.push(2));
    });
    queue.close();
    producer.join();
    QVERIFY(!roomed);
    QCOMPARE(outcome.load(), int(PushOutcome::Closed));
    // Closing keeps the item queued earlier; only once it is taken does pop report the end.
    QCOMPARE(queue.pop(), std::optional<int>(1));
    QCOMPARE(queue.pop(), std::nullopt);
}

void TestBoundedQueue::lanes_shareOneOrder_butEachHasItsOwnBound()
{
    // Each entry is a lane's bound and policy, and its position is the lane number given to push
    // and dropped.
    BoundedQueue<int> queue({{2, QueueOverflow::DropNewest},
                             {1, QueueOverflow::DropOldest},
                             {BoundedQueue<int>::kUnbounded, QueueOverflow::DropNewest}});
    QCOMPARE(queue.push(10, 0), PushOutcome::Queued);
    QCOMPARE(queue.push(20, 1), PushOutcome::Queued);
    QCOMPARE(queue.push(11, 0), PushOutcome::Queued);
    QCOMPARE(queue.push(12, 0), PushOutcome::Dropped);
    // Lane 1 holds one item, so 21 displaces 20 and joins the end of the common order. That gives
    // 10, 11, 21, where reusing the place of 20 would give 10, 21, 11.
    QCOMPARE(queue.push(21, 1), PushOutcome::Displaced);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(queue.push(30, 2), PushOutcome::Queued);
    QCOMPARE(queue.dropped(0), 1);
    QCOMPARE(queue.dropped(1), 1);
    QCOMPARE(queue.dropped(2), 0);
    const std::vector<int> taken = drain(queue);
    QCOMPARE(std::vector<int>(taken.begin(), taken.begin() + 3), (std::vector<int> {10, 11, 21}));
    // Two items from lane 0, one from lane 1 and 100 from lane 2.
    QCOMPARE(taken.size(), std::size_t(103));
}

void TestBoundedQueue::pushUnlessQueued_coalescesAnItemStillWaiting()
{
    BoundedQueue<int> queue(4, QueueOverflow::DropNewest);
    QCOMPARE(queue.pushUnlessQueued(7), PushOutcome::Queued);
    QCOMPARE(queue.pushUnlessQueued(7), PushOutcome::AlreadyQueued);
    QCOMPARE(queue.pushUnlessQueued(8), PushOutcome::Queued);
    QCOMPARE(queue.pop(), std::optional<int>(7));
    // The pop took 7 out, so it no longer counts as waiting and goes in again behind 8.
    QCOMPARE(queue.pushUnlessQueued(7), PushOutcome::Queued); // taken already: asked again
    QCOMPARE(queue.dropped(), 0);
    QCOMPARE(drain(queue), (std::vector<int> {8, 7}));
}

void TestBoundedQueue::clear_thenReopen_takesItemsAgain()
{
    BoundedQueue<int> queue(2, QueueOverflow::Wait);
    queue.push(1);
    queue.push(2);
    queue.close();
    // Clearing works on a closed queue and returns how many items it removed; these do not count
    // as dropped.
    QCOMPARE(queue.clear(), 2);
    QCOMPARE(queue.pop(), std::nullopt);
    QCOMPARE(queue.dropped(), 0);
    queue.reopen();
    QCOMPARE(queue.push(3), PushOutcome::Queued);
    QCOMPARE(queue.pop(), std::optional<int>(3));
}

// Linux keeps thread names in 16 bytes including the terminator, and setting a longer one fails
// instead of being shortened, so the cut has to happen before the name is set. The buffer of 32
// leaves room to see a name that was not cut.
void TestBoundedQueue::namedThread_carriesItsNameCutToFifteen()
{
    std::string seen;
    std::thread thread = platform::startNamedThread("a name past fifteen", [&seen] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
    });
    thread.join();
    QCOMPARE(QString::fromStdString(seen), QStringLiteral("a name past fif"));
}

QTEST_GUILESS_MAIN(TestBoundedQueue)
#include "tst_boundedqueue.moc"
