/*
 * Keeps signed-on sessions with an application server and sends reads, changes and method calls
 * over them. A sign-on source must be set first: open() asks it for the data, builds the transport
 * for its protocol, logs in and accepts the session only if the server has the expected identity.
 * Fetches, changes and calls pass through request(), which opens the connection on demand and
 * signs on again once when the session has been lost. Live connections are listed from
 * construction to destruction, so that find() can pick one by database name.
 */
#include "host/core/Usdcomconnection.h"

#include "platform/core/exception.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/transportregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <utility>

namespace Usdcomconnection {

using platform::remote::Client;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;
using platform::remote::Transport;

namespace {

// A static inside a function is built at its first use, so the source can be set even while other
// static objects are still being initialised.
std::function<TSignOn()> &signOnSource()
{
    static std::function<TSignOn()> source;
    return source;
}

// Live connections, oldest first, for find().
QList<SDCOMConnection *> &liveConnections()
{
    static QList<SDCOMConnection *> all;
    return all;
}

// Numbers start at 1 and grow with each accepted sign-on, so the higher number is the later
// session; the 0 that close() leaves means none.
quint64 nextConnectionNumber()
{
    static quint64 number = 0;
    return ++number;
}

// The SQLite file of the "local" protocol. A bare name (no '/', no suffix)
// is a database of the user's data folder; anything else is a path.
QString localDatabaseFile(const QString &alias)
{
    // "ventas" becomes ventas.sqlite in the data folder, whereas "ventas.db" has a suffix and
    // "datos/ventas" a slash, so both are used as they are, relative to the working directory.
    if (alias.contains(QLatin1Char('/')) || !QFileInfo(alias).suffix().isEmpty())
        return alias;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules ask for an absolute path here, so a relative value counts as unset.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/vandra/") + alias + QStringLiteral(".sqlite");
}

std::optional<TServerTimeouts> &hostTimeouts()
{
    static std::optional<TServerTimeouts> timeouts;
    return timeouts;
}

// What the host settled, else the environment's, else the defaults.
TServerTimeouts serverTimeouts()
{
    // Settings of the host replace the environment as a whole: the two variables are then not
    // read, and a bad value in them raises nothing.
    if (hostTimeouts())
        return *hostTimeouts();
    TServerTimeouts timeouts;
    for (const auto &[name, wait] : {std::pair{"VANDRA_CONNECT_TIMEOUT", &timeouts.connect},
                                     std::pair{"VANDRA_CALL_TIMEOUT", &timeouts.call}}) {
        const QString text = qEnvironmentVariable(name);
        if (text.trimmed().isEmpty())
            continue;
        try {
            *wait = timeoutFromText(text, QString::fromLatin1(name));
        } catch (const platform::core::Exception &e) {
            // A bad setting surfaces while connecting, so it is raised as a transport error, like
            // the other failures of makeTransport().
            throw RemoteError(ErrorCode::Transport, e.message());
        }
    }
    return timeouts;
}

std::shared_ptr<Transport> makeTransport(const TSignOn &signOn)
{
    // Case and outer spaces don't matter: " HTTPS " chooses the same branch as "https".
    const QString protocol = signOn.Protocolo.trimmed().toLower();
    if (protocol == QLatin1String("local")) {
        if (signOn.AliasCnx.trimmed().isEmpty()) {
            throw RemoteError(ErrorCode::Transport,
                              QStringLiteral("Falta el nombre de la base de datos de la conexión "
                                             "local."));
        }
        // An application server in this process: the transport plug-in of
        // the same name, loaded the first time.
        return platform::remote::createTransport(protocol, localDatabaseFile(signOn.AliasCnx));
    }
    // The same protocol over HTTP(S) to a vandra-appserver at
    // signOn.Servidor. A company's own certificate authority (or a
    // self-signed server) is trusted through VANDRA_CA_FILE.
    if (protocol == QLatin1String("http") || protocol == QLatin1String("https")) {
        if (signOn.Servidor.trimmed().isEmpty()) {
            throw RemoteError(ErrorCode::Transport,
                              QStringLiteral("Falta la dirección del servidor de aplicaciones."));
        }
        platform::remote::HttpTransport::Options options;
        options.caFile = qEnvironmentVariable("VANDRA_CA_FILE");
        // How long to wait for one server before going on with the next of
        // the list: settings of the office's network.
        const TServerTimeouts timeouts = serverTimeouts();
        options.connectTimeout = timeouts.connect;
        options.callTimeout = timeouts.call;
        return std::make_shared<platform::remote::HttpTransport>(
            signOn.Servidor, protocol == QLatin1String("https"), options);
    }
    throw RemoteError(ErrorCode::Transport,
                      QStringLiteral("Protocolo de conexión desconocido: «%1». Use local, http o "
                                     "https.")
                          .arg(signOn.Protocolo));
}

bool sameIdentity(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

std::chrono::milliseconds timeoutFromText(const QString &text, const QString &setting)
{
    // A decimal comma as Spanish writes it, or the point.
    QString number = text.trimmed();
    // Both marks become a decimal point, so neither can group thousands: "1.000" is one second,
    // and "1.000,5" turns into "1.000.5", which is refused.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    if (!ok || !(seconds > 0) || !(seconds <= kMaxTimeoutSeconds)) {
        throw platform::core::Exception(
            QStringLiteral("El tiempo de espera «%1» de %2 no es válido: escriba los segundos, "
                           "un número mayor que 0 y hasta %3 (por ejemplo 10 o 2,5).")
                .arg(text, setting)
                .arg(kMaxTimeoutSeconds));
    }
    // Adding 0.5 before the cut rounds to the nearest millisecond: "2,5" gives 2500. A tiny value
    // such as 0.0001 would round to 0, so the result is raised to 1 and a positive wait stays
    // positive.
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(seconds * 1000 + 0.5)));
}

