#pragma once

#include <QByteArray>
#include <QString>

// Certificates for 127.0.0.1 made by the tests themselves, as PEM files.

// A self-signed certificate, which clients may also trust as its own
// authority, and its key.
void writeCertificate(const QString &certFile, const QString &keyFile);

// An authority of one's own: its certificate and key.
void writeAuthority(const QString &certFile, const QString &keyFile);

// A server certificate signed by the authority, with its own new key;
// `serial` tells renewals apart.
void writeSignedCertificate(const QString &certFile, const QString &keyFile,
                            const QString &authorityCert, const QString &authorityKey, long serial);

// The key of `keyFile` again at `encryptedFile`, behind a passphrase.
void writeEncryptedKey(const QString &keyFile, const QString &encryptedFile);

// The SHA-256 of the (first) certificate in the PEM file, in hex; empty when
// there is none.
QByteArray fingerprintOfFile(const QString &certFile);
