#include "appserver/auth/sessionstore.h"

#include "appserver/auth/accounts.h"
#include "appserver/auth/memorysessions.h"
#include "appserver/auth/sessioncache.h"
#include "appserver/auth/sessionwatch.h"
#include "appserver/auth/sodium.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <optional>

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

// SQLite's data version belongs to one connection, so there each
// connection has entries of its own.
QString cacheKey(const Database &db, const QString &tokenHash)
{
    return (db.hasDataVersion() ? db.connectionName() : db.url().displayName()) +
           QLatin1Char('\n') + tokenHash;
}

QString companyCodes(const QList<platform::remote::CompanyRef> &companies)
{
    QList<int> codes;
    for (const auto &company : companies)
        codes.append(company.code);
    std::sort(codes.begin(), codes.end());
    QStringList text;
    for (const int code : codes)
        text.append(QString::number(code));
    return text.join(QLatin1Char(','));
}

[[noreturn]] void noSession()
{
    throw RemoteError(ErrorCode::Session,
                      QStringLiteral("La sesión no es válida o expiró; inicie sesión de nuevo."));
}

} // namespace

SessionStore::SessionStore(Database &db, std::chrono::seconds idleLimit,
                           std::chrono::milliseconds recheck)
    : m_db(db), m_idleLimit(idleLimit), m_recheck(recheck),
      m_epoch(SessionCache::instance().epoch())
{
    requireSodium();
}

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

QString SessionStore::open(const platform::remote::AccountInfo &account,
                           const QList<platform::remote::CompanyRef> &companies)
{
    const QString &accountCode = account.code;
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
    m_db.requireWritable();
    // Sessions that ran out are swept once a minute per process, not at
    // every sign-on; they are refused meanwhile anyway.
    static std::atomic<qint64> swept{0};
    if (qint64 last = swept.load();
        t - last >= kRenewAfterSeconds && swept.compare_exchange_strong(last, t)) {
        m_db.exec(QStringLiteral("DELETE FROM app_session WHERE expires < ?"), {t},
                  QStringLiteral("borrar las sesiones vencidas"));
    }
    Session session;
    session.tokenHash = hashToken(token);
    session.account = account;
    session.companies = companies;
    const qint64 expires = t + qint64(m_idleLimit.count());
    m_db.exec(QStringLiteral("INSERT INTO app_session (token_hash, account, created, expires) "
                             "VALUES (?, ?, ?, ?)"),
              {session.tokenHash, accountCode, t, expires}, QStringLiteral("abrir la sesión"));
    // PostgreSQL: what the sign-on read answers for the session's first
    // requests, unless a change was heard meanwhile. (On SQLite an entry
    // needs the file's data version from before those reads.)
    if (!m_db.hasDataVersion() && m_recheck.count() > 0) {
        const QString key = cacheKey(m_db, session.tokenHash);
        SessionCache::instance().put(key,
                                     Remembered{std::move(session), expires,
                                                QDateTime::currentMSecsSinceEpoch(), -1, m_epoch});
    }
    return token;
}

