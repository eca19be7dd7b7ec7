#pragma once

#include "platform/core/export.h"

#include "platform/remote/transport.h"

#include <functional>

namespace platform::remote {

// In-process transport: hands the request object to a callable in the same
// thread (for the app server, RequestHandler::handle) and returns its answer.
// Nothing is serialized. A RemoteError or other exception escaping the
// callable becomes an error answer, so callers see the same thing as over a
// network transport.
class VANDRA_EXPORT LocalTransport final : public Transport
{
public:
    using Handler = std::function<QJsonObject(const QJsonObject &request)>;

    explicit LocalTransport(Handler handler);

    QJsonObject send(const QJsonObject &request) override;

private:
    Handler m_handler;
};

} // namespace platform::remote
