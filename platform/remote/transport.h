#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace platform::remote {

namespace protocol {
struct FetchRequest;
struct ApplyRequest;
} // namespace protocol

// What one read of several asked together got: its rows, or what its fetch
// alone would have thrown.
struct FetchOutcome
{
    DataPacket packet;
    std::exception_ptr error; // set when the read failed
};

// The way to an application server: one JSON request in, one JSON answer out
// (docs/protocol.md). An error the server reports comes back as an error
// answer; a transport throws RemoteError (code Transport) only when it cannot
// deliver the request or read the answer. Calls are synchronous.
class VANDRA_EXPORT Transport
{
public:
    virtual ~Transport() = default;
    virtual QJsonObject send(const QJsonObject &request) = 0;
    // The same for a request that may arrive more than once without harm (a
    // read, or a change carrying its own identifier, which the server
    // stores once): a transport that lost its answer may send it again, to
    // the same server or another.
    virtual QJsonObject sendRepeatable(const QJsonObject &request) { return send(request); }

    // A transport may answer a fetch with the typed rows itself: one inside
    // the client's process as they are, saving the encoding of every value
    // both ways, a network one from a form of its own (the HTTP transport's
    // binary rows); it then gives the packet as the encoded answer would
    // decode (wire::deliverPacket) and throws the RemoteError the error
    // answer would. Nothing (the default): the fetch goes through send().
    virtual std::optional<DataPacket> fetchPacket(const protocol::FetchRequest &request)
    {
        Q_UNUSED(request);
        return std::nullopt;
    }

    // The same for several fetches of one session in one request (a batch
    // of reads): an outcome per request, in order, as the batch's answers
    // would decode; throws what the batch as a whole would (the session,
    // the way). Nothing (the default): the batch goes through send().
    virtual std::optional<QList<FetchOutcome>>
    fetchPackets(const QList<protocol::FetchRequest> &requests)
    {
        Q_UNUSED(requests);
        return std::nullopt;
    }

    // The same for an apply: the change goes in as the encoded request would
    // decode (wire::deliverChange), the stored row comes back as the encoded
    // answer would decode. Nothing (the default): the apply goes through
    // send().
    virtual std::optional<DataPacket> applyPacket(const protocol::ApplyRequest &request)
    {
        Q_UNUSED(request);
        return std::nullopt;
    }

    // Whether a fetch (fetchPacket(), fetchPackets(), and where they answer
    // nothing send() of a fetch request or of a batch of fetches) may run on
    // a thread other than the one that made the transport; one call at a
    // time all the same.
    virtual bool fetchesFromAnyThread() const { return false; }
    // Whether every request (send(), sendRepeatable()) may run on another
    // thread, so that the caller's thread keeps its window painting
    // meanwhile (RequestWait); one call at a time all the same.
    virtual bool sendsFromAnyThread() const { return false; }

    // Called from another thread while a call runs (or is about to start)
    // whose answer nobody waits for any more: the call ends as soon as it
    // can, with a RemoteError, and so does every call after it until
    // setCancelled(false). Thread-safe.
    virtual void setCancelled(bool cancelled) { Q_UNUSED(cancelled); }

    // The server the next request goes to, as messages name it; empty for
    // one inside this process.
    virtual QString address() const { return QString(); }
};

} // namespace platform::remote
