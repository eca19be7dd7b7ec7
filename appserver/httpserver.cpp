/*
 * Serves the application's calls over HTTP or HTTPS with httplib, replacing its connection loop
 * and stream. The order is bind(), then serve(), which blocks until stop() closes the listening
 * socket. For each accepted socket a thread runs process_and_close_socket(), which wraps it in a
 * ConnectionStream and lets httplib parse requests and call rpc() or health(); these block until
 * the worker pool answers. The stream notes why a read was cut off, and libraryError() finds it
 * through a thread-local pointer to choose the status and message. An atomic stop flag is shared
 * by all connection threads.
 */
#include "appserver/httpserver.h"

#include "appserver/workerpool.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>
#include <QJsonDocument>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace appserver {

namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;
using Clock = std::chrono::steady_clock;

namespace {

// Requests one kept connection may carry before it is closed, so that the
// connection threads take turns between clients.
constexpr int kRequestsPerConnection = 100;
// How often a waiting connection looks whether the server is stopping.
constexpr int kStopCheckMs = 100;
// Chunked bodies carry framing beyond the payload.
constexpr qint64 kBodyFramingBytes = 64 * 1024;

// Several codes share a status, so the client must read the code in the body to tell them apart.
// Internal leaves the switch and gets 500, as does a value outside the listed cases.
int httpStatus(ErrorCode code)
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

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The time poll() may wait: the shorter of `d` and what is left until the deadline. With 100 ms
// asked and 30 ms left it gives 30. Past the deadline it gives 0 and never a negative number,
// which poll() would take as no limit at all.
int millis(std::chrono::milliseconds d, Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::clamp<qint64>(std::min(left, d).count(), 0, 3600 * 1000));
}

// A word of the log: what a client sent is cut short and stripped of
// anything that could break a line or pose as another field.
QString logWord(const QString &text)
{
    // A dash keeps the place of an empty field, so the fields after it do not shift.
    if (text.isEmpty())
        return QStringLiteral("-");
    QString out;
    for (const QChar c : text.left(64)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           QStringLiteral("_.:-[]").contains(c);
        // Replacing, not dropping, keeps the length: "caja 1" followed by a line break is logged
        // as "caja?1?".
        out += plain ? c : QLatin1Char('?');
    }
    return out;
}

