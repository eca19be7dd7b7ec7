#pragma once

#include "platform/core/export.h"

#include "appserver/auth/signonthrottle.h"
#include "appserver/http/calllog.h"
#include "appserver/http/workerpool.h"
#include "appserver/service/serversettings.h"
#include "platform/remote/remoteerror.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace appserver {

// One HTTP answer: its status and body, JSON unless it is a fetch's binary
// rows.
struct VANDRA_EXPORT HttpAnswer
{
    unsigned status = 200;
    std::string body;
    // The connection closes after it: the request was not the protocol's.
    bool close = false;
    bool rows = false; // the body is binary rows (wire::kRowsMediaType)
};

// Where each request goes: POST /rpc to the workers (sign-ons to workers of
// their own, so that checking passwords never keeps signed-on users
// waiting), GET /health to a worker, anything else answered at once. Each
// call is written to the log.
class VANDRA_EXPORT Router final
{
public:
    struct Options
    {
        int workers = 4;
        // Sign-ons hash a password (argon2id) each: few at a time, and not
        // more waiting than this many per worker.
        int signOnWorkers = 2;
        int signOnWaitingPerWorker = 8;
        SignOnThrottle::Policy throttle;
    };

    Router(const ServerSettings &settings, const Options &options, CallLog &log);
    // Answers what is under way, then stops the workers.
    ~Router();

    // Answers one request; `reply` is called once, from any thread. With
    // `rows` (the client's Accept names the binary rows), a fetch's packet
    // is answered in binary.
    void route(std::string_view method, std::string_view target, std::string body,
               const QString &remote, std::function<void(HttpAnswer)> reply, bool rows = false);
    // /health answers 503 from now on.
    void setStopping() { m_stopping = true; }

    static HttpAnswer errorAnswer(unsigned status, platform::remote::ErrorCode code,
                                  const QString &message);

private:
    void rpc(std::string body, const QString &remote, std::function<void(HttpAnswer)> reply,
             bool rows);
    void run(QJsonObject request, const QString &remote, std::function<void(HttpAnswer)> reply,
             std::chrono::steady_clock::time_point start, bool rows);
    // The body read as a request; a body that is not one is answered here.
    bool decoded(std::string &body, QJsonObject &request, const QString &remote,
                 const std::function<void(HttpAnswer)> &reply,
                 std::chrono::steady_clock::time_point start);
    void serve(RequestHandler &handler, const QJsonObject &request, const QString &remote,
               const std::function<void(HttpAnswer)> &reply,
               std::chrono::steady_clock::time_point start, bool rows);
    // A statement of an account whose places are taken waits here, holding
    // no worker, until one of the account's calls ends.
    void wait(const QString &account, std::function<void()> job,
              const std::function<void(HttpAnswer)> &reply);
    void wake(const QString &account);
    void signOn(QJsonObject request, const QString &remote, std::function<void(HttpAnswer)> reply);
    void health(std::function<void(HttpAnswer)> reply);

    Options m_options;
    CallLog &m_log;
    SignOnThrottle m_throttle;
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<WorkerPool> m_signOn;
    std::unique_ptr<WorkerPool> m_pool;
    std::mutex m_waitingMutex;
    QHash<QString, std::deque<std::function<void()>>> m_waiting;
};

} // namespace appserver
