/*
 * Builds the OpenSSL server context from a certificate chain and key file, and turns a failure
 * into a RemoteError carrying OpenSSL's own reason.
 */
#include "appserver/tlscontext.h"

#include "platform/remote/remoteerror.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

QString openSslError()
{
    char buffer[256] = {};
    // Takes the oldest queued error, then drops the rest so they cannot show up in a later report
    // on this thread.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("error desconocido");
    ERR_error_string_n(code, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

} // namespace

TlsContext::TlsContext(const QString &certificateFile, const QString &keyFile)
    : m_context(boost::asio::ssl::context::tls_server)
{
    SSL_CTX *ctx = m_context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // An error left by earlier OpenSSL calls would otherwise be reported as the reason for a
    // failure below.
    ERR_clear_error();
    const QByteArray cert = certificateFile.toLocal8Bit();
    const QByteArray key = keyFile.toLocal8Bit();
    // The key check comes last because it compares the two items loaded before it.
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("No se pudo leer el certificado TLS «%1» o su clave "
                                         "«%2»: %3")
                              .arg(certificateFile, keyFile, openSslError()));
    }
}

} // namespace appserver
