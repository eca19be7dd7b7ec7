#pragma once

#include "platform/core/export.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace appserver {

// Lines of a log written by a thread of its own, so that a request never
// waits for the log's file or pipe, nor for the formatting of its line:
// callers queue a line (or what makes it) and go on. Lines reach the sink
// whole and in the order they were queued, as soon as the writer gets to
// them; flush() waits for those queued before it, and so does the
// destructor. When the sink falls far behind, callers wait rather than the
// queue growing without end.
class VANDRA_EXPORT LogQueue final
{
public:
    using Sink = std::function<void(const QString &line)>;

    explicit LogQueue(Sink sink);
    ~LogQueue();
    LogQueue(const LogQueue &) = delete;
    LogQueue &operator=(const LogQueue &) = delete;

    // `line` is called on the writer thread; what it needs is captured by
    // value, the time of the event included.
    void post(std::function<QString()> line);
    void post(const QString &line);
    // Returns once every line queued before has reached the sink (at once
    // on the writer thread itself).
    void flush();

private:
    void run();

    Sink m_sink;
    std::mutex m_mutex;
    std::condition_variable m_wake;     // the writer: something queued, or stop
    std::condition_variable m_progress; // flushers and waiting callers
    std::deque<std::function<QString()>> m_pending;
    quint64 m_queued = 0;
    quint64 m_written = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace appserver
