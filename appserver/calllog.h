#pragma once

#include "appserver/requesthandler.h"

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace appserver {

// One line per call: the time, the client's address, the account, the
// request and its provider or method, the outcome and the duration; never a
// password, token, statement or value. Lines are written whole from any
// thread.
class CallLog final
{
public:
    // `sink` receives each line without its end of line; none: no log.
    explicit CallLog(std::function<void(const QString &line)> sink);

    void write(const QString &remote, const CallRecord &record,
               std::chrono::steady_clock::duration took);

private:
    std::function<void(const QString &line)> m_sink;
    std::mutex m_mutex;
};

} // namespace appserver
