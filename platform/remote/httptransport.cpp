#include "platform/remote/httptransport.h"

#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QJsonDocument>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <variant>
#include <vector>

#include <httplib.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

namespace platform::remote {

namespace {

using Clock = std::chrono::steady_clock;

// Writing to a connection the server has closed raises SIGPIPE, which ends
// the process unless it is handled; TLS writes give no way to ask for
// MSG_NOSIGNAL. While a call runs, SIGPIPE is blocked in this thread, and
// one it raised is taken back before the thread's mask is restored, so the
// program around the transport keeps its own handling.
class SigPipeBlocked final
{
public:
    SigPipeBlocked()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigPipeBlocked()
    {
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigPipeBlocked(const SigPipeBlocked &) = delete;
    SigPipeBlocked &operator=(const SigPipeBlocked &) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

// An idle kept connection the server has said something on (its end of the
// connection, a TLS alert) is one it has let go.
bool peerLetGo(int fd)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) != 0;
}

// The idle time the server allows, from its "Keep-Alive: timeout=N".
std::chrono::milliseconds keptFor(const std::string &header)
{
    const QByteArray text = QByteArray::fromStdString(header);
    const qsizetype at = text.indexOf("timeout=");
    if (at < 0)
        return std::chrono::milliseconds(-1);
    bool ok = false;
    const int seconds = text.mid(at + 8).split(',').value(0).trimmed().toInt(&ok);
    return ok ? std::chrono::seconds(seconds) : std::chrono::milliseconds(-1);
}

[[noreturn]] void transportError(const QString &message)
{
    throw RemoteError(ErrorCode::Transport, message);
}

QString seconds(std::chrono::milliseconds d)
{
    return QString::number(double(d.count()) / 1000.0);
}

} // namespace

namespace {

// Handshakes of every HTTPS connection of this process, for the figures.
std::atomic<int> s_fullHandshakes{0};
std::atomic<int> s_resumedHandshakes{0};

// The TLS session of one server, kept across its connections: a connection
// made anew (the server let the idle one go, a call was cancelled) resumes
// it with the server's ticket instead of a full handshake. The hooks are
// OpenSSL's own, on the context of the HTTP library's client.
class TlsSessions final
{
public:
    TlsSessions() = default;
    ~TlsSessions()
    {
        if (m_last)
            SSL_SESSION_free(m_last);
    }
    TlsSessions(const TlsSessions &) = delete;
    TlsSessions &operator=(const TlsSessions &) = delete;

    void attach(SSL_CTX *ctx)
    {
        SSL_CTX_set_ex_data(ctx, contextIndex(), this);
        SSL_CTX_set_session_cache_mode(ctx,
                                       SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(ctx, &TlsSessions::taken);
        SSL_CTX_set_info_callback(ctx, &TlsSessions::progress);
    }

private:
    static int contextIndex()
    {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }
    // On a connection: 1 while its first handshake runs, 2 once counted.
    static int connectionIndex()
    {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }
    static TlsSessions *of(const SSL *ssl)
    {
        return static_cast<TlsSessions *>(
            SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextIndex()));
    }

    // A ticket arrived: the session to resume next time.
    static int taken(SSL *ssl, SSL_SESSION *session)
    {
        TlsSessions *self = of(ssl);
        if (!self)
            return 0;
        const std::lock_guard<std::mutex> lock(self->m_lock);
        if (self->m_last)
            SSL_SESSION_free(self->m_last);
        self->m_last = session;
        return 1; // the reference is ours
    }

    static void progress(const SSL *constSsl, int where, int)
    {
        SSL *ssl = const_cast<SSL *>(constSsl);
        TlsSessions *self = of(ssl);
        if (!self || SSL_is_server(ssl))
            return;
        const auto state = reinterpret_cast<quintptr>(SSL_get_ex_data(ssl, connectionIndex()));
        if ((where & SSL_CB_HANDSHAKE_START) && state == 0 && !SSL_get_session(ssl)) {
            // Before the hello is written: offer the session kept.
            SSL_set_ex_data(ssl, connectionIndex(), reinterpret_cast<void *>(quintptr(1)));
            const std::lock_guard<std::mutex> lock(self->m_lock);
            if (self->m_last && SSL_SESSION_is_resumable(self->m_last))
                SSL_set_session(ssl, self->m_last);
        } else if ((where & SSL_CB_HANDSHAKE_DONE) && state == 1) {
            SSL_set_ex_data(ssl, connectionIndex(), reinterpret_cast<void *>(quintptr(2)));
            (SSL_session_reused(ssl) ? s_resumedHandshakes : s_fullHandshakes).fetch_add(1);
        }
    }

