/*
 * Builds the server's TLS context from a certificate chain and a private key, and reads when the
 * certificate expires. The constructor sets the protocol rules, loads the certificate, then the
 * key, and throws at the first step that fails. The helpers turn OpenSSL's error queue into text
 * and its time format into a QDateTime.
 */
#include "appserver/http/tlscontext.h"

#include "platform/remote/remoteerror.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

QString openSslError()
{
    char buffer[256] = {};
    // Takes the oldest queued error, then empties the queue so that leftovers cannot turn up in a
    // later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("error desconocido");
    ERR_error_string_n(code, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

// A key protected by a passphrase is refused: OpenSSL would otherwise ask for
// it on the terminal, holding up the start or the reload that reads it.
int noPassphrase(char *, int, int, void *)
{
    // The return value is the passphrase's length; zero supplies none.
    return 0;
}

QDateTime notAfterOf(SSL_CTX *ctx)
{
    const X509 *cert = SSL_CTX_get0_certificate(ctx);
    std::tm when{};
    if (!cert || ASN1_TIME_to_tm(X509_get0_notAfter(cert), &when) != 1)
        return QDateTime();
    // Years count from 1900 and months from 0, so 130 and 0 mean January 2030.
    return QDateTime(QDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday),
                     QTime(when.tm_hour, when.tm_min, when.tm_sec), Qt::UTC);
}

} // namespace

TlsContext::TlsContext(const QString &certificateFile, const QString &keyFile)
    : m_context(boost::asio::ssl::context::tls_server)
{
    SSL_CTX *ctx = m_context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_default_passwd_cb(ctx, noPassphrase);
    // Errors left by earlier calls on this thread would otherwise be reported as the reason for a
    // failure here.
    ERR_clear_error();
    const QByteArray cert = certificateFile.toLocal8Bit();
    const QByteArray key = keyFile.toLocal8Bit();
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("No se pudo leer el certificado TLS «%1»: %2")
                              .arg(certificateFile, openSslError()));
    }
    // OpenSSL checks the key against the certificate as it reads it.
    const bool keyRead = SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) == 1;
    // Peeked at, not taken, so that openSslError() can still report it when the key could not be
    // read. A mismatch shows up either while loading or in the separate check.
    const unsigned long failure = ERR_peek_last_error();
    const bool mismatch = keyRead ? SSL_CTX_check_private_key(ctx) != 1
                                  : ERR_GET_LIB(failure) == ERR_LIB_X509 &&
                                        ERR_GET_REASON(failure) == X509_R_KEY_VALUES_MISMATCH;
    if (mismatch) {
        ERR_clear_error();
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La clave TLS «%1» no corresponde al certificado «%2».")
                              .arg(keyFile, certificateFile));
    }
    if (!keyRead) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("No se pudo leer la clave TLS «%1» (debe ser PEM, sin "
                                         "frase de paso): %2")
                              .arg(keyFile, openSslError()));
    }
    m_notAfter = notAfterOf(ctx);
}

} // namespace appserver
