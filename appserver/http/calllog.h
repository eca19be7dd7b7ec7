#pragma once

#include "platform/core/export.h"

#include "appserver/log/logqueue.h"
#include "appserver/service/requesthandler.h"

#include <QString>

#include <chrono>
#include <memory>

namespace appserver {

// One line per call: the time, the client's address, the account, the
// request and its provider or method, the outcome and the duration; never a
// password, token, statement or value. From any thread: the line is made and
// written by the queue's writer, off the request's way.
class VANDRA_EXPORT CallLog final
{
public:
    // No queue: no log.
    explicit CallLog(std::shared_ptr<LogQueue> queue);

    void write(const QString &remote, const CallRecord &record,
               std::chrono::steady_clock::duration took);

private:
    std::shared_ptr<LogQueue> m_queue;
};

} // namespace appserver