    std::mutex m_lock;
    SSL_SESSION *m_last = nullptr;
};

// One server of the list and the connection kept to it.
struct Way
{
    QString address; // "http://host:port"
    std::unique_ptr<httplib::Client> client;
    // HTTPS: the session its connections resume; it outlives each client.
    std::unique_ptr<TlsSessions> sessions;
    // When the last answer came and how long the server keeps an idle
    // connection (negative: it did not say).
    Clock::time_point lastAnswer;
    std::chrono::milliseconds keepAlive{-1};
    bool serverCloses = false;
};

// How one attempt on one server ended, when it brought no answer.
struct Failure
{
    enum class Kind {
        Unreached, // nothing went out: the next server may take the request
        Lost,      // the request may have arrived; its answer did not come
        Late,      // no answer within the call's time limit
        Final,     // anything else (certificates, an answer that is no protocol object)
    };
    Kind kind;
    QString message;
};

} // namespace

struct HttpTransport::Private
{
    Options options;
    bool tls = false;
    std::vector<Way> ways;
    size_t current = 0; // the server calls go to
    // Guards the ways' clients against being replaced while another thread
    // stops them.
    std::mutex clientLock;
    bool cancelled = false;

    void connect(Way &way);
    void dropStaleConnection(Way &way);
    // One attempt on `way`: the answer, or why there is none. With `rows`,
    // the binary rows are asked for, and an answer in them goes there (the
    // object returned is then empty).
    std::variant<QJsonObject, Failure> attempt(Way &way, const QJsonObject &request,
                                               std::string *rows);
    QJsonObject deliver(const QJsonObject &request, bool repeatable, std::string *rows = nullptr);
    QString unreachedMessage() const;
};

void HttpTransport::Private::connect(Way &way)
{
    way.client = std::make_unique<httplib::Client>(way.address.toStdString());
    httplib::Client *client = way.client.get();
    client->set_keep_alive(true);
    // The request goes out as headers and body; without this the body waits
    // for the acknowledgement of the headers.
    client->set_tcp_nodelay(true);
    client->set_follow_location(false);
    client->set_connection_timeout(options.connectTimeout);
    client->set_read_timeout(options.callTimeout);
    client->set_write_timeout(options.callTimeout);
    if (tls) {
        client->enable_server_certificate_verification(true);
        if (!options.caFile.isEmpty())
            client->set_ca_cert_path(options.caFile.toStdString());
        if (!way.sessions)
            way.sessions = std::make_unique<TlsSessions>();
        if (SSL_CTX *ctx = client->ssl_context())
            way.sessions->attach(ctx);
    }
}

// A request that is not repeatable is never sent twice (a call may store
// something), so a kept connection the server may have closed is replaced
// before the request goes out rather than after it failed: when the server
// said it closes, when it has said or sent anything since, or when it has
// been idle for about as long as the server keeps it.
void HttpTransport::Private::dropStaleConnection(Way &way)
{
    if (!way.client->is_socket_open())
        return;
    const auto idle = Clock::now() - way.lastAnswer;
    const bool tooLong =
        way.keepAlive.count() >= 0 && idle + std::chrono::milliseconds(1000) >= way.keepAlive;
    if (way.serverCloses || tooLong || peerLetGo(int(way.client->socket()))) {
        way.client.reset();
        connect(way);
    }
}

QString HttpTransport::Private::unreachedMessage() const
{
    if (ways.size() == 1) {
        return QStringLiteral("No se pudo conectar con el servidor de aplicaciones en %1; "
                              "compruebe que esté en marcha y que la dirección sea correcta.")
            .arg(ways.front().address);
    }
    QStringList all;
    for (const Way &way : ways)
        all.append(way.address);
    return QStringLiteral("No se pudo conectar con ninguno de los servidores de aplicaciones "
                          "(%1); compruebe que estén en marcha y que las direcciones sean "
                          "correctas.")
        .arg(all.join(QStringLiteral(", ")));
}

std::variant<QJsonObject, Failure>
HttpTransport::Private::attempt(Way &way, const QJsonObject &request, std::string *rows)
{
    const Clock::time_point start = Clock::now();
    const auto late = [&] { return Clock::now() - start >= options.callTimeout; };
    {
        const std::lock_guard<std::mutex> lock(clientLock);
        if (cancelled) {
            transportError(
                QStringLiteral("Se canceló la llamada al servidor de aplicaciones en %1.")
                    .arg(way.address));
        }
        dropStaleConnection(way);
    }

    httplib::Request req;
    req.method = "POST";
    req.path = kPath;
    req.headers = {{"Accept", rows ? std::string(wire::kRowsMediaType) + ", application/json"
                                   : std::string("application/json")},
                   {"Content-Type", "application/json"}};
    req.body = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
    req.progress = [&](uint64_t, uint64_t) { return !late(); };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = way.client->send(req, res, error);
    // The body held the password of a login; it is not kept.
    std::fill(req.body.begin(), req.body.end(), '\0');

    using Kind = Failure::Kind;
    if (!sent) {
        switch (error) {
        case httplib::Error::Connection:
            return Failure{Kind::Unreached,
                           QStringLiteral("No se pudo conectar con el servidor de aplicaciones en "
                                          "%1; compruebe que esté en marcha y que la dirección "
                                          "sea correcta.")
                               .arg(way.address)};
        case httplib::Error::ConnectionTimeout:
            return Failure{Kind::Unreached,
                           QStringLiteral("El servidor de aplicaciones en %1 no aceptó la "
                                          "conexión en %2 segundos.")
                               .arg(way.address, seconds(options.connectTimeout))};
        case httplib::Error::SSLConnection:
            return Failure{Kind::Unreached,
                           QStringLiteral("No se pudo establecer una conexión segura con el "
                                          "servidor de aplicaciones en %1.")
                               .arg(way.address)};
        case httplib::Error::SSLServerVerification:
            return Failure{Kind::Final,
                           QStringLiteral("No se pudo verificar el certificado del servidor de "
                                          "aplicaciones en %1; no es de confianza o no es de ese "
                                          "servidor. Si el servidor usa una autoridad propia, "
                                          "indique su certificado (PEM) en la variable de entorno "
                                          "VANDRA_CA_FILE.")
                               .arg(way.address)};
        case httplib::Error::SSLLoadingCerts:
            return Failure{Kind::Final,
                           QStringLiteral("No se pudieron leer los certificados de confianza para "
                                          "conectar con %1.")
                               .arg(way.address)};
        default:
            if (error == httplib::Error::Canceled || late()) {
                return Failure{Kind::Late,
                               QStringLiteral("El servidor de aplicaciones en %1 no respondió en "
                                              "%2 segundos.")
                                   .arg(way.address, seconds(options.callTimeout))};
            }
            return Failure{Kind::Lost,
                           QStringLiteral("Se interrumpió la comunicación con el servidor de "
                                          "aplicaciones en %1.")
                               .arg(way.address)};
        }
    }

    way.lastAnswer = Clock::now();
    way.keepAlive = keptFor(res.get_header_value("Keep-Alive"));
    way.serverCloses = res.get_header_value("Connection") == "close";

    if (rows && res.status == 200 &&
        res.get_header_value("Content-Type") == std::string_view(wire::kRowsMediaType)) {
        *rows = std::move(res.body);
        return QJsonObject();
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res.body), &parse);
    if (parse.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject answer = doc.object();
        if (res.status == 200 || protocol::isError(answer))
            return answer;
    }
    return Failure{Kind::Final,
                   QStringLiteral("El servidor de aplicaciones en %1 respondió con el estado "
                                  "HTTP %2 y sin una respuesta del protocolo; compruebe la "
                                  "dirección.")
                       .arg(way.address)
                       .arg(res.status)};
}

