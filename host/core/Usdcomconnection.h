#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/remote/client.h"
#include "platform/remote/protocol.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace Usdcomconnection {

class SDCOMConnection;

// How long an HTTP(S) connection waits for each server of its list before
// going on with the next: to connect, and for the whole answer of a call.
struct VANDRA_EXPORT TServerTimeouts
{
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds call{std::chrono::seconds(60)};
};

// The longest wait a setting may ask for, in seconds.
inline constexpr int kMaxTimeoutSeconds = 3600;

// A wait as a setting writes it, in seconds ("10", "2.5" or "2,5"): more
// than 0 and up to kMaxTimeoutSeconds. Anything else throws a
// platform::core::Exception whose Spanish message names `setting` (as the
// user wrote it: "VANDRA_CALL_TIMEOUT", "--call-timeout") and the range.
VANDRA_EXPORT std::chrono::milliseconds timeoutFromText(const QString &text,
                                                        const QString &setting);

// The waits of every later HTTP(S) sign-on, as the host program settled
// them (from its command line, environment and vandra.conf). Until a host
// sets them, the environment's VANDRA_CONNECT_TIMEOUT and
// VANDRA_CALL_TIMEOUT, else the defaults, apply; a bad value there makes the
// sign-on fail with timeoutFromText()'s message.
VANDRA_EXPORT void setServerTimeouts(const TServerTimeouts &timeouts);

// What a connection signs on with: the transport ("local", "http",
// "https"), the database alias, the server address (remote transports),
// the account and its password. The password is only handed to the login
// request; the connection never keeps it.
struct VANDRA_EXPORT TSignOn
{
    QString Protocolo;
    QString AliasCnx;
    QString Servidor;
    QString Usuario;
    QString Password;
};

// One positional argument of a late-bound call. By value: a copy travels to
// the server and nothing comes back. By reference (ByRef): the caller's
// variable travels and receives the value the server leaves in it.
class VANDRA_EXPORT TCallArg final
{
public:
    // Any value a QVariant holds (QVariant, QString, int, double, a list...).
    template <typename T>
    requires std::is_constructible_v<QVariant, const T &> TCallArg(const T &value) : m_value(value)
    {
    }

    friend TCallArg ByRef(QVariant &variable);
    friend TCallArg ByRef(QString &variable);

private:
    friend class TAppServer;
    TCallArg() = default;

    QVariant m_value;
    QVariant *m_variant = nullptr;
    QString *m_string = nullptr;
};

// The caller's variable, passed by reference.
VANDRA_EXPORT TCallArg ByRef(QVariant &variable);
VANDRA_EXPORT TCallArg ByRef(QString &variable);

// The application-server object of a connection: methods called by name,
// late bound, with positional arguments.
//
//   QVariant codes = QVariantList{QStringLiteral("\"VNmConce\",\"VNmBepro\"")};
//   QVariant result;
//   DCOMCnction->AppServer().call(QStringLiteral("BuscarPathProgramaArreglo"),
//                                 {ByRef(codes), credentials, ByRef(gStTipoUsuario),
//                                  ByRef(gStCodiUsua), ByRef(result)});
//   // result.toList().at(0) is the comma text of paths
//
// A QString variable passed by reference takes the text of the server's
// value. The server's refusal is a platform::remote::RemoteError with its
// Spanish message; the variables are then left as they were.
class VANDRA_EXPORT TAppServer final
{
public:
    // Connects first when the connection is closed. Returns the method's
    // result (null when it has none).
    QVariant call(const QString &method, const QList<TCallArg> &args = {});

    // The request call() sends, for asking it ahead (SDCOMConnection::readAhead)
    // when the method only reads.
    static platform::remote::protocol::CallRequest request(const QString &method,
                                                           const QList<TCallArg> &args = {});

private:
    static QList<platform::remote::CallArgument> wireArguments(const QList<TCallArg> &args);
    friend class SDCOMConnection;
    explicit TAppServer(SDCOMConnection &connection) : m_connection(connection) {}

    SDCOMConnection &m_connection;
};

