/*
 * Runs jobs on a fixed set of threads that share one queue. submit() queues a job and returns,
 * while run() builds on it to block until the job is done, which lets handle() and healthy() hand
 * back results. One mutex guards the queue and the stop flag.
 */
#include "appserver/http/workerpool.h"

#include "appserver/service/statementgate.h"

#include <future>

namespace appserver {

WorkerPool::WorkerPool(const ServerSettings &settings, int workers)
    : m_lost(std::make_shared<std::atomic<quint64>>(0)),
      m_statements(std::make_shared<StatementGate>(settings.statementsPerAccount))
{
    for (int i = 0; i < std::max(1, workers); ++i)
        m_threads.emplace_back([this, settings] { work(settings); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so a worker about to sleep cannot miss the notification.
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void WorkerPool::work(ServerSettings settings)
{
    RequestHandler handler(std::move(settings), m_lost, m_statements);
    try {
        handler.open();
    } catch (...) {
        // The first request opens it again and reports why it cannot.
    }
    for (;;) {
        std::function<void(RequestHandler &)> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Empty here means stopping, so jobs still queued are run before the thread ends.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Run without the lock, so other threads can queue and take jobs. An exception leaving the
        // job would end the process.
        job(handler);
    }
}

bool WorkerPool::submit(std::function<void(RequestHandler &)> job, qsizetype maxWaiting)
{
    {
        std::lock_guard lock(m_mutex);
        // Counts waiting jobs, not running ones; a limit of 0 refuses every job.
        if (maxWaiting >= 0 && qsizetype(m_jobs.size()) >= maxWaiting)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::run(const std::function<void(RequestHandler &)> &job)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The captured references hold because the caller stays blocked. Called from the pool's only
    // worker, this would wait forever.
    submit([&job, &done](RequestHandler &handler) {
        job(handler);
        done.set_value();
    });
    finished.wait();
}

QJsonObject WorkerPool::handle(const QJsonObject &request, CallRecord *record)
{
    QJsonObject answer;
    run([&](RequestHandler &handler) { answer = handler.handle(request, record); });
    return answer;
}

bool WorkerPool::healthy(QString *why)
{
    bool ok = false;
    run([&](RequestHandler &handler) { ok = handler.healthy(why); });
    return ok;
}

} // namespace appserver