// Tries the server of the last answer first, then the others in the order
// of the list. A server that could not be reached gives way to the next
// one; a lost answer of a repeatable request sends it again (a bounded
// number of times), on the next server when there is another; anything
// else ends the call.
QJsonObject HttpTransport::Private::deliver(const QJsonObject &request, bool repeatable,
                                            std::string *rows)
{
    const SigPipeBlocked quiet;
    int resends = 0;
    size_t unreached = 0; // servers in a row that could not be reached
    // Once a request may have arrived, no server reached afterwards does
    // not make it one that never went out.
    QString lost;
    for (;;) {
        Way &way = ways[current];
        std::variant<QJsonObject, Failure> outcome = attempt(way, request, rows);
        if (QJsonObject *answer = std::get_if<QJsonObject>(&outcome))
            return std::move(*answer);
        const Failure &failure = std::get<Failure>(outcome);
        switch (failure.kind) {
        case Failure::Kind::Final:
            transportError(failure.message);
        case Failure::Kind::Unreached:
            if (++unreached >= ways.size()) {
                if (!lost.isEmpty())
                    transportError(lost);
                transportError(ways.size() == 1 ? failure.message : unreachedMessage());
            }
            current = (current + 1) % ways.size();
            continue;
        case Failure::Kind::Late:
            // Waiting as long again for the same server would double the
            // user's wait for nothing.
            if (!repeatable || ways.size() == 1 || resends >= kResends)
                transportError(failure.message);
            break;
        case Failure::Kind::Lost:
            if (!repeatable || resends >= kResends)
                transportError(failure.message);
            break;
        }
        lost = failure.message;
        ++resends;
        unreached = 0;
        current = (current + 1) % ways.size();
    }
}

