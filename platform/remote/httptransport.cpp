#include "platform/remote/httptransport.h"

#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QJsonDocument>
#include <QUrl>

#include <httplib.h>

namespace platform::remote {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void transportError(const QString &message)
{
    throw RemoteError(ErrorCode::Transport, message);
}

QString seconds(std::chrono::milliseconds d)
{
    return QString::number(double(d.count()) / 1000.0);
}

} // namespace

struct HttpTransport::Private
{
    QString address;
    Options options;
    std::unique_ptr<httplib::Client> client;
};

HttpTransport::HttpTransport(const QString &server, bool secure)
    : HttpTransport(server, secure, Options())
{
}

HttpTransport::HttpTransport(const QString &server, bool secure, Options options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    QString text = server.trimmed();
    if (!text.contains(QLatin1String("://")))
        text = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + text;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        transportError(QStringLiteral("La dirección del servidor de aplicaciones «%1» no es "
                                      "válida; use servidor o servidor:puerto.")
                           .arg(server));
    }
    const bool tls = scheme == QLatin1String("https");
    if (tls != secure) {
        // The sign-on's protocol says whether the way is encrypted; an
        // address may not quietly say otherwise.
        transportError(QStringLiteral("La dirección del servidor de aplicaciones «%1» no es de "
                                      "protocolo %2.")
                           .arg(server, secure ? QStringLiteral("https") : QStringLiteral("http")));
    }
    const int port = url.port(tls ? kDefaultHttpsPort : kDefaultHttpPort);
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    d->address = QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);

    d->client = std::make_unique<httplib::Client>(d->address.toStdString());
    d->client->set_keep_alive(true);
    // The request goes out as headers and body; without this the body waits
    // for the acknowledgement of the headers.
    d->client->set_tcp_nodelay(true);
    d->client->set_follow_location(false);
    d->client->set_connection_timeout(d->options.connectTimeout);
    d->client->set_read_timeout(d->options.callTimeout);
    d->client->set_write_timeout(d->options.callTimeout);
    if (tls) {
        d->client->enable_server_certificate_verification(true);
        if (!d->options.caFile.isEmpty())
            d->client->set_ca_cert_path(d->options.caFile.toStdString());
    }
}

HttpTransport::~HttpTransport() = default;

QString HttpTransport::address() const
{
    return d->address;
}

QJsonObject HttpTransport::send(const QJsonObject &request)
{
    const Clock::time_point start = Clock::now();
    const auto late = [&] { return Clock::now() - start >= d->options.callTimeout; };

    httplib::Request req;
    req.method = "POST";
    req.path = kPath;
    req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    req.body = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
    req.progress = [&](uint64_t, uint64_t) { return !late(); };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = d->client->send(req, res, error);
    // The body held the password of a login; it is not kept.
    std::fill(req.body.begin(), req.body.end(), '\0');

    if (!sent) {
        switch (error) {
        case httplib::Error::Connection:
            transportError(QStringLiteral("No se pudo conectar con el servidor de aplicaciones en "
                                          "%1; compruebe que esté en marcha y que la dirección "
                                          "sea correcta.")
                               .arg(d->address));
        case httplib::Error::ConnectionTimeout:
            transportError(QStringLiteral("El servidor de aplicaciones en %1 no aceptó la conexión "
                                          "en %2 segundos.")
                               .arg(d->address, seconds(d->options.connectTimeout)));
        case httplib::Error::SSLConnection:
            transportError(QStringLiteral("No se pudo establecer una conexión segura con el "
                                          "servidor de aplicaciones en %1.")
                               .arg(d->address));
        case httplib::Error::SSLServerVerification:
            transportError(QStringLiteral("No se pudo verificar el certificado del servidor de "
                                          "aplicaciones en %1; no es de confianza o no es de ese "
                                          "servidor. Si el servidor usa una autoridad propia, "
                                          "indique su certificado (PEM) en la variable de entorno "
                                          "VANDRA_CA_FILE.")
                               .arg(d->address));
        case httplib::Error::SSLLoadingCerts:
            transportError(QStringLiteral("No se pudieron leer los certificados de confianza para "
                                          "conectar con %1.")
                               .arg(d->address));
        default:
            if (error == httplib::Error::Canceled || late()) {
                transportError(QStringLiteral("El servidor de aplicaciones en %1 no respondió en "
                                              "%2 segundos.")
                                   .arg(d->address, seconds(d->options.callTimeout)));
            }
            transportError(QStringLiteral("Se interrumpió la comunicación con el servidor de "
                                          "aplicaciones en %1.")
                               .arg(d->address));
        }
    }

    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res.body), &parse);
    if (parse.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject answer = doc.object();
        if (res.status == 200 || protocol::isError(answer))
            return answer;
    }
    transportError(QStringLiteral("El servidor de aplicaciones en %1 respondió con el estado HTTP "
                                  "%2 y sin una respuesta del protocolo; compruebe la dirección.")
                       .arg(d->address)
                       .arg(res.status));
}

} // namespace platform::remote