// The connection to the application server (component DCOMCnction of a
// window).
//
// Opening signs on with the process's sign-on (see setSignOnSource; the
// general package supplies the host's globals) and picks the transport
// from its protocol:
//   "local"   the application server runs in this process over an SQLite
//             file: AliasCnx is the file's path, or, when it has neither a
//             '/' nor a suffix, the name of a file
//             ${XDG_DATA_HOME:-~/.local/share}/vandra/<alias>.sqlite;
//   "http", "https"  a vandra-appserver at Servidor ("host[:port]"),
//             over HTTP or HTTPS (certificates to trust beyond the
//             system's: the PEM file VANDRA_CA_FILE names);
//   anything else is refused.
// The server states its identity when the session opens; a server whose
// guid or name differs from ServerGUID / ServerName (letter case aside) is
// refused and its session closed at once.
//
// Datasets connect it when they first need it (open, post, delete) and so
// does AppServer(). Closing ends the session on the server; the rows
// datasets already hold stay with them.
//
// Datasets that name no RemoteServer reach the server through the
// connection of their DataBaseName: see find().
class VANDRA_EXPORT SDCOMConnection : public QObject, public platform::core::Component
{
    Q_OBJECT

public:
    explicit SDCOMConnection(QObject *owner = nullptr);
    ~SDCOMConnection() override; // closes the session

    // The server this connection talks to, compared with the identity the
    // server states at login.
    QString ServerGUID;
    QString ServerName;
    // The database name datasets without RemoteServer use to reach this
    // connection ("DBVandra": the suite's one database).
    QString DataBaseName = QStringLiteral("DBVandra");

    bool Connected() const { return m_client != nullptr; }
    void setConnected(bool connected) { connected ? open() : close(); }
    // Nothing when already open. Throws the server's or the transport's
    // Spanish message and stays closed on failure.
    void open();
    // Nothing when closed. Never throws: the session is forgotten here even
    // when the server cannot be told.
    void close();

    // The open session: the account signed on and the companies it may use.
    // Empty while closed.
    platform::remote::AccountInfo Account() const { return m_session.account; }
    QList<platform::remote::CompanyRef> Companies() const { return m_session.companies; }
    const platform::remote::SessionInfo &Session() const { return m_session; }

    TAppServer AppServer() { return TAppServer(*this); }

    // The requests of datasets and AppServer(), in the open session,
    // connecting first when closed. A session the server no longer knows
    // (expired, or ended on the server) is signed on again and the request
    // repeated once: the server refused it before doing anything.
    // `form` as Client::fetch takes it.
    platform::remote::DataPacket
    fetch(const QString &provider, const QString &commandText,
          const platform::remote::ParamList &params,
          platform::remote::RowForm form = platform::remote::RowForm::Rows);
    // The fetch with the call to the server on a worker thread while `wait`
    // runs here (see platform::remote::Client); giving up throws.
    platform::remote::DataPacket
    fetch(const QString &provider, const QString &commandText,
          const platform::remote::ParamList &params, const platform::remote::Client::Wait &wait,
          platform::remote::RowForm form = platform::remote::RowForm::Rows);
    // Several reads in one request through `wait` (Client::fetchTogether):
    // nothing from a server without batches.
    std::optional<QList<platform::remote::FetchOutcome>>
    fetchTogether(const QList<platform::remote::protocol::FetchRequest> &reads,
                  const platform::remote::Client::Wait &wait);
    // `along`: reads made right after the store, in the same request.
    platform::remote::DataPacket
    apply(const QString &provider, const QString &mainTable, bool auditFields,
          const platform::remote::RowChange &change,
          const QList<platform::remote::protocol::FetchRequest> &along = {});
    QVariant call(const QString &method, QList<platform::remote::CallArgument> &args);

    // Reads answered from the connection (see platform::remote::Client): asks
    // in one request for those of `reads` not answered yet; nothing while
    // closed, and never throws.
    // `calls`: method calls that only read, answered in the same request
    // and kept for the first call() with the same arguments.
    void readAhead(const QList<platform::remote::protocol::FetchRequest> &reads,
                   const QList<platform::remote::protocol::CallRequest> &calls = {});
    // Forgets the answers kept for repeated reads (a refresh, another company).
    void forgetReads();
    // Forgets the answer kept for one read only.
    void forgetRead(const QString &provider, const QString &commandText,
                    const platform::remote::ParamList &params);

    // The connection a dataset with this database name reaches the server
    // through: of the live connections whose DataBaseName equals the name
    // (letter case aside), the one connected last that is still connected,
    // else the one created last. nullptr when there is none (or the name is
    // empty).
    static SDCOMConnection *find(const QString &dataBaseName);

    // Where connections take their sign-on from when they open. The host's
    // general package sets it to its sign-on globals; without a source,
    // opening fails with a Spanish message.
    static void setSignOnSource(std::function<TSignOn()> source);

private:
    template <typename Request> auto request(Request &&run);

    std::unique_ptr<platform::remote::Client> m_client;
    platform::remote::SessionInfo m_session;
    quint64 m_connectedAt = 0; // order of connection, for find()
};

} // namespace Usdcomconnection
