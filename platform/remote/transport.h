#pragma once

#include "platform/remote/packet.h"

#include <QJsonObject>

#include <optional>

namespace platform::remote {

namespace protocol {
struct FetchRequest;
}

// The way to an application server: one JSON request in, one JSON answer out
// (docs/protocol.md). An error the server reports comes back as an error
// answer; a transport throws RemoteError (code Transport) only when it cannot
// deliver the request or read the answer. Calls are synchronous.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual QJsonObject send(const QJsonObject &request) = 0;

    // A transport inside the client's process may answer a fetch with the
    // typed rows as they are, saving the encoding of every value both ways;
    // it then gives the packet as the encoded answer would decode
    // (wire::deliverPacket) and throws the RemoteError the error answer
    // would. Nothing (the default): the fetch goes through send().
    virtual std::optional<DataPacket> fetchPacket(const protocol::FetchRequest &request)
    {
        Q_UNUSED(request);
        return std::nullopt;
    }
};

} // namespace platform::remote
