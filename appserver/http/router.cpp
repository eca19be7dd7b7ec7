/*
 * Turns HTTP requests into calls on two worker pools and their results into HTTP answers. A
 * request enters at route(), and rpc() splits it: sign-ons go through signOn() to one pool, the
 * rest to the other, where serve() hands them to the worker's RequestHandler. When an account has
 * no free place for a statement, wait() parks a job that runs the request again, and wake() starts
 * one parked job when a call of that account ends. The lists of parked jobs are shared by the
 * workers under one mutex.
 */
#include "appserver/http/router.h"

#include "appserver/http/requestdecoder.h"
#include "appserver/service/statementgate.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"

namespace appserver {

namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts protocol error codes by the HTTP status the client gets. Internal leaves the switch, so it
// and a value outside the listed cases both give 500.
unsigned httpStatus(ErrorCode code)
{
    switch (code) {
    case ErrorCode::BadRequest:
        return 400;
    case ErrorCode::Unauthorized:
    case ErrorCode::Session:
        return 401;
    case ErrorCode::Forbidden:
        return 403;
    case ErrorCode::NotFound:
        return 404;
    case ErrorCode::Conflict:
    case ErrorCode::Duplicate:
    case ErrorCode::Constraint:
        return 409;
    case ErrorCode::Refused:
    case ErrorCode::Invalid:
        return 422;
    case ErrorCode::Database:
        return 503;
    case ErrorCode::Transport:
        return 502;
    case ErrorCode::Internal:
        break;
    }
    return 500;
}

// The status comes from the answer itself: an ordinary answer keeps 200, while an error has its
// code name looked up, so one that names Conflict goes out with 409.
HttpAnswer answerOf(const QJsonObject &answer)
{
    HttpAnswer out;
    if (protocol::isError(answer)) {
        const QString code = answer.value(QStringLiteral("error"))
                                 .toObject()
                                 .value(QStringLiteral("code"))
                                 .toString();
        out.status = httpStatus(platform::remote::errorCodeFromName(code));
    }
    out.body = requestdecoder::json(answer);
    return out;
}

} // namespace

Router::Router(const ServerSettings &settings, const Options &options, CallLog &log)
    : m_options(options), m_log(log), m_throttle(options.throttle),
      m_signOn(std::make_unique<WorkerPool>(settings, std::max(1, options.signOnWorkers))),
      m_pool(std::make_unique<WorkerPool>(settings, std::max(1, options.workers)))
{
}

Router::~Router() = default;

HttpAnswer Router::errorAnswer(unsigned status, ErrorCode code, const QString &message)
{
    return {status, requestdecoder::json(protocol::errorAnswer(code, message)), false, false};
}

void Router::route(std::string_view method, std::string_view target, std::string body,
                   const QString &remote, std::function<void(HttpAnswer)> reply, bool rows)
{
    // Without a question mark find() gives npos and the whole target is kept; "/health?x=1"
    // becomes "/health".
    const std::string_view path = target.substr(0, target.find('?'));
    if (method == "POST" && path == platform::remote::HttpTransport::kPath) {
        rpc(std::move(body), remote, std::move(reply), rows);
    } else if (method == "GET" && path == "/health") {
        health(std::move(reply));
    } else {
        // A known path with another method ends here too, so a GET on the call path gets this 404.
        HttpAnswer answer =
            errorAnswer(404, ErrorCode::NotFound,
                        QStringLiteral("Dirección desconocida: las solicitudes van por POST a %1.")
                            .arg(QLatin1String(platform::remote::HttpTransport::kPath)));
        answer.close = true;
        reply(std::move(answer));
    }
}

namespace {

// Whether a body cannot be a sign-on: without escapes, the text "login" would
// stand in it as it is.
bool cannotBeSignOn(const std::string &body)
{
    return body.find('\\') == std::string::npos && body.find("\"login\"") == std::string::npos;
}

} // namespace