QString openSslError()
{
    char buffer[256] = {};
    // Takes the oldest error off this thread's queue; zero means that the queue was empty.
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QStringLiteral("error desconocido");
    ERR_error_string_n(code, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

// One client connection, plain or TLS, as httplib reads and writes it, with
// the limits of one request on top: the request line and headers may hold
// at most maxHeaderBytes, the body about maxBodyBytes (httplib refuses a
// larger declared one with 413 before reading it), and the whole request must
// arrive before its deadline.
class ConnectionStream final : public httplib::Stream
{
public:
    // The descriptor and the SSL object are borrowed: the stream neither closes nor frees them.
    // The options are held by reference and must outlive it.
    ConnectionStream(int fd, SSL *ssl, const HttpServer::Options &options)
        : m_fd(fd), m_ssl(ssl), m_options(options)
    {
    }

    using httplib::Stream::write;

    // Waits for the next request of a kept connection; false when none comes
    // in time or the server stops first.
    bool waitForRequest(const std::atomic<bool> &stopping)
    {
        const Clock::time_point until = Clock::now() + m_options.idleTimeout;
        while (true) {
            // Looked at before poll(), which cannot see bytes already read from the socket, such
            // as the start of a request sent right behind the previous one.
            if (buffered())
                return true;
            if (stopping.load() || Clock::now() >= until)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            // Waits in slices of at most 100 ms, so that a stop is noticed soon even on a
            // connection with a long idle limit.
            const int ready = ::poll(&p, 1, millis(std::chrono::milliseconds(kStopCheckMs), until));
            // An event without POLLIN, such as an error on the socket, means no request will come.
            if (ready > 0)
                return (p.revents & POLLIN) != 0;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    // Must run before each request is read: the deadline starts out as the moment the stream was
    // made, so without this call fill() would report the request as late. The buffer is left alone
    // on purpose, since it may already hold the first bytes of this request, and so is the closing
    // mark.
    void beginRequest()
    {
        m_deadline = Clock::now() + m_options.requestTimeout;
        m_inHeaders = true;
        m_headerBytes = 0;
        m_bodyBytes = 0;
        m_lastFour = 0;
        m_overHeaders = false;
        m_late = false;
    }

    bool overHeaderLimit() const { return m_overHeaders; }
    bool late() const { return m_late; }
    // After a request that could not be read whole, what follows on the
    // connection is no request either.
    void closeAfterRequest() { m_close = true; }
    bool closing() const { return m_close; }

    bool is_readable() const override
    {
        if (buffered())
            return true;
        pollfd p{m_fd, POLLIN, 0};
        // Bounded by what is left of the request's time, so a client that sends slowly gets no
        // fresh allowance for each wait.
        return ::poll(&p, 1, millis(m_options.requestTimeout, m_deadline)) > 0;
    }

    bool is_writable() const override
    {
        pollfd p{m_fd, POLLOUT, 0};
        // Uses the full timeout and not the request's deadline, because that deadline limits the
        // arrival of the request and may have passed by the time the answer is ready.
        return ::poll(&p, 1, int(m_options.requestTimeout.count())) > 0;
    }

    ssize_t read(char *ptr, size_t size) override
    {
        // The socket is read only when the buffer is used up, so a call may return fewer bytes
        // than asked. A closed connection gives -1 here, like an error.
        if (m_pos == m_len && !fill())
            return -1;
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buffer + m_pos, n);
        m_pos += n;
        // Going over a limit looks to httplib like a failed read. For the headers, m_overHeaders
        // keeps the real reason.
        if (!count(ptr, n))
            return -1;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        if (!is_writable())
            return -1;
        if (m_ssl) {
            // SSL_write() takes an int, so a larger size is cut to INT_MAX. The return value is
            // what was accepted, which may be less than `size`.
            const int n = SSL_write(m_ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        ssize_t n;
        do {
            // MSG_NOSIGNAL makes a send to a closed connection fail with an error; otherwise
            // SIGPIPE would by default end the process.
            n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            describe(addr, len, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            describe(addr, len, ip, port);
    }

    socket_t socket() const override { return m_fd; }

private:
    static void describe(const sockaddr_storage &addr, socklen_t len, std::string &ip, int &port)
    {
        char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
        // The numeric flags avoid name lookups, which could hold up the connection's thread. On
        // failure `ip` and `port` keep what the caller put in them.
        if (::getnameinfo(reinterpret_cast<const sockaddr *>(&addr), len, host, sizeof host,
                          service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    // SSL_pending() counts bytes OpenSSL has already decrypted. poll() does not report them, so
    // waiting on the socket alone could stall with data at hand.
    bool buffered() const { return m_pos < m_len || (m_ssl && SSL_pending(m_ssl) > 0); }

    // Call it only when the buffer is used up, because new data overwrites it from the start.
    // False means the request cannot go on: the time ran out, which sets m_late, or the connection
    // closed or failed, which does not.
    bool fill()
    {
        while (true) {
            // Checked on every round, so that interrupted calls and TLS retries cannot stretch the
            // wait past the deadline.
            if (Clock::now() >= m_deadline) {
                m_late = true;
                return false;
            }
            if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
                pollfd p{m_fd, POLLIN, 0};
                const int ready = ::poll(&p, 1, millis(m_options.requestTimeout, m_deadline));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready == 0) {
                    m_late = true;
                    return false;
                }
                if (ready < 0)
                    return false;
            }
            ssize_t got;
            if (m_ssl) {
                got = SSL_read(m_ssl, m_buffer, int(sizeof m_buffer));
                if (got <= 0) {
                    const int error = SSL_get_error(m_ssl, int(got));
                    // OpenSSL needs more traffic before it can hand over data, as with an
                    // incomplete record, so this goes back to the deadline check and poll().
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                        continue;
                    return false;
                }
            } else {
                got = ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
            }
            m_pos = 0;
            m_len = size_t(got);
            return true;
        }
    }

    // Counts what httplib took against the limits of the request.
    bool count(const char *data, size_t n)
    {
        size_t i = 0;
        while (m_inHeaders && i < n) {
            // Keeps the last four bytes by shifting the oldest one out. The blank line that ends
            // the headers is therefore found even when split between two reads, with "\r\n\r" at
            // the end of one and "\n" at the start of the next.
            m_lastFour = (m_lastFour << 8) | quint8(data[i++]);
            // Exactly maxHeaderBytes bytes may pass, the closing blank line included; the next
            // header byte fails.
            if (++m_headerBytes > m_options.maxHeaderBytes) {
                m_overHeaders = true;
                return false;
            }
            if (m_lastFour == 0x0d0a0d0a)
                m_inHeaders = false;
        }
        m_bodyBytes += qint64(n - i);
        // What is left after the headers counts as body, including chunk framing. With a maximum
        // of 1,000,000 bytes, up to 1,065,536 may pass here.
        return m_bodyBytes <= m_options.maxBodyBytes + kBodyFramingBytes;
    }

    int m_fd;
    SSL *m_ssl;
    const HttpServer::Options &m_options;
    char m_buffer[16 * 1024];
    size_t m_pos = 0;
    size_t m_len = 0;
    Clock::time_point m_deadline = Clock::now();
    bool m_inHeaders = true;
    int m_headerBytes = 0;
    qint64 m_bodyBytes = 0;
    quint32 m_lastFour = 0;
    bool m_overHeaders = false;
    bool m_late = false;
    bool m_close = false;
};

// The connection this thread is serving, for the error handler.
thread_local ConnectionStream *tConnection = nullptr;

} // namespace

// Derives from httplib's server to replace its handling of a connection and to reach its listening
// socket, which stopServing() closes directly.
class HttpServer::Service final : public httplib::Server
{
public:
    Service(ServerSettings settings, HttpServer::Options options)
        : m_settings(std::move(settings)), m_options(std::move(options))
    {
    }

    ~Service() override
    {
        if (m_ctx)
            SSL_CTX_free(m_ctx);
    }

    void bindAddress();
    void serveUntilStopped();
    void stopServing();

    int m_port = -1;
    ServerSettings m_settings;
    HttpServer::Options m_options;

private:
    bool process_and_close_socket(socket_t sock) override;
    void rpc(const httplib::Request &req, httplib::Response &res);
    void health(httplib::Response &res);
    void libraryError(httplib::Response &res);
    void log(const std::string &remote, const CallRecord &record, Clock::duration took);

    std::unique_ptr<WorkerPool> m_pool;
    // Null means plain HTTP; process_and_close_socket() decides by it whether to do a handshake.
    SSL_CTX *m_ctx = nullptr;
    // Written by the stopping thread and read by the connection threads, hence atomic. It is not
    // set back, so a stopped service does not serve again.
    std::atomic<bool> m_stopping{false};
    std::mutex m_logMutex;
};

// Prepares TLS, registers the handlers, binds the port and only then starts the workers. It throws
// RemoteError on the first failure, so a wrong certificate or a taken port is reported before any
// worker exists.
void HttpServer::Service::bindAddress()
{
    // Either file name alone asks for HTTPS, so that giving just one ends in the error below and
    // not in plain HTTP.
    const bool tls = !m_options.tlsCertificate.isEmpty() || !m_options.tlsKey.isEmpty();
    if (tls) {
        if (m_options.tlsCertificate.isEmpty() || m_options.tlsKey.isEmpty()) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("Para HTTPS indique el certificado y la clave TLS "
                                             "juntos (--tls-cert y --tls-key)."));
        }
        m_ctx = SSL_CTX_new(TLS_server_method());
        if (!m_ctx)
            throw RemoteError(ErrorCode::Internal, QStringLiteral("No se pudo iniciar TLS."));
        SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
        // Lets SSL_read() go on by itself after records that carry no application data.
        SSL_CTX_set_mode(m_ctx, SSL_MODE_AUTO_RETRY);
        const QByteArray cert = m_options.tlsCertificate.toLocal8Bit();
        const QByteArray key = m_options.tlsKey.toLocal8Bit();
        if (SSL_CTX_use_certificate_chain_file(m_ctx, cert.constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_ctx, key.constData(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_ctx) != 1) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("No se pudo leer el certificado TLS «%1» o su clave "
                                             "«%2»: %3")
                                  .arg(m_options.tlsCertificate, m_options.tlsKey, openSslError()));
        }
    }

    set_socket_options([](socket_t sock) {
        // Not SO_REUSEPORT: a second server on the same port must fail, not
        // share it silently.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_payload_max_length(size_t(m_options.maxBodyBytes));
    // What the Keep-Alive header tells clients; the connection loop below
    // keeps to the same.
    set_keep_alive_max_count(size_t(kRequestsPerConnection));
    // httplib takes whole seconds: 2500 ms is announced as 2, and 500 ms, which would become 0, as
    // 1.
    set_keep_alive_timeout(std::max<time_t>(1, time_t(m_options.idleTimeout.count() / 1000)));
    const int threads = std::max(1, m_options.connections);
    // httplib owns and deletes the queue. A connection keeps its thread until it closes, so this
    // number is also how many clients are served at once.
    new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    Post(platform::remote::HttpTransport::kPath,
         [this](const httplib::Request &req, httplib::Response &res) { rpc(req, res); });
    Get("/health", [this](const httplib::Request &, httplib::Response &res) { health(res); });
    set_error_handler(HandlerWithResponse([this](const httplib::Request &, httplib::Response &res) {
        libraryError(res);
        return HandlerResponse::Handled;
    }));
    // Catches what a handler throws. The client gets a fixed message, without the exception's own
    // text.
    set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(json(protocol::errorAnswer(
                            ErrorCode::Internal,
                            QStringLiteral("Error interno del servidor de aplicaciones."))),
                        "application/json; charset=utf-8");
    });

    const std::string host = m_options.host.toStdString();
    bool bound;
    if (m_options.port == 0) {
        // With port 0 the system chooses one, and m_port keeps it for port() and address().
        m_port = bind_to_any_port(host);
        bound = m_port > 0;
    } else {
        m_port = m_options.port;
        bound = bind_to_port(host, m_port);
    }
    if (!bound) {
        // Saved first, since building the message could change errno.
        const int error = errno;
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("No se pudo escuchar en %1:%2: %3")
                              .arg(m_options.host)
                              .arg(m_options.port)
                              .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    m_pool = std::make_unique<WorkerPool>(m_settings, m_options.workers);
}

void HttpServer::Service::serveUntilStopped()
{
    // A stop that came before this call has already closed the socket, so there is nothing to
    // listen on.
    if (!m_stopping.load())
        listen_after_bind();
    // Every connection thread has finished; the workers answer what is
    // queued (nothing by now) and stop.
    m_pool.reset();
}

void HttpServer::Service::stopServing()
{
    // Set before the socket is closed, so that connections already open also see the stop and end
    // after their current request.
    m_stopping = true;
    // The listening socket is closed here rather than by Server::stop(),
    // which does nothing before the accept loop has started.
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    // The exchange hands the descriptor to one caller only. The destructor stops again, and
    // closing the same number twice could hit a descriptor opened since then.
    if (sock != INVALID_SOCKET) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
}

bool HttpServer::Service::process_and_close_socket(socket_t sock)
{
    // Backstops for what poll() does not bound (a TLS record that stops
    // half way).
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500,000.
    tv.tv_sec = time_t(m_options.requestTimeout.count() / 1000);
    tv.tv_usec = suseconds_t((m_options.requestTimeout.count() % 1000) * 1000);
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Sends small answers at once without waiting to fill a packet.
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    SSL *ssl = nullptr;
    bool ok = true;
    if (m_ctx) {
        ssl = SSL_new(m_ctx);
        // The handshake runs on the connection's own thread and outside the stream's deadline, so
        // the socket timeouts set above are what bounds it.
        ok = ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1;
    }
    if (ok) {
        ConnectionStream stream(sock, ssl, m_options);
        tConnection = &stream;
        // Ends after 100 requests, when the client stays idle, when the server stops, or when
        // either side asks to close. An idle end leaves `ok` true, so TLS is still closed in
        // order.
        for (int served = 0; ok && served < kRequestsPerConnection; ++served) {
            if (!stream.waitForRequest(m_stopping))
                break;
            stream.beginRequest();
            // Worked out beforehand because httplib has to announce the close in the answer
            // itself; `served` is 99 for the hundredth request.
            const bool last = served + 1 == kRequestsPerConnection || m_stopping.load();
            bool closed = false;
            ok = process_request(stream, last, closed, nullptr);
            if (closed || last || stream.closing())
                break;
        }
        // The stream is about to go out of scope while the thread goes on to other connections.
        tConnection = nullptr;
    }
    if (ssl) {
        // OpenSSL does not allow SSL_shutdown() after a fatal error, so a failed connection is
        // just freed. SSL_free() leaves the descriptor open, and it is closed below.
        if (ok)
            SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

// Parses the body, lets a worker answer it and sets the HTTP status from the protocol answer. The
// connection's thread is blocked until the worker is done.
void HttpServer::Service::rpc(const httplib::Request &req, httplib::Response &res)
{
    const Clock::time_point start = Clock::now();
    CallRecord record;
    QJsonObject answer;
    QJsonParseError parse;
    // fromRawData() reads the body in place without copying it, so the parsing must be finished
    // before the bytes are overwritten below. The parsed document keeps its own data.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())), &parse);
    // The body of a login holds a password; it is not kept.
    std::string &body = const_cast<std::string &>(req.body);
    std::fill(body.begin(), body.end(), '\0');
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        answer = protocol::errorAnswer(
            ErrorCode::BadRequest,
            parse.error != QJsonParseError::NoError
                ? QStringLiteral("La solicitud no es JSON válido: %1 (posición %2).")
                      .arg(parse.errorString())
                      .arg(parse.offset)
                : QStringLiteral("La solicitud debe ser un objeto JSON."));
        // No handler ran, so the outcome is set here and the record's other fields stay as they
        // were created.
        record.outcome = QStringLiteral("bad_request");
    } else {
        answer = m_pool->handle(doc.object(), &record);
    }
    res.status = 200;
    if (protocol::isError(answer)) {
        const QString code = answer.value(QStringLiteral("error"))
                                 .toObject()
                                 .value(QStringLiteral("code"))
                                 .toString();
        res.status = httpStatus(platform::remote::errorCodeFromName(code));
    }
    res.set_content(json(answer), "application/json; charset=utf-8");
    log(req.remote_addr, record, Clock::now() - start);
}

void HttpServer::Service::health(httplib::Response &res)
{
    QString why;
    // While stopping, the short circuit spares the trip to a worker.
    const bool ok = !m_stopping.load() && m_pool->healthy(&why);
    // Read again because the stop may come while the worker is being asked; it then replaces the
    // database's reason. The text is sent only when `ok` is false.
    if (m_stopping.load())
        why = QStringLiteral("El servidor de aplicaciones se está deteniendo.");
    QJsonObject answer{
        {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")}};
    if (!ok)
        answer.insert(QStringLiteral("message"), why);
    res.status = ok ? 200 : 503;
    res.set_content(json(answer), "application/json; charset=utf-8");
}

// Failures httplib answers by itself (a request it could not read, too
// large, no such path) get a protocol error answer too, so a client always
// finds a Spanish message.
void HttpServer::Service::libraryError(httplib::Response &res)
{
    // Error answers from rpc() and health() also pass through here; they have a body already and
    // must reach the client unchanged, on a connection that stays open.
    if (!res.body.empty())
        return;
    res.set_header("Connection", "close");
    // The header tells the client, and this mark ends the loop in process_and_close_socket().
    if (tConnection)
        tConnection->closeAfterRequest();
    ErrorCode code = ErrorCode::BadRequest;
    QString message;
    // The stream's own findings have to be asked for, because httplib saw only a failed read and
    // its status does not tell an oversized header or a late request from a malformed one.
    if (tConnection && tConnection->overHeaderLimit()) {
        res.status = 431;
        message = QStringLiteral("Las cabeceras de la solicitud superan el máximo de %1 bytes.")
                      .arg(m_options.maxHeaderBytes);
    } else if (res.status == 413) {
        message = QStringLiteral("La solicitud supera el tamaño máximo de %1 bytes.")
                      .arg(m_options.maxBodyBytes);
    } else if (tConnection && tConnection->late()) {
        res.status = 408;
        // Shown in seconds with a fraction, so 2500 ms reads as 2.5.
        message = QStringLiteral("La solicitud no llegó completa en %1 segundos.")
                      .arg(double(m_options.requestTimeout.count()) / 1000.0);
    } else if (res.status == 414) {
        message = QStringLiteral("La dirección de la solicitud es demasiado larga.");
    } else if (res.status == 404) {
        code = ErrorCode::NotFound;
        message = QStringLiteral("Dirección desconocida: las solicitudes van por POST a %1.")
                      .arg(QLatin1String(platform::remote::HttpTransport::kPath));
    } else if (res.status >= 500) {
        code = ErrorCode::Internal;
        message = QStringLiteral("Error interno del servidor de aplicaciones.");
    } else {
        message = QStringLiteral("La solicitud HTTP no es válida.");
    }
    res.set_content(json(protocol::errorAnswer(code, message)), "application/json; charset=utf-8");
}

void HttpServer::Service::log(const std::string &remote, const CallRecord &record,
                              Clock::duration took)
{
    if (!m_options.log)
        return;
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    // The first six values go in with a single arg() call, so a percent sign in one of them could
    // not be taken for a later placeholder. The fixed offset makes the ISO time carry its distance
    // from UTC.
    const QString line =
        QStringLiteral("%1 %2 %3 %4 %5 %6 %7ms")
            .arg(QDateTime::currentDateTime()
                     .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                     .toString(Qt::ISODateWithMs),
                 logWord(QString::fromStdString(remote)), logWord(record.account),
                 logWord(record.request), logWord(record.target), logWord(record.outcome))
            .arg(ms, 0, 'f', 1);
    // Connection threads log at the same time; the lock lets the callback run for one line at a
    // time. The line is built before it, to hold the lock briefly.
    std::lock_guard lock(m_logMutex);
    m_options.log(line);
}

HttpServer::HttpServer(ServerSettings settings, Options options)
    : m_service(std::make_unique<Service>(std::move(settings), std::move(options)))
{
}

HttpServer::~HttpServer()
{
    // Only signals the stop and does not wait, so serve() must have returned before the object is
    // destroyed.
    stop();
}

void HttpServer::bind()
{
    m_service->bindAddress();
}

int HttpServer::port() const
{
    // -1 until bind() has run; afterwards the real port, also when 0 was asked for.
    return m_service->m_port;
}

QString HttpServer::address() const
{
    QString host = m_service->m_options.host;
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // The certificate alone decides, since bindAddress() refuses one file without the other.
    const bool tls = !m_service->m_options.tlsCertificate.isEmpty();
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

void HttpServer::serve()
{
    m_service->serveUntilStopped();
}

void HttpServer::stop()
{
    // Returns without waiting for open connections, and may be called more than once or before
    // serve().
    m_service->stopServing();
}

} // namespace appserver
