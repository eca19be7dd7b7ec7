#pragma once

#include "platform/core/export.h"

#include <QDateTime>
#include <QString>

#include <boost/asio/ssl/context.hpp>

namespace appserver {

// The server side of TLS: a certificate chain and its private key (PEM),
// TLS 1.2 or later. The context owns what OpenSSL allocated for it and frees
// it with itself.
class VANDRA_EXPORT TlsContext final
{
public:
    // Throws RemoteError with a Spanish message naming the file that cannot
    // be read, or both when they do not belong together. The message never
    // holds what the files contain.
    TlsContext(const QString &certificateFile, const QString &keyFile);
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    boost::asio::ssl::context &context() { return m_context; }
    // The end of the certificate's validity (UTC).
    const QDateTime &notAfter() const { return m_notAfter; }

private:
    boost::asio::ssl::context m_context;
    QDateTime m_notAfter;
};

} // namespace appserver