void Router::rpc(std::string body, const QString &remote, std::function<void(HttpAnswer)> reply,
                 bool rows)
{
    // Taken before any queueing, so the logged time includes the wait for a worker and for a place
    // among the account's statements.
    const Clock::time_point start = Clock::now();
    if (cannotBeSignOn(body)) {
        // Read by the worker that answers it, so that the connection's
        // thread goes back to the other connections at once.
        m_pool->submit([this, body = std::move(body), remote, reply = std::move(reply), start,
                        rows](RequestHandler &handler) mutable {
            QJsonObject request;
            if (decoded(body, request, remote, reply, start))
                serve(handler, request, remote, reply, start, rows);
        });
        return;
    }
    // Sign-ons go to workers of their own, which this pool's being busy
    // must not hold up.
    QJsonObject request;
    if (!decoded(body, request, remote, reply, start))
        return;
    // Only the parsed field tells a sign-on from a call that merely contains the word somewhere in
    // its data.
    if (request.value(QStringLiteral("request")).toString() == QLatin1String("login")) {
        signOn(std::move(request), remote, std::move(reply));
        return;
    }
    run(std::move(request), remote, std::move(reply), start, rows);
}

// False means the call is finished: its log line is written and its reply sent, so the caller has
// only to return.
bool Router::decoded(std::string &body, QJsonObject &request, const QString &remote,
                     const std::function<void(HttpAnswer)> &reply, Clock::time_point start)
{
    QJsonObject error;
    if (requestdecoder::decodeBody(body, request, error))
        return true;
    CallRecord record;
    record.outcome = QStringLiteral("bad_request");
    m_log.write(remote, record, Clock::now() - start);
    HttpAnswer answer = answerOf(error);
    answer.close = true;
    reply(std::move(answer));
    return false;
}

// Also the way back in for a parked request, which joins the end of the queue and is handled from
// the beginning, keeping its first start time.
void Router::run(QJsonObject request, const QString &remote, std::function<void(HttpAnswer)> reply,
                 Clock::time_point start, bool rows)
{
    m_pool->submit(
        [this, request = std::move(request), remote, reply = std::move(reply), start,
         rows](RequestHandler &handler) { serve(handler, request, remote, reply, start, rows); });
}

void Router::serve(RequestHandler &handler, const QJsonObject &request, const QString &remote,
                   const std::function<void(HttpAnswer)> &reply, Clock::time_point start, bool rows)
{
    if (request.value(QStringLiteral("request")).toString() == QLatin1String("login")) {
        // Only a body the quick look above could not tell apart comes here.
        signOn(request, remote, reply);
        return;
    }
    CallRecord record;
    bool busy = false;
    std::string text;
    bool inRows = rows;
    // `inRows` goes in as what the client accepts and comes out as what `text` holds; `rows` stays
    // untouched for a possible second run.
    const QJsonObject answer = handler.handle(request, &record, &busy, &text, &inRows);
    if (busy) {
        // Nothing is logged or answered yet. The job holds copies of the request and the reply,
        // because this worker moves on to other calls before it runs.
        wait(
            record.account,
            [this, request, remote, reply, start, rows] {
                run(request, remote, reply, start, rows);
            },
            reply);
        return;
    }
    m_log.write(remote, record, Clock::now() - start);
    // A non-empty text is a finished body and goes out as it is with 200; otherwise the JSON
    // object is encoded and its status derived from it.
    reply(text.empty() ? answerOf(answer) : HttpAnswer{200, std::move(text), false, inRows});
    if (!record.account.isEmpty())
        wake(record.account);
}

void Router::wait(const QString &account, std::function<void()> job,
                  const std::function<void(HttpAnswer)> &reply)
{
    // Beyond this many waiting, an account's statements are refused.
    constexpr size_t kMaxWaiting = 64;
    {
        std::lock_guard lock(m_waitingMutex);
        std::deque<std::function<void()>> &waiting = m_waiting[account];
        // With 64 already waiting, the 65th is refused and its job dropped.
        if (waiting.size() >= kMaxWaiting) {
            reply(errorAnswer(
                422, ErrorCode::Refused,
                QStringLiteral("Consulta rechazada: la cuenta %1 tiene demasiadas consultas "
                               "esperando; espere a que terminen e intente de nuevo.")
                    .arg(account)));
            return;
        }
        waiting.push_back(std::move(job));
    }
    // A place may have come free meanwhile; wake() of the call that freed it
    // may have found nothing waiting yet.
    if (m_pool->statements().hasRoom(account))
        wake(account);
}

