/*
 * Checks LogQueue from the outside: tests post lines, or callables that build them, and a
 * recording sink keeps what comes out. The sink and the test thread share Received under its
 * mutex, and closing its gate stalls the sink so that a backlog can form. Tests call flush() or
 * let the queue go out of scope before they check the final result.
 */
#include "appserver/log/logqueue.h"

#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

using appserver::LogQueue;

namespace {

// What a sink received, guarded; `hold` keeps the writer waiting inside the
// sink until released.
struct Received
{
    std::mutex mutex;
    std::condition_variable changed;
    QStringList lines;
    bool held = false;
    bool signalsBlocked = true;
    std::thread::id writer;

    // The returned callable captures this, so the Received must outlive the queue; the tests
    // declare it first.
    LogQueue::Sink sink()
    {
        return [this](const QString &line) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so taken() and hold() still work while the sink is
            // stalled.
            changed.wait(lock, [this] { return !held; });
            sigset_t mask;
            // With a null set the call changes nothing and only reads the calling thread's mask.
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            // Sticky: one line delivered with either signal unblocked leaves this false for good.
            signalsBlocked = signalsBlocked && sigismember(&mask, SIGTERM) == 1 &&
                             sigismember(&mask, SIGHUP) == 1;
            writer = std::this_thread::get_id();
            lines.append(line);
        };
    }
    void hold(bool on)
    {
        {
            // Changing the flag under the mutex keeps a sink that is about to sleep from missing
            // the wake-up.
            const std::lock_guard lock(mutex);
            held = on;
        }
        changed.notify_all();
    }
    QStringList taken()
    {
        const std::lock_guard lock(mutex);
        return lines;
    }
};

} // namespace

class TestLogQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesOfManyThreadsArriveWholeAndInOrder();
    void callersDoNotWaitForTheSink();
    void linesAreMadeByTheWriterWhichTakesNoSignal();
    void closingWritesWhatIsQueued();
};

void TestLogQueue::linesOfManyThreadsArriveWholeAndInOrder()
{
    Received received;
    LogQueue queue(received.sink());
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < kLines; ++i)
                queue.post(QStringLiteral("hilo %1 línea %2").arg(t).arg(i));
        });
    }
    for (std::thread &t : threads)
        t.join();
    queue.flush();
    const QStringList lines = received.taken();
    QCOMPARE(lines.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (const QString &line : lines) {
        const QStringList words = line.split(u' ');
        QCOMPARE(words.size(), 4);
        const int t = words[1].toInt();
        // Order is checked per thread, since threads may interleave: "hilo 3 línea 2" passes only
        // if next[3] is 2, then makes it 3.
        QCOMPARE(words[3].toInt(), next[size_t(t)]++);
    }
}

// A sink that is stuck holds up nobody who logs; flush() waits for it.
void TestLogQueue::callersDoNotWaitForTheSink()
{
    Received received;
    LogQueue queue(received.sink());
    received.hold(true);
    for (int i = 0; i < 100; ++i)
        queue.post(QStringLiteral("línea %1").arg(i));
    QVERIFY(received.taken().size() <= 1);
    // Must precede flush(), which would otherwise wait on a sink that never returns.
    received.hold(false);
    queue.flush();
    QCOMPARE(received.taken().size(), 100);
    QCOMPARE(received.taken().last(), QStringLiteral("línea 99"));
}

void TestLogQueue::linesAreMadeByTheWriterWhichTakesNoSignal()
{
    Received received;
    std::thread::id madeOn;
    {
        LogQueue queue(received.sink());
        queue.post([&madeOn] {
            madeOn = std::this_thread::get_id();
            return QStringLiteral("hecha por el escritor");
        });
        queue.flush();
    }
    QCOMPARE(received.taken(), QStringList{QStringLiteral("hecha por el escritor")});
    QVERIFY(madeOn != std::this_thread::get_id());
    QVERIFY(madeOn == received.writer);
    // Signals are left to the thread that waits for them.
    QVERIFY(received.signalsBlocked);
}

void TestLogQueue::closingWritesWhatIsQueued()
{
    Received received;
    {
        // No flush() here: the end of this block alone must deliver all 50 lines before the count.
        LogQueue queue(received.sink());
        received.hold(true);
        for (int i = 0; i < 50; ++i)
            queue.post(QStringLiteral("línea %1").arg(i));
        received.hold(false);
    }
    QCOMPARE(received.taken().size(), 50);
}

// Runs the tests without an application object, so no Qt event loop is started here.
QTEST_APPLESS_MAIN(TestLogQueue)
#include "tst_logqueue.moc"
