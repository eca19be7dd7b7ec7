#pragma once

#include "platform/core/export.h"

#include "appserver/http/requestdecoder.h"

#include <QString>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

class Router;
class TlsContext;

// One client connection, plain or TLS, read and written without a thread of
// its own: a silent or slow peer costs a socket and a timer. Each phase has a
// deadline: the TLS handshake, the request head, the whole request (then
// 408), writing the answer, and the wait for the next request of a kept
// connection. Requests are held to the decoder's limits and handed to the
// router one at a time; a request that could not be read whole closes the
// connection after its answer.
class VANDRA_EXPORT HttpConnection : public std::enable_shared_from_this<HttpConnection>
{
public:
    struct Limits
    {
        requestdecoder::Limits request;
        std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds headTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
        // Requests one kept connection may carry before it is closed.
        int maxRequests = 100;
    };

    // Starts serving `socket` (whose executor is a strand of its own), over
    // TLS when `tls` is given; the connection keeps that context until it
    // closes, whatever the server uses for later ones. `closed` is called
    // once the connection is gone.
    static std::shared_ptr<HttpConnection> start(boost::asio::ip::tcp::socket socket,
                                                 std::shared_ptr<TlsContext> tls,
                                                 const Limits &limits, Router &router,
                                                 const QString &remote,
                                                 std::function<void()> closed);

    virtual ~HttpConnection() = default;

    // From any thread: takes no further request; a connection waiting for one
    // closes now, one whose request is under way after its answer.
    virtual void stop() = 0;
};

} // namespace appserver