void setServerTimeouts(const TServerTimeouts &timeouts)
{
    // The values are read when open() builds a transport, so a connection already open keeps its
    // own waits until it signs on again.
    hostTimeouts() = timeouts;
}

// The argument holds the variable's address as well as its present value, so the variable must
// outlive the call that writes the answer back.
TCallArg ByRef(QVariant &variable)
{
    TCallArg arg;
    arg.m_value = variable;
    arg.m_variant = &variable;
    return arg;
}

TCallArg ByRef(QString &variable)
{
    TCallArg arg;
    arg.m_value = variable;
    arg.m_string = &variable;
    return arg;
}

QList<platform::remote::CallArgument> TAppServer::wireArguments(const QList<TCallArg> &args)
{
    QList<platform::remote::CallArgument> wire;
    wire.reserve(args.size());
    // Order and number are kept, because call() later matches the answers to the caller's
    // variables by index. An argument counts as by reference when either pointer is set.
    for (const TCallArg &arg : args)
        wire.append({arg.m_value, arg.m_variant != nullptr || arg.m_string != nullptr});
    return wire;
}

platform::remote::protocol::CallRequest TAppServer::request(const QString &method,
                                                            const QList<TCallArg> &args)
{
    return Client::callRequest(method, wireArguments(args));
}

QVariant TAppServer::call(const QString &method, const QList<TCallArg> &args)
{
    QList<platform::remote::CallArgument> wire = wireArguments(args);
    // If the call throws, the loop below is not reached and the caller's variables keep their
    // values.
    const QVariant result = m_connection.call(method, wire);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].m_variant)
            *args[i].m_variant = wire[i].value;
        else if (args[i].m_string)
            *args[i].m_string = wire[i].value.toString();
    }
    return result;
}

SDCOMConnection::SDCOMConnection(QObject *owner) : QObject(owner)
{
    // Listed before it has a name or a session: find() reads DataBaseName at each search, so the
    // name may be set or changed later.
    liveConnections().append(this);
}

SDCOMConnection::~SDCOMConnection()
{
    close();
    liveConnections().removeOne(this);
}

void SDCOMConnection::open()
{
    // A non-null m_client means that login and the identity check have both succeeded. It is
    // assigned only at the end, so an error on the way leaves the connection closed and the next
    // open() starts over.
    if (m_client)
        return;
    const std::function<TSignOn()> &source = signOnSource();
    if (!source) {
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("No hay datos de inicio de sesión para conectar con el "
                                         "servidor de aplicaciones."));
    }
    platform::remote::SessionInfo session;
    std::unique_ptr<Client> client;
    {
        // The sign-on, with its password, lives only in this block.
        const TSignOn signOn = source();
        client = std::make_unique<Client>(makeTransport(signOn));
        // A user's connection: repeated reads are answered from it.
        client->setKeepsReads(true);
        session = client->login(signOn.AliasCnx, signOn.Usuario, signOn.Password);
    }
    // Both the GUID and the name must agree, apart from case and outer spaces; one difference is
    // enough to refuse the server.
    if (!sameIdentity(session.server.guid, ServerGUID) ||
        !sameIdentity(session.server.name, ServerName)) {
        try {
            client->logout();
        } catch (const std::exception &) {
            // The session is abandoned either way; the refusal below is what matters.
        }
        throw RemoteError(
            ErrorCode::Forbidden,
            QStringLiteral("El servidor de aplicaciones «%1» %2 no es el que espera "
                           "esta conexión («%3» %4); se cerró la sesión.")
                .arg(session.server.name, session.server.guid, ServerName, ServerGUID));
    }
    m_client = std::move(client);
    m_session = session;
    m_connectedAt = nextConnectionNumber();
}