void Router::wake(const QString &account)
{
    std::function<void()> job;
    {
        std::lock_guard lock(m_waitingMutex);
        const auto it = m_waiting.find(account);
        if (it == m_waiting.end())
            return;
        // Oldest first. The entry is erased with its last job, so an account found in the map has
        // at least one job to take.
        job = std::move(it->front());
        it->pop_front();
        if (it->empty())
            m_waiting.erase(it);
    }
    // Run after the lock is released, since the job queues work on the pool. If the places are
    // taken again by then, serve() parks the request anew at the back of the list.
    job();
}

void Router::signOn(QJsonObject request, const QString &remote,
                    std::function<void(HttpAnswer)> reply)
{
    // The clock starts here and not in rpc(), so a sign-on's logged time leaves out the decoding.
    const Clock::time_point start = Clock::now();
    const QString user = request.value(QStringLiteral("user")).toString();
    // Serves the two refusals made here, which do not reach a handler that would fill in a record.
    CallRecord refused;
    refused.request = QStringLiteral("login");
    // Asked before queueing, so a throttled sign-on takes up no worker.
    if (const auto wait = m_throttle.wait(user, remote); wait.count() > 0) {
        refused.outcome = QStringLiteral("throttled");
        m_log.write(remote, refused, Clock::now() - start);
        reply(errorAnswer(401, ErrorCode::Unauthorized, SignOnThrottle::refusal(wait)));
        return;
    }
    // The limit counts queued sign-ons, not those being handled: with 2 workers and 8 per worker,
    // 16 may wait and the next one is turned away.
    const int waiting = std::max(1, m_options.signOnWorkers) * m_options.signOnWaitingPerWorker;
    // The reply is copied into the job, not moved, because it is needed below when the job is not
    // taken.
    const bool queued = m_signOn->submit(
        [this, request, remote, reply, start, user](RequestHandler &handler) {
            CallRecord record;
            const QJsonObject answer = handler.handle(request, &record);
            // Just these two outcomes reach the throttle; a sign-on that ends in another way
            // counts neither for nor against the user.
            if (record.outcome == QLatin1String("unauthorized"))
                m_throttle.failed(user, remote);
            else if (record.outcome == QLatin1String("ok"))
                m_throttle.succeeded(user);
            m_log.write(remote, record, Clock::now() - start);
            reply(answerOf(answer));
        },
        waiting);
    if (!queued) {
        refused.outcome = QStringLiteral("busy");
        m_log.write(remote, refused, Clock::now() - start);
        reply(
            errorAnswer(503, ErrorCode::Database,
                        QStringLiteral("El servidor de aplicaciones atiende demasiados inicios "
                                       "de sesión a la vez; intente de nuevo en unos segundos.")));
    }
}

void Router::health(std::function<void(HttpAnswer)> reply)
{
    const auto answer = [reply](bool ok, const QString &why) {
        QJsonObject body{
            {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")}};
        if (!ok)
            body.insert(QStringLiteral("message"), why);
        reply({ok ? 200u : 503u, requestdecoder::json(body)});
    };
    const QString stopping = QStringLiteral("El servidor de aplicaciones se está deteniendo.");
    if (m_stopping) {
        answer(false, stopping);
        return;
    }
    // Goes through the common queue without a limit, so the answer waits behind earlier calls. The
    // flag is read again on the worker because the stop may come in the meantime.
    m_pool->submit([this, answer, stopping](RequestHandler &handler) {
        QString why;
        const bool ok = handler.healthy(&why);
        if (m_stopping)
            answer(false, stopping);
        else
            answer(ok, why);
    });
}

} // namespace appserver
