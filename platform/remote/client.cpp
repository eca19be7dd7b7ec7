#include "platform/remote/client.h"

#include <atomic>

namespace platform::remote {

namespace {

DataPacket fetchThrough(Transport &transport, const protocol::FetchRequest &request)
{
    if (std::optional<DataPacket> packet = transport.fetchPacket(request))
        return *std::move(packet);
    QJsonObject answer = transport.sendRepeatable(protocol::encode(request));
    protocol::throwIfError(answer);
    return protocol::decodeFetchAnswer(answer);
}

} // namespace

Client::Client(std::shared_ptr<Transport> transport) : m_transport(std::move(transport)) {}

Client::~Client()
{
    settle();
}

void Client::settle()
{
    if (m_abandoned.joinable())
        m_abandoned.join();
    if (m_cancelled && m_transport)
        m_transport->setCancelled(false);
    m_cancelled = false;
}

QJsonObject Client::send(const QJsonObject &request, bool repeatable)
{
    if (!m_transport) {
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    }
    settle();
    QJsonObject answer =
        repeatable ? m_transport->sendRepeatable(request) : m_transport->send(request);
    protocol::throwIfError(answer);
    return answer;
}

const QString &Client::token() const
{
    if (m_token.isEmpty()) {
        throw RemoteError(
            ErrorCode::Session,
            QStringLiteral("No hay una sesión abierta con el servidor de aplicaciones."));
    }
    return m_token;
}

SessionInfo Client::login(const QString &database, const QString &user, const QString &password)
{
    if (loggedIn())
        logout();
    protocol::LoginAnswer answer;
    {
        // The request is the only place the password lives; it goes out of
        // scope with this block.
        const QJsonObject request =
            protocol::encode(protocol::LoginRequest{database, user, password});
        // A sign-on whose answer was lost leaves at most a session nobody
        // uses, which expires.
        answer = protocol::decodeLoginAnswer(send(request, true));
    }
    m_token = answer.token;
    m_session = answer.session;
    return m_session;
}

DataPacket Client::fetch(const QString &provider, const QString &commandText,
                         const ParamList &params)
{
    const protocol::FetchRequest request{token(), provider, commandText, params};
    if (m_transport) {
        settle();
        if (std::optional<DataPacket> packet = m_transport->fetchPacket(request))
            return *std::move(packet);
    }
    return protocol::decodeFetchAnswer(send(protocol::encode(request), true));
}

DataPacket Client::fetch(const QString &provider, const QString &commandText,
                         const ParamList &params, const Wait &wait)
{
    if (!wait || !m_transport || !m_transport->fetchesFromAnyThread())
        return fetch(provider, commandText, params);
    settle();
    struct Outcome
    {
        std::atomic<bool> done{false};
        DataPacket packet;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker holds what it uses, so a call given up may outlive this
    // frame; it touches nothing else of the client.
    std::thread worker([transport = m_transport,
                        request = protocol::FetchRequest{token(), provider, commandText, params},
                        outcome] {
        try {
            outcome->packet = fetchThrough(*transport, request);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done.store(true, std::memory_order_release);
    });
    const auto finished = [&outcome] { return outcome->done.load(std::memory_order_acquire); };
    bool waited = false;
    try {
        waited = wait(finished);
    } catch (...) {
        waited = false;
    }
    if (!waited) {
        // An answer that came as the user gave up is dropped all the same.
        if (finished()) {
            worker.join();
        } else {
            m_transport->setCancelled(true);
            m_cancelled = true;
            m_abandoned = std::move(worker);
        }
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("Se canceló la carga de los datos."));
    }
    worker.join();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(outcome->packet);
}

DataPacket Client::apply(const QString &provider, const QString &mainTable, bool auditFields,
                         const RowChange &change)
{
    protocol::ApplyRequest request{token(), provider, mainTable, auditFields, change, QString()};
    QJsonObject encoded = protocol::encode(request);
    encoded.remove(QStringLiteral("session"));
    if (encoded != m_unanswered || m_unansweredId.isEmpty()) {
        m_unanswered = encoded;
        m_unansweredId = protocol::newChangeId();
    }
    request.changeId = m_unansweredId;
    // Any answer, a refusal too, settles the change; only a failure of the
    // way keeps its identifier for the next try.
    try {
        DataPacket stored;
        std::optional<DataPacket> packet;
        if (m_transport) {
            settle();
            packet = m_transport->applyPacket(request);
        }
        stored = packet ? *std::move(packet)
                        : protocol::decodeApplyAnswer(send(protocol::encode(request), true));
        m_unanswered = QJsonObject();
        m_unansweredId.clear();
        return stored;
    } catch (const RemoteError &e) {
        if (e.code() != ErrorCode::Transport) {
            m_unanswered = QJsonObject();
            m_unansweredId.clear();
        }
        throw;
    }
}

QVariant Client::call(const QString &method, QList<CallArgument> &args)
{
    protocol::CallRequest request{token(), method, {}, {}};
    for (qsizetype i = 0; i < args.size(); ++i) {
        request.args.append(args[i].value);
        if (args[i].byReference)
            request.byReference.append(int(i));
    }
    const protocol::CallAnswer answer = protocol::decodeCallAnswer(send(protocol::encode(request)));
    if (answer.args.size() != args.size()) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("El servidor de aplicaciones devolvió %1 argumentos para "
                                         "una llamada con %2.")
                              .arg(answer.args.size())
                              .arg(args.size()));
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].byReference)
            args[i].value = answer.args[i];
    }
    return answer.result;
}

void Client::logout()
{
    if (m_token.isEmpty())
        return;
    const QString session = std::exchange(m_token, QString());
    m_session = SessionInfo();
    send(protocol::encodeLogout(session), true);
}

} // namespace platform::remote