Session SessionStore::find(const QString &token, Check check)
{
    if (token.isEmpty() || token.size() > 200)
        noSession();
    Session session;
    session.tokenHash = hashToken(token);
    if (m_db.isReadOnly())
        return findInMemory(std::move(session));
    const QString key = cacheKey(m_db, session.tokenHash);
    SessionCache &cache = SessionCache::instance();
    const qint64 nowMsecs = QDateTime::currentMSecsSinceEpoch();
    if (const auto remembered = cache.get(key)) {
        if (stillValid(*remembered, nowMsecs, key, check))
            return remembered->session;
        cache.remove(key);
    }
    // Read before the session, so that a change committed in between is
    // seen at the next request.
    const quint64 epoch = cache.epoch();
    const qint64 stamp = m_db.dataVersion();
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT s.account, s.expires, a.name, a.type, a.disabled "
                                 "FROM app_session s JOIN app_account a ON a.code = s.account "
                                 "WHERE s.token_hash = ?"),
                  {session.tokenHash}, QStringLiteral("leer la sesión"));
    if (!query.next())
        noSession();
    session.account.code = query.value(0).toString();
    const qint64 expires = query.value(1).toLongLong();
    session.account.name = query.value(2).toString();
    session.account.type = query.value(3).toString();
    const bool disabled = query.value(4).toInt() != 0;
    query.finish();
    const qint64 t = now();
    if (disabled || expires < t) {
        m_db.exec(QStringLiteral("DELETE FROM app_session WHERE token_hash = ?"),
                  {session.tokenHash}, QStringLiteral("cerrar la sesión"));
        noSession();
    }
    const qint64 renewed = t + qint64(m_idleLimit.count());
    qint64 knownExpires = expires;
    if (renewed - expires >= kRenewAfterSeconds) {
        m_db.exec(QStringLiteral("UPDATE app_session SET expires = ? WHERE token_hash = ?"),
                  {renewed, session.tokenHash}, QStringLiteral("renovar la sesión"));
        knownExpires = renewed;
    }
    session.companies = Accounts(m_db).companies(session.account.code);
    if (m_recheck.count() > 0)
        cache.put(key, Remembered{session, knownExpires, nowMsecs, stamp, epoch});
    return session;
}

bool SessionStore::stillValid(const Remembered &remembered, qint64 nowMsecs, const QString &key,
                              Check check)
{
    const qint64 t = nowMsecs / 1000;
    // Company names and anything missed are read again after a while.
    if (nowMsecs < remembered.readAtMsecs ||
        nowMsecs - remembered.readAtMsecs >= qint64(m_recheck.count()))
        return false;
    // A renewal of the expiry is due, or the session ran out: the full read
    // decides.
    if (remembered.expires < t ||
        t + qint64(m_idleLimit.count()) - remembered.expires >= kRenewAfterSeconds)
        return false;
    if (m_db.hasDataVersion()) {
        // Nothing changed the file since: no logout, expiry, password change,
        // disabling or change of companies from another connection (those of
        // this process drop the entry themselves).
        return m_db.dataVersion() == remembered.stamp;
    }
    // PostgreSQL tells this process of every change (see sessionwatch):
    // while it listens, what it did not hear of holds.
    if (sessionwatch::trusts(m_db.url(), remembered.epoch))
        return true;
    // Not listening: one prepared look-up confirms that the session is
    // open, the account enabled and its companies the same.
    const QString sql =
        QStringLiteral("SELECT s.expires, (SELECT string_agg(CAST(c.cod_empr AS text), ',' "
                       "ORDER BY c.cod_empr) FROM app_account_company c "
                       "WHERE c.account = s.account) "
                       "FROM app_session s JOIN app_account a ON a.code = s.account "
                       "WHERE s.token_hash = ? AND a.disabled = 0");
    const QString codes = companyCodes(remembered.session.companies);
    const auto holds = [t, codes](QSqlQuery &query) {
        return query.next() && query.value(0).toLongLong() >= t &&
               query.value(1).toString() == codes;
    };
    if (check == Check::Later) {
        m_db.execAlong(sql, {remembered.session.tokenHash}, QStringLiteral("leer la sesión"),
                       [holds, key](QSqlQuery &query) {
                           if (!holds(query)) {
                               SessionCache::instance().remove(key);
                               throw SessionChanged();
                           }
                       });
        return true;
    }
    QSqlQuery query =
        m_db.exec(sql, {remembered.session.tokenHash}, QStringLiteral("leer la sesión"));
    return holds(query);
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
    SessionCache::instance().remove(cacheKey(m_db, hashToken(token)));
    m_db.exec(QStringLiteral("DELETE FROM app_session WHERE token_hash = ?"), {hashToken(token)},
              QStringLiteral("cerrar la sesión"));
}

} // namespace appserver
