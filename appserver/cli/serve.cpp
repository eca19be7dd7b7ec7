// vandra-appserver serve: the protocol over HTTP(S) until SIGTERM or SIGINT.
#include "appserver/cli/command.h"

#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "appserver/http/httpserver.h"
#include "appserver/log/serverlog.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>

#include <algorithm>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <pthread.h>

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

bool isIpAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    in6_addr buffer{};
    return inet_pton(AF_INET, text.constData(), &buffer) == 1 ||
           inet_pton(AF_INET6, text.constData(), &buffer) == 1;
}

bool isLoopback(const QString &host)
{
    return host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

// "host:port", "[v6]:port" or "port".
std::pair<QString, int> listenAddress(const QString &text)
{
    QString host = QStringLiteral("127.0.0.1");
    QString port = text.trimmed();
    const qsizetype colon = port.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = port.left(colon);
        port = port.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 0 || number > 65535 || !isIpAddress(host)) {
        usage(QStringLiteral("La dirección «%1» no es válida; use DIRECCIÓN:PUERTO con una "
                             "dirección IP, por ejemplo 127.0.0.1:8080.")
                  .arg(text));
    }
    return {host, number};
}

// SIGHUP: the certificate and key are read again; what happened goes to the
// log, and a pair that cannot be read leaves the one in use serving.
void reloadCertificate(appserver::HttpServer &server, const appserver::HttpServer::Options &http)
{
    using appserver::serverlog::Level;
    if (!server.tls()) {
        appserver::serverlog::write(Level::Warning,
                                    QStringLiteral("SIGHUP recibido: el servidor no usa TLS, no "
                                                   "hay certificado que recargar; se ignora."));
        return;
    }
    try {
        const QDateTime notAfter = server.reloadTls();
        appserver::serverlog::write(
            Level::Info,
            QStringLiteral("certificado TLS recargado de «%1» (válido hasta %2): las conexiones "
                           "nuevas lo usan, las abiertas siguen con el anterior hasta cerrarse.")
                .arg(http.tlsCertificate, notAfter.toString(Qt::ISODate)));
    } catch (const RemoteError &e) {
        appserver::serverlog::write(
            Level::Error,
            QStringLiteral("no se recargó el certificado TLS (se sigue usando el anterior): %1")
                .arg(e.message()));
    }
}

} // namespace

int runServe(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    if (args.size() != 1)
        usage(QStringLiteral("serve no lleva argumentos además de sus opciones."));
    // Qt's own warnings (the database drivers') join the log from the start.
    appserver::serverlog::installQtMessageHandler();
    appserver::ServerSettings settings;
    settings.database = databaseOf(parser, o, args);
    settings.databaseAlias = parser.value(o.alias);
    settings.readerRole = parser.value(o.readerRole);
    settings.statementTimeout =
        std::chrono::seconds(number(parser, o.statementTimeout, 1, 24 * 3600));

    appserver::HttpServer::Options http;
    const auto [host, port] = listenAddress(parser.value(o.listen));
    http.host = host;
    http.port = port;
    http.tlsCertificate = parser.value(o.tlsCert);
    http.tlsKey = parser.value(o.tlsKey);
    http.workers = number(parser, o.workers, 1, 256);
    http.connections = number(parser, o.connections, 1, 1000000);
    http.connectionsPerAddress = number(parser, o.connectionsPerAddress, 1, 1000000);
    settings.answerLimits.maxRows = number(parser, o.maxRows, 1, 100000000);
    settings.answerLimits.maxBytes = qint64(number(parser, o.maxAnswer, 1, 4096)) * 1024 * 1024;
    // Several people may sign on with one account: by default it may use
    // half of the database connections, never all of them.
    settings.statementsPerAccount = parser.isSet(o.statementsPerAccount)
                                        ? number(parser, o.statementsPerAccount, 0, 256)
                                        : std::max(2, http.workers / 2);
    http.maxBodyBytes = number(parser, o.maxBody, 1024, 1024 * 1024 * 1024);
    http.requestTimeout = std::chrono::seconds(number(parser, o.requestTimeout, 1, 3600));
    http.log = appserver::serverlog::queue();

    // Refuse to start rather than fail every call: the database must be
    // there, at this server's schema, and the reader role as limited as it
    // must be.
    {
        appserver::DatabaseOptions options;
        options.readerRole = settings.readerRole;
        options.statementTimeout = settings.statementTimeout;
        appserver::Database db(appserver::DatabaseUrl::parse(settings.database),
                               appserver::Database::OpenMode::Existing, options);
        appserver::Schema::requireCurrent(db);
        // Sessions live in the database so that every server process shares
        // them; a read-only file cannot hold them.
        if (db.isReadOnly()) {
            throw RemoteError(ErrorCode::Database,
                              QStringLiteral("La base de datos «%1» es de solo lectura y el "
                                             "servidor necesita escribir en ella (las sesiones). "
                                             "Dé permiso de escritura sobre el archivo y su "
                                             "carpeta, o consúltela con el protocolo «local».")
                                  .arg(db.url().displayName()));
        }
        db.connectReader();
    }

    // Signals are taken by one thread of their own, so that stopping and
    // reloading the certificate are ordinary calls and no worker is
    // interrupted mid-call.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    appserver::HttpServer server(settings, http);
    server.bind();
    const bool loopback = isLoopback(host);
    using appserver::serverlog::Level;
    appserver::serverlog::write(
        Level::Info,
        QStringLiteral("vandra-appserver escuchando en %1 (base de datos %2, %3 "
                       "trabajadores)")
            .arg(server.address(), appserver::DatabaseUrl::parse(settings.database).displayName())
            .arg(http.workers));
    if (!loopback && http.tlsCertificate.isEmpty()) {
        appserver::serverlog::write(
            Level::Warning, QStringLiteral("sin TLS las contraseñas y los datos viajan sin "
                                           "cifrar por la red; use --tls-cert y --tls-key."));
    }

    std::thread waiter([&server, &http, handled] {
        for (;;) {
            int signal = 0;
            if (sigwait(&handled, &signal) != 0)
                continue;
            if (signal != SIGHUP)
                break;
            reloadCertificate(server, http);
        }
        server.stop();
    });
    server.serve();
    // serve() also returns when stopped some other way; wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    appserver::serverlog::write(Level::Info, QStringLiteral("vandra-appserver detenido."));
    // SIGTERM or SIGINT ends here: every line is out before the process.
    appserver::serverlog::flush();
    return 0;
}

} // namespace appserver::cli
