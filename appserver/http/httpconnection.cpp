#include "appserver/http/httpconnection.h"

#include "appserver/http/router.h"
#include "appserver/http/tlscontext.h"
#include "platform/remote/wire.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace appserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// After an answer that closes the connection, what the peer still sends is
// read and dropped for this long, so that it gets the answer rather than a
// reset.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr auto kTlsShutdown = std::chrono::seconds(1);
constexpr size_t kReadChunk = 16 * 1024;

template <class Stream> class Connection final : public HttpConnection
{
public:
    Connection(tcp::socket socket, std::shared_ptr<TlsContext> tls, const Limits &limits,
               Router &router, const QString &remote, std::function<void()> closed)
        : m_tls(std::move(tls)), m_stream(makeStream(std::move(socket), m_tls.get())),
          m_timer(m_stream.get_executor()), m_limits(limits), m_router(router), m_remote(remote),
          m_closed(std::move(closed))
    {
    }

    ~Connection() override
    {
        if (m_closed)
            m_closed();
    }

    void begin()
    {
        error_code ignored;
        socket().set_option(tcp::no_delay(true), ignored);
        // A worker's send must never wait for the peer (see answered()).
        if constexpr (!kTls)
            socket().non_blocking(true, ignored);
        if constexpr (kTls) {
            enter(Phase::Handshake);
            arm(Clock::now() + m_limits.handshakeTimeout, Expiry::Quiet);
            m_stream.async_handshake(asio::ssl::stream_base::server,
                                     [self = self()](const error_code &error) {
                                         self->disarm();
                                         if (self->m_phase == Phase::Closed)
                                             return;
                                         if (error || self->m_stopping)
                                             self->close();
                                         else
                                             self->readHead();
                                     });
        } else {
            readHead();
        }
    }

    // Runs `job` on this connection's strand.
    template <class Job> void post(Job job) { asio::post(m_stream.get_executor(), std::move(job)); }

    std::optional<Clock::time_point> waitingSince() const override
    {
        const Clock::rep since = m_waitingSince.load();
        if (since == 0 || m_evicted.load())
            return std::nullopt;
        return Clock::time_point(Clock::duration(since));
    }

    void evict() override
    {
        m_evicted = true;
        // As a stop: never while a worker is handing an answer over.
        post([self = self()] {
            const std::lock_guard lock(self->m_handOver);
            // A request of it came meanwhile: it stays, and may make room
            // another time.
            if (self->m_waitingSince.load() != 0)
                self->close();
            else
                self->m_evicted = false;
        });
    }

    void stop() override
    {
        post([self = self()] {
            const std::lock_guard lock(self->m_handOver);
            self->m_stopping = true;
            if (self->m_phase == Phase::Handshake || self->m_phase == Phase::Idle ||
                (self->m_phase == Phase::Head && self->m_parser && !self->m_parser->got_some()))
                self->close();
        });
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

    enum class Phase { Handshake, Idle, Head, Body, Busy, Writing, Closing, Closed };
    // What a deadline that passes means: a request that came too late gets
    // 408; otherwise the connection just closes.
    enum class Expiry { None, Quiet, Late };

    static Stream makeStream(tcp::socket socket, TlsContext *tls)
    {
        if constexpr (kTls)
            return Stream(std::move(socket), tls->context());
        else
            return Stream(std::move(socket));
    }

    std::shared_ptr<Connection> self()
    {
        return std::static_pointer_cast<Connection>(shared_from_this());
    }

    tcp::socket &socket() { return beast::get_lowest_layer(m_stream); }

    // Handshake, a request not yet whole, the wait for the next one: the
    // connection waits on its peer since the first of them in a row.
    void enter(Phase phase)
    {
        const bool waiting = phase == Phase::Handshake || phase == Phase::Idle ||
                             phase == Phase::Head || phase == Phase::Body;
        if (!waiting)
            m_waitingSince = 0;
        else if (m_waitingSince.load() == 0)
            m_waitingSince = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
        m_phase = phase;
    }

    void arm(Clock::time_point at, Expiry what)
    {
        const quint64 generation = ++m_generation;
        m_expired = Expiry::None;
        m_timer.expires_at(at);
        m_timer.async_wait([self = self(), generation, what](const error_code &error) {
            if (error)
                return;
            const std::lock_guard lock(self->m_handOver);
            if (generation != self->m_generation || self->m_phase == Phase::Closed)
                return;
            self->m_expired = what;
            error_code ignored;
            self->socket().cancel(ignored);
        });
    }

    void disarm()
    {
        ++m_generation;
        m_timer.cancel();
    }

    // A kept connection: the next request must begin within the idle time.
    void waitForRequest()
    {
        if (m_buffer.size() > 0) {
            readHead();
            return;
        }
        enter(Phase::Idle);
        arm(Clock::now() + m_limits.idleTimeout, Expiry::Quiet);
        m_stream.async_read_some(m_buffer.prepare(kReadChunk),
                                 [self = self()](const error_code &error, size_t n) {
                                     self->disarm();
                                     if (self->m_phase == Phase::Closed)
                                         return;
                                     if (self->m_expired != Expiry::None) {
                                         // Idle too long: said goodbye to, as
                                         // TLS asks.
                                         self->finish();
                                         return;
                                     }
                                     if (error || n == 0 || self->m_stopping) {
                                         self->close();
                                         return;
                                     }
                                     self->m_buffer.commit(n);
                                     self->readHead();
                                 });
    }

    void readHead()
    {
        enter(Phase::Head);
        m_requestStart = Clock::now();
        m_parser.emplace();
        requestdecoder::limit(*m_parser, m_limits.request);
        m_headLimit = std::min(m_limits.headTimeout, m_limits.requestTimeout);
        arm(m_requestStart + m_headLimit, Expiry::Late);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = self()](const error_code &error, size_t) {
                                    self->disarm();
                                    self->headRead(error);
                                });
    }

    void headRead(const error_code &error)
    {
        if (m_phase == Phase::Closed)
            return;
        if (error) {
            failed(error, m_headLimit);
            return;
        }
        if (m_parser->is_done()) {
            dispatch();
            return;
        }
        if (beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
            // The client waits to be told the body is wanted (its size is
            // within the limit by now).
            enter(Phase::Body);
            auto go =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            arm(m_requestStart + m_limits.requestTimeout, Expiry::Late);
            http::async_write(m_stream, *go, [self = self(), go](const error_code &sent, size_t) {
                self->disarm();
                if (self->m_phase == Phase::Closed)
                    return;
                if (sent)
                    self->close();
                else
                    self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        enter(Phase::Body);
        arm(m_requestStart + m_limits.requestTimeout, Expiry::Late);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = self()](const error_code &bodyError, size_t) {
                             self->disarm();
                             if (self->m_phase == Phase::Closed)
                                 return;
                             if (bodyError)
                                 self->failed(bodyError, self->m_limits.requestTimeout);
                             else
                                 self->dispatch();
                         });
    }

    void failed(const error_code &error, std::chrono::milliseconds limit)
    {
        if (m_expired == Expiry::Late) {
            refuse(requestdecoder::late(limit));
        } else if (m_expired == Expiry::None && requestdecoder::isParseError(error)) {
            refuse(requestdecoder::refusal(error, m_limits.request));
        } else {
            // The peer went away, or sent nothing in time.
            close();
        }
    }

    void refuse(const requestdecoder::Refusal &refusal)
    {
        write(Router::errorAnswer(refusal.status, refusal.code, refusal.message), false);
    }

    void dispatch()
    {
        enter(Phase::Busy);
        http::request<http::string_body> request = m_parser->release();
        m_parser.reset();
        const bool keep = request.keep_alive() && !m_stopping && ++m_served < m_limits.maxRequests;
        // The answer comes from a worker; until then the connection waits on
        // nothing the event loop sees, so it is told that work is pending.
        auto pending = asio::make_work_guard(m_stream.get_executor());
        const auto view = [](beast::string_view v) { return std::string_view(v.data(), v.size()); };
        const bool rows = requestdecoder::acceptsRows(view(request[http::field::accept]));
        m_router.route(
            view(request.method_string()), view(request.target()), std::move(request.body()),
            m_remote,
            [self = self(), keep, pending](HttpAnswer answer) {
                self->answered(std::move(answer), keep);
            },
            rows);
    }

    // From the thread that produced the answer (a worker, or this
    // connection's strand for an answer given at once). Over plain TCP that
    // thread sends it and goes on to the next request itself: the
    // connection runs nothing else meanwhile (no read, no timer; a stop or
    // an old timer's handler waits for m_handOver), and a send that would
    // wait leaves the rest to the strand under the write deadline. Over TLS
    // the strand writes, as the stream's state is its own.
    void answered(HttpAnswer answer, bool keepAlive)
    {
        const bool keep = keepAlive && !answer.close;
        if constexpr (kTls) {
            asio::post(m_stream.get_executor(),
                       [self = self(), keep, answer = std::move(answer)]() mutable {
                           self->write(std::move(answer), keep);
                       });
        } else {
            const std::lock_guard lock(m_handOver);
            write(std::move(answer), keep);
        }
    }

    void write(HttpAnswer answer, bool keep)
    {
        if (m_phase == Phase::Closed)
            return;
        keep = keep && !m_stopping;
        enter(Phase::Writing);
        auto out = std::make_shared<Outgoing>();
        out->head = head(answer.status, answer.body.size(), keep, answer.rows);
        out->body = std::move(answer.body);
        const auto sent = [self = self(), out, keep](const error_code &error, size_t) {
            self->disarm();
            if (self->m_phase == Phase::Closed)
                return;
            if (error)
                self->close();
            else if (keep)
                self->waitForRequest();
            else
                self->finish();
        };
        // The answer leaves in one call: plain TCP gathers head and body in
        // one send; TLS gets them as one piece, because given several the
        // stream seals only what fits in 8 KiB, and a longer answer would
        // take a record and a send more than it needs.
        if constexpr (kTls) {
            arm(Clock::now() + m_limits.requestTimeout, Expiry::Quiet);
            out->head += out->body;
            out->body = std::string();
            asio::async_write(m_stream, asio::buffer(out->head), sent);
        } else {
            // Most answers fit in the socket's buffer: sent here and now.
            error_code error;
            const size_t total = out->head.size() + out->body.size();
            const size_t n = socket().write_some(
                std::array<asio::const_buffer, 2>{asio::buffer(out->head), asio::buffer(out->body)},
                error);
            if (!error && n == total) {
                sent(error, n);
                return;
            }
            if (error && error != asio::error::would_block && error != asio::error::try_again) {
                close();
                return;
            }
            const size_t fromHead = std::min(n, out->head.size());
            out->head.erase(0, fromHead);
            out->body.erase(0, n - fromHead);
            arm(Clock::now() + m_limits.requestTimeout, Expiry::Quiet);
            asio::async_write(
                m_stream,
                std::array<asio::const_buffer, 2>{asio::buffer(out->head), asio::buffer(out->body)},
                sent);
        }
    }

    // The status line and headers of an answer of `length` bytes of JSON
    // (or binary rows).
    std::string head(unsigned status, size_t length, bool keep, bool rows) const
    {
        const beast::string_view reason = http::obsolete_reason(http::status(status));
        std::string text;
        text.reserve(160);
        text += "HTTP/1.1 ";
        text += std::to_string(status);
        text += ' ';
        text.append(reason.data(), reason.size());
        if (rows) {
            text += "\r\nContent-Type: ";
            text += platform::remote::wire::kRowsMediaType;
            text += "\r\n";
        } else {
            text += "\r\nContent-Type: application/json; charset=utf-8\r\n";
        }
        if (keep) {
            // What a client may count on: how long the connection waits for
            // the next request, and how many it carries.
            text += "Keep-Alive: timeout=";
            text += std::to_string(std::max<qint64>(
                1, std::chrono::duration_cast<std::chrono::seconds>(m_limits.idleTimeout).count()));
            text += ", max=";
            text += std::to_string(m_limits.maxRequests - m_served);
            text += "\r\n";
        } else {
            text += "Connection: close\r\n";
        }
        text += "Content-Length: ";
        text += std::to_string(length);
        text += "\r\n\r\n";
        return text;
    }

    struct Outgoing
    {
        std::string head;
        std::string body;
    };

    // Closes after a last answer: TLS says so, plain TCP stops sending and
    // drops what still comes for a moment.
    void finish()
    {
        enter(Phase::Closing);
        if constexpr (kTls) {
            arm(Clock::now() + kTlsShutdown, Expiry::Quiet);
            m_stream.async_shutdown([self = self()](const error_code &) {
                self->disarm();
                self->close();
            });
        } else {
            error_code ignored;
            socket().shutdown(tcp::socket::shutdown_send, ignored);
            arm(Clock::now() + kLinger, Expiry::Quiet);
            drain();
        }
    }

    void drain()
    {
        m_buffer.clear();
        socket().async_read_some(m_buffer.prepare(kReadChunk),
                                 [self = self()](const error_code &error, size_t) {
                                     if (self->m_phase == Phase::Closed)
                                         return;
                                     if (error) {
                                         self->disarm();
                                         self->close();
                                     } else {
                                         self->drain();
                                     }
                                 });
    }

    void close()
    {
        if (m_phase == Phase::Closed)
            return;
        m_phase = Phase::Closed;
        m_waitingSince = 0;
        disarm();
        error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
    }

    // What this connection's TLS was set up with; declared before the stream
    // so that it outlives it.
    std::shared_ptr<TlsContext> m_tls;
    Stream m_stream;
    asio::steady_timer m_timer;
    const Limits &m_limits;
    Router &m_router;
    const QString m_remote;
    std::function<void()> m_closed;
    beast::flat_buffer m_buffer;
    std::optional<requestdecoder::Parser> m_parser;
    // Taken by a thread that answers from outside the strand (answered())
    // and by the handlers that may run meanwhile: a stop, an old timer's.
    std::mutex m_handOver;
    // Atomic for the handlers that only look, as an old timer's does.
    std::atomic<Phase> m_phase = Phase::Head;
    std::atomic<Expiry> m_expired = Expiry::None;
    std::atomic<quint64> m_generation = 0;
    Clock::time_point m_requestStart;
    std::chrono::milliseconds m_headLimit{0};
    int m_served = 0;
    std::atomic<bool> m_stopping = false;
    // Read by the server's thread that takes new connections.
    std::atomic<Clock::rep> m_waitingSince{
        std::max<Clock::rep>(1, Clock::now().time_since_epoch().count())};
    std::atomic<bool> m_evicted{false};
};

} // namespace

std::shared_ptr<HttpConnection>
HttpConnection::start(tcp::socket socket, std::shared_ptr<TlsContext> tls, const Limits &limits,
                      Router &router, const QString &remote, std::function<void()> closed)
{
    if (tls) {
        auto c = std::make_shared<Connection<asio::ssl::stream<tcp::socket>>>(
            std::move(socket), std::move(tls), limits, router, remote, std::move(closed));
        c->post([c] { c->begin(); });
        return c;
    }
    auto c = std::make_shared<Connection<tcp::socket>>(std::move(socket), nullptr, limits, router,
                                                       remote, std::move(closed));
    c->post([c] { c->begin(); });
    return c;
}

} // namespace appserver
