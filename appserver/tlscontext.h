#pragma once

#include <QString>

#include <boost/asio/ssl/context.hpp>

namespace appserver {

// The server side of TLS: a certificate chain and its private key (PEM),
// TLS 1.2 or later. The context owns what OpenSSL allocated for it and frees
// it with itself.
class TlsContext final
{
public:
    // Throws RemoteError with a Spanish message naming the files when they
    // cannot be read or do not belong together.
    TlsContext(const QString &certificateFile, const QString &keyFile);
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    boost::asio::ssl::context &context() { return m_context; }

private:
    boost::asio::ssl::context m_context;
};

} // namespace appserver