void SDCOMConnection::close()
{
    if (!m_client)
        return;
    // The members are reset before the logout, so the connection already counts as closed whatever
    // the server answers. A failed logout is swallowed because the destructor calls this too, and
    // an exception leaving it would end the program.
    std::unique_ptr<Client> client = std::move(m_client);
    m_session = platform::remote::SessionInfo();
    m_connectedAt = 0;
    try {
        client->logout();
    } catch (const std::exception &) {
        // The server forgets an unused session by itself.
    }
}

// The return type is deduced from the body, so this definition has to stay above the methods that
// use it. `run` may be executed twice, and it receives the client as an argument because the
// second run works on a new one.
template <typename Request> auto SDCOMConnection::request(Request &&run)
{
    open();
    try {
        return run(*m_client);
    } catch (const RemoteError &e) {
        // Only a lost session is worth a new sign-on; other errors reach the caller after a single
        // attempt.
        if (e.code() != ErrorCode::Session)
            throw;
    }
    // Without close(), open() would find the old client and do nothing. The reads that client kept
    // are lost with it. An error of the second run, even another lost session, is passed on, so
    // there is no endless retry.
    close();
    open();
    return run(*m_client);
}

platform::remote::DataPacket SDCOMConnection::fetch(const QString &provider,
                                                    const QString &commandText,
                                                    const platform::remote::ParamList &params,
                                                    platform::remote::RowForm form)
{
    return request([&](Client &c) { return c.fetch(provider, commandText, params, form); });
}

platform::remote::DataPacket SDCOMConnection::fetch(const QString &provider,
                                                    const QString &commandText,
                                                    const platform::remote::ParamList &params,
                                                    const Client::Wait &wait,
                                                    platform::remote::RowForm form)
{
    return request([&](Client &c) { return c.fetch(provider, commandText, params, wait, form); });
}

std::optional<QList<platform::remote::FetchOutcome>>
SDCOMConnection::fetchTogether(const QList<platform::remote::protocol::FetchRequest> &reads,
                               const Client::Wait &wait)
{
    return request([&](Client &c) { return c.fetchTogether(reads, wait); });
}

platform::remote::DataPacket
SDCOMConnection::apply(const QString &provider, const QString &mainTable, bool auditFields,
                       const platform::remote::RowChange &change,
                       const QList<platform::remote::protocol::FetchRequest> &along)
{
    return request(
        [&](Client &c) { return c.apply(provider, mainTable, auditFields, change, along); });
}

QVariant SDCOMConnection::call(const QString &method, QList<platform::remote::CallArgument> &args)
{
    return request([&](Client &c) { return c.call(method, args); });
}

void SDCOMConnection::readAhead(const QList<platform::remote::protocol::FetchRequest> &reads,
                                const QList<platform::remote::protocol::CallRequest> &calls)
{
    // Does not go through request(): reading ahead is no reason to sign on, so a closed connection
    // ignores it.
    if (m_client)
        m_client->readAhead(reads, calls);
}

void SDCOMConnection::forgetReads()
{
    // A closed connection has no client and so no kept reads, which leaves nothing to forget.
    if (m_client)
        m_client->forgetReads();
}

void SDCOMConnection::forgetRead(const QString &provider, const QString &commandText,
                                 const platform::remote::ParamList &params)
{
    if (m_client)
        m_client->forgetRead(provider, commandText, params);
}

SDCOMConnection *SDCOMConnection::find(const QString &dataBaseName)
{
    if (dataBaseName.trimmed().isEmpty())
        return nullptr;
    SDCOMConnection *connected = nullptr;
    SDCOMConnection *newest = nullptr;
    for (SDCOMConnection *c : liveConnections()) {
        if (c->DataBaseName.trimmed().compare(dataBaseName.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        newest = c;
        // Among connected matches the latest sign-on wins, not the latest created: with numbers 7
        // and 3 in list order, the one with 7 is returned. Only when no match is connected does
        // the newest object serve, and its first request will open it.
        if (c->m_client && (!connected || c->m_connectedAt > connected->m_connectedAt))
            connected = c;
    }
    return connected ? connected : newest;
}

void SDCOMConnection::setSignOnSource(std::function<TSignOn()> source)
{
    // Takes effect at the next sign-on; sessions already open are left as they are. An empty
    // function makes later sign-ons fail.
    signOnSource() = std::move(source);
}

} // namespace Usdcomconnection
