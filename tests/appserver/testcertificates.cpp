/*
 * Makes EC keys and short-lived X.509 certificates with OpenSSL and stores them as PEM files. One
 * internal routine builds every certificate; the public functions choose its name, extensions and
 * signer. Nothing is kept between calls but the files, so an authority must be written before a
 * certificate is signed with it, and a key before it is encrypted.
 */
#include "testcertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <utility>

namespace {

// Null when the file cannot be opened or holds no readable key; BIO_free() accepts a null BIO. The
// caller frees the key.
EVP_PKEY *readKey(const QString &file)
{
    BIO *in = BIO_new_file(file.toLocal8Bit().constData(), "r");
    EVP_PKEY *key = in ? PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    return key;
}

X509 *readCertificate(const QString &file)
{
    BIO *in = BIO_new_file(file.toLocal8Bit().constData(), "r");
    X509 *cert = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    return cert;
}

// A new key and a certificate for it named `commonName`, signed by the
// issuer (itself when there is none); an authority's may sign others, a
// server's names 127.0.0.1.
void write(const QString &certFile, const QString &keyFile, const char *commonName, long serial,
           bool authority, bool server, X509 *issuer, EVP_PKEY *issuerKey)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // The field counts from zero: 2 is X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from a minute ago, so that a clock slightly behind still accepts it, until an hour
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // The subject must be complete by now, since a self-signed certificate copies it as its
    // issuer.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const auto add = [&](int nid, const char *value) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    };
    // Clients that connect to an IP address look for it among these alternative names.
    if (server)
        add(NID_subject_alt_name, "IP:127.0.0.1");
    add(NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // The signature covers everything set above, so it comes last.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    BIO *out = BIO_new_file(certFile.toLocal8Bit().constData(), "w");
    PEM_write_bio_X509(out, cert);
    BIO_free(out);
    out = BIO_new_file(keyFile.toLocal8Bit().constData(), "w");
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

} // namespace

void writeCertificate(const QString &certFile, const QString &keyFile)
{
    // Both roles at once: CA:TRUE lets clients trust the file as an authority, and the address
    // lets a server present it.
    write(certFile, keyFile, "127.0.0.1", 1, true, true, nullptr, nullptr);
}

void writeAuthority(const QString &certFile, const QString &keyFile)
{
    write(certFile, keyFile, "Autoridad de prueba", 1, true, false, nullptr, nullptr);
}

void writeSignedCertificate(const QString &certFile, const QString &keyFile,
                            const QString &authorityCert, const QString &authorityKey, long serial)
{
    X509 *issuer = readCertificate(authorityCert);
    EVP_PKEY *issuerKey = readKey(authorityKey);
    if (issuer && issuerKey)
        write(certFile, keyFile, "127.0.0.1", serial, false, true, issuer, issuerKey);
    X509_free(issuer);
    EVP_PKEY_free(issuerKey);
}

void writeEncryptedKey(const QString &keyFile, const QString &encryptedFile)
{
    EVP_PKEY *key = readKey(keyFile);
    BIO *out = BIO_new_file(encryptedFile.toLocal8Bit().constData(), "w");
    // Its length is passed as sizeof less one, 13 bytes, which leaves out the terminating zero.
    static const char passphrase[] = "frase de paso";
    if (key && out) {
        PEM_write_bio_PrivateKey(out, key, EVP_aes_256_cbc(),
                                 reinterpret_cast<const unsigned char *>(passphrase),
                                 int(sizeof passphrase - 1), nullptr, nullptr);
    }
    BIO_free(out);
    EVP_PKEY_free(key);
}

QByteArray fingerprintOfFile(const QString &certFile)
{
    X509 *cert = readCertificate(certFile);
    if (!cert)
        return QByteArray();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(cert, EVP_sha256(), digest, &size);
    X509_free(cert);
    // SHA-256 gives 32 bytes, so the text has 64 lowercase hex digits.
    return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
}
