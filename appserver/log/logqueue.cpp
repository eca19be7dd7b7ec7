#include "appserver/log/logqueue.h"

#include <vector>

#include <pthread.h>
#include <signal.h>

namespace appserver {

namespace {

// Lines waiting beyond this many make callers wait for the writer.
constexpr size_t kMaxPending = 16384;

} // namespace

LogQueue::LogQueue(Sink sink) : m_sink(std::move(sink))
{
    // The writer takes no signal: they belong to whoever waits for them
    // (the server's signal thread), whenever the log started.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m_thread = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

LogQueue::~LogQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LogQueue::post(std::function<QString()> line)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_pending.size() >= kMaxPending && std::this_thread::get_id() != m_thread.get_id())
            m_progress.wait(lock, [this] { return m_pending.size() < kMaxPending || m_stop; });
        m_pending.push_back(std::move(line));
        ++m_queued;
    }
    m_wake.notify_one();
}

void LogQueue::post(const QString &line)
{
    post([line] { return line; });
}

void LogQueue::flush()
{
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_mutex);
    const quint64 target = m_queued;
    m_progress.wait(lock, [this, target] { return m_written >= target; });
}

void LogQueue::run()
{
    std::vector<std::function<QString()>> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
            if (m_pending.empty())
                return; // stopped, and everything written
            batch.assign(std::make_move_iterator(m_pending.begin()),
                         std::make_move_iterator(m_pending.end()));
            m_pending.clear();
        }
        m_progress.notify_all();
        for (std::function<QString()> &line : batch) {
            try {
                if (m_sink)
                    m_sink(line());
            } catch (...) {
                // A line that could not be made or written is lost alone.
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_written += batch.size();
        }
        batch.clear();
        m_progress.notify_all();
    }
}

} // namespace appserver
