/*
 * Remembers sessions for the whole process under one mutex, with an epoch that counts
 * invalidations. A reader takes epoch() before it queries the database and hands that number back
 * to put() with the result.
 */
#include "appserver/auth/sessioncache.h"

namespace appserver {

SessionCache &SessionCache::instance()
{
    static SessionCache cache;
    return cache;
}

std::optional<Remembered> SessionCache::get(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_sessions.constFind(key);
    if (it == m_sessions.constEnd())
        return std::nullopt;
    return *it;
}

void SessionCache::put(const QString &key, Remembered remembered)
{
    QMutexLocker lock(&m_mutex);
    // The data may predate an invalidation, so it is not stored: read at epoch 7, then
    // removeAccount() moves to 8, and the put is ignored.
    if (remembered.epoch != m_epoch)
        return;
    // Tokens nobody logs out of would otherwise pile up; whatever is dropped
    // is read from the database again.
    if (m_sessions.size() >= kMaxSessions && !m_sessions.contains(key))
        m_sessions.clear();
    m_sessions.insert(key, std::move(remembered));
}

void SessionCache::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_sessions.remove(key);
}

void SessionCache::removeAccount(const QString &accountCode)
{
    QMutexLocker lock(&m_mutex);
    // Advances even when no entry matches, since a reader may be about to put one.
    ++m_epoch;
    m_sessions.removeIf([&](const auto &entry) {
        return entry.value().session.account.code.compare(accountCode, Qt::CaseInsensitive) == 0;
    });
}

void SessionCache::removeSession(const QString &tokenHash)
{
    QMutexLocker lock(&m_mutex);
    ++m_epoch;
    m_sessions.removeIf(
        [&](const auto &entry) { return entry.value().session.tokenHash == tokenHash; });
}

quint64 SessionCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
    return ++m_epoch;
}

quint64 SessionCache::epoch()
{
    QMutexLocker lock(&m_mutex);
    return m_epoch;
}

} // namespace appserver
