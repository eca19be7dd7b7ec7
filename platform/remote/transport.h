#pragma once

#include <QJsonObject>

namespace platform::remote {

// The way to an application server: one JSON request in, one JSON answer out
// (docs/protocol.md). An error the server reports comes back as an error
// answer; a transport throws RemoteError (code Transport) only when it cannot
// deliver the request or read the answer. Calls are synchronous.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual QJsonObject send(const QJsonObject &request) = 0;
};

} // namespace platform::remote
