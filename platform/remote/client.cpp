#include "platform/remote/client.h"

namespace platform::remote {

Client::Client(std::shared_ptr<Transport> transport) : m_transport(std::move(transport)) {}

QJsonObject Client::send(const QJsonObject &request)
{
    if (!m_transport) {
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    }
    QJsonObject answer = m_transport->send(request);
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
        answer = protocol::decodeLoginAnswer(send(request));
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
        if (std::optional<DataPacket> packet = m_transport->fetchPacket(request))
            return *std::move(packet);
    }
    return protocol::decodeFetchAnswer(send(protocol::encode(request)));
}

DataPacket Client::apply(const QString &provider, const QString &mainTable, bool auditFields,
                         const RowChange &change)
{
    const QJsonObject answer = send(protocol::encode(
        protocol::ApplyRequest{token(), provider, mainTable, auditFields, change}));
    return protocol::decodeApplyAnswer(answer);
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
    send(protocol::encodeLogout(session));
}

} // namespace platform::remote
