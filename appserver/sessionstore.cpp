/*
 * Opens, checks, renews and closes login sessions named by a random token. The caller gets the
 * token itself while storage is keyed by its hash, so find() and close() hash what they receive
 * before looking it up. A writable database keeps sessions in app_session; for a read-only one,
 * open(), find() and close() turn to memorysessions, keyed by the database target. Each lookup
 * reads the account and its companies again, so a disabled account loses its session at the next
 * one.
 */
#include "appserver/sessionstore.h"

#include "appserver/accounts.h"
#include "appserver/memorysessions.h"
#include "appserver/sodium.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>

#include <sodium.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Renewing the expiry on every request would make each read a write; once a
// minute is precise enough for an idle limit.
constexpr qint64 kRenewAfterSeconds = 60;

[[noreturn]] void noSession()
{
    throw RemoteError(ErrorCode::Session,
                      QStringLiteral("La sesión no es válida o expiró; inicie sesión de nuevo."));
}

} // namespace

SessionStore::SessionStore(Database &db, std::chrono::seconds idleLimit)
    : m_db(db), m_idleLimit(idleLimit)
{
    requireSodium();
}

// BLAKE2b without key or salt, 32 bytes written as 64 hex digits: the same token always gives the
// same hash, so a session can be found by equality.
QString SessionStore::hashToken(const QString &token)
{
    requireSodium();
    const QByteArray bytes = token.toUtf8();
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()), nullptr, 0);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

QString SessionStore::open(const QString &accountCode)
{
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(random), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sodium_memzero(random, sizeof random);
    const qint64 t = now();
    if (m_db.isReadOnly()) {
        memorysessions::open(m_db.url().target(), hashToken(token),
                             {accountCode, t + qint64(m_idleLimit.count())}, t);
        return token;
    }
    Transaction transaction(m_db);
    // Expired rows of every account go here, since find() deletes only the row it was asked for.
    m_db.exec(QStringLiteral("DELETE FROM app_session WHERE expires < ?"), {t},
              QStringLiteral("borrar las sesiones vencidas"));
    m_db.exec(QStringLiteral("INSERT INTO app_session (token_hash, account, created, expires) "
                             "VALUES (?, ?, ?, ?)"),
              {hashToken(token), accountCode, t, t + qint64(m_idleLimit.count())},
              QStringLiteral("abrir la sesión"));
    transaction.commit();
    return token;
}

Session SessionStore::find(const QString &token)
{
    // Tokens from open() have 43 characters (32 bytes in unpadded base64url), so the limit refuses
    // only foreign input, before any hashing or query.
    if (token.isEmpty() || token.size() > 200)
        noSession();
    Session session;
    session.tokenHash = hashToken(token);
    if (m_db.isReadOnly())
        return findInMemory(std::move(session));
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT s.account, s.expires, a.name, a.type, a.disabled "
                                 "FROM app_session s JOIN app_account a ON a.code = s.account "
                                 "WHERE s.token_hash = ?"),
                  {session.tokenHash}, QStringLiteral("leer la sesión"));
    // The inner join also gives no row when the account no longer exists, which is refused like an
    // unknown token.
    if (!query.next())
        noSession();
    session.account.code = query.value(0).toString();
    const qint64 expires = query.value(1).toLongLong();
    session.account.name = query.value(2).toString();
    session.account.type = query.value(3).toString();
    const bool disabled = query.value(4).toInt() != 0;
    // Ends the SELECT before the same connection runs the DELETE or UPDATE below.
    query.finish();
    const qint64 t = now();
    if (disabled || expires < t) {
        m_db.exec(QStringLiteral("DELETE FROM app_session WHERE token_hash = ?"),
                  {session.tokenHash}, QStringLiteral("cerrar la sesión"));
        noSession();
    }
    const qint64 renewed = t + qint64(m_idleLimit.count());
    // With a limit of 28800 seconds and the expiry last set at second 0, a request at 59 gives
    // 28859 - 28800 = 59 and writes nothing; one at 60 stores 28860.
    if (renewed - expires >= kRenewAfterSeconds) {
        m_db.exec(QStringLiteral("UPDATE app_session SET expires = ? WHERE token_hash = ?"),
                  {renewed, session.tokenHash}, QStringLiteral("renovar la sesión"));
    }
    session.companies = Accounts(m_db).companies(session.account.code);
    return session;
}

// The same checks as find()'s over the sessions this process keeps.
Session SessionStore::findInMemory(Session session)
{
    const QString &database = m_db.url().target();
    const std::optional<memorysessions::Entry> entry =
        memorysessions::find(database, session.tokenHash);
    if (!entry)
        noSession();
    Accounts accounts(m_db);
    const std::optional<platform::remote::AccountInfo> account = accounts.find(entry->account);
    const qint64 t = now();
    // The account is looked up apart from the session here, so a missing one must be tested first;
    // its entry is dropped like that of a disabled account.
    if (!account || accounts.isDisabled(entry->account) || entry->expires < t) {
        memorysessions::close(database, session.tokenHash);
        noSession();
    }
    session.account = *account;
    const qint64 renewed = t + qint64(m_idleLimit.count());
    if (renewed - entry->expires >= kRenewAfterSeconds)
        memorysessions::renew(database, session.tokenHash, renewed);
    session.companies = accounts.companies(session.account.code);
    return session;
}

void SessionStore::close(const QString &token)
{
    if (token.isEmpty())
        return;
    if (m_db.isReadOnly()) {
        memorysessions::close(m_db.url().target(), hashToken(token));
        return;
    }
    // A token that matches no row deletes nothing and raises no error, so a second close passes
    // quietly.
    m_db.exec(QStringLiteral("DELETE FROM app_session WHERE token_hash = ?"), {hashToken(token)},
              QStringLiteral("cerrar la sesión"));
}

} // namespace appserver