HttpTransport::HttpTransport(const QString &server, bool secure)
    : HttpTransport(server, secure, Options())
{
}

HttpTransport::HttpTransport(const QString &servers, bool secure, Options options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    d->tls = secure;
    const QStringList list = servers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &server : list) {
        QString text = server.trimmed();
        if (text.isEmpty())
            continue;
        if (!text.contains(QLatin1String("://")))
            text = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + text;
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
            transportError(QStringLiteral("La dirección del servidor de aplicaciones «%1» no es "
                                          "válida; use servidor o servidor:puerto.")
                               .arg(server.trimmed()));
        }
        const bool tls = scheme == QLatin1String("https");
        if (tls != secure) {
            // The sign-on's protocol says whether the way is encrypted; an
            // address may not quietly say otherwise.
            transportError(QStringLiteral("La dirección del servidor de aplicaciones «%1» no es de "
                                          "protocolo %2.")
                               .arg(server.trimmed(),
                                    secure ? QStringLiteral("https") : QStringLiteral("http")));
        }
        const int port = url.port(tls ? kDefaultHttpsPort : kDefaultHttpPort);
        QString host = url.host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        Way way;
        way.address = QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
        d->connect(way);
        d->ways.push_back(std::move(way));
    }
    if (d->ways.empty()) {
        transportError(QStringLiteral("La dirección del servidor de aplicaciones «%1» no es "
                                      "válida; use servidor o servidor:puerto.")
                           .arg(servers));
    }
}

HttpTransport::~HttpTransport()
{
    // Closing a TLS connection writes to it.
    const SigPipeBlocked quiet;
    d.reset();
}

void HttpTransport::setCancelled(bool cancelled)
{
    const std::lock_guard<std::mutex> lock(d->clientLock);
    d->cancelled = cancelled;
    // Shutting the socket down is the one thing safe to do to a call under
    // way on another thread: it fails at once, and the connection is made
    // anew for the next call.
    if (cancelled) {
        for (Way &way : d->ways) {
            if (way.client)
                way.client->stop();
        }
    }
}

HttpTransport::TlsHandshakes HttpTransport::tlsHandshakes()
{
    return {s_fullHandshakes.load(), s_resumedHandshakes.load()};
}

QString HttpTransport::address() const
{
    return d->ways[d->current].address;
}

QStringList HttpTransport::addresses() const
{
    QStringList all;
    for (const Way &way : d->ways)
        all.append(way.address);
    return all;
}

QJsonObject HttpTransport::send(const QJsonObject &request)
{
    return d->deliver(request, false);
}

QJsonObject HttpTransport::sendRepeatable(const QJsonObject &request)
{
    return d->deliver(request, true);
}

std::optional<DataPacket> HttpTransport::fetchPacket(const protocol::FetchRequest &request)
{
    std::string rows;
    const QJsonObject answer = d->deliver(protocol::encode(request), true, &rows);
    if (answer.isEmpty() && !rows.empty())
        return wire::decodePacketRows(QByteArrayView(rows.data(), qsizetype(rows.size())),
                                      request.form);
    protocol::throwIfError(answer);
    return protocol::decodeFetchAnswer(answer);
}

} // namespace platform::remote
