/*
 * Runs the handler inside send() and turns what it throws into an error answer; a missing handler
 * is found before the try block and so reaches the caller as an exception.
 */
#include "platform/remote/localtransport.h"

#include "platform/remote/protocol.h"

namespace platform::remote {

LocalTransport::LocalTransport(Handler handler) : m_handler(std::move(handler)) {}

QJsonObject LocalTransport::send(const QJsonObject &request)
{
    if (!m_handler) {
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("No hay un servidor de aplicaciones local."));
    }
    // RemoteError must be caught before its base class Exception, or its code would be replaced by
    // Internal.
    try {
        return m_handler(request);
    } catch (const RemoteError &e) {
        return protocol::errorAnswer(e.code(), e.message());
    } catch (const platform::core::Exception &e) {
        return protocol::errorAnswer(ErrorCode::Internal, e.message());
    } catch (const std::exception &) {
        return protocol::errorAnswer(ErrorCode::Internal,
                                     QStringLiteral("Error interno del servidor de aplicaciones."));
    }
}

} // namespace platform::remote
