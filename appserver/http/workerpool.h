#pragma once

#include "platform/core/export.h"

#include "appserver/service/requesthandler.h"

#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

class StatementGate;

// A fixed number of worker threads, each with its own RequestHandler and so
// its own database connection, taking requests from one queue in arrival
// order. Callers block until their request is answered. The workers share
// one lost-connections counter, so that when the database server restarts
// only the request under way fails and every worker reconnects.
class VANDRA_EXPORT WorkerPool final
{
public:
    WorkerPool(const ServerSettings &settings, int workers);
    // Answers what is queued, then stops the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    QJsonObject handle(const QJsonObject &request, CallRecord *record);
    // Queues `job` for the next free worker and returns at once. With
    // `maxWaiting` >= 0 the job is not queued (false) when that many wait
    // already.
    bool submit(std::function<void(RequestHandler &)> job, qsizetype maxWaiting = -1);
    // Whether the database answers (through one worker).
    bool healthy(QString *why);

    int size() const { return int(m_threads.size()); }
    // The places for statements its workers share.
    StatementGate &statements() { return *m_statements; }

private:
    void run(const std::function<void(RequestHandler &)> &job);
    void work(ServerSettings settings);

    std::shared_ptr<std::atomic<quint64>> m_lost;
    std::shared_ptr<StatementGate> m_statements;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(RequestHandler &)>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace appserver
