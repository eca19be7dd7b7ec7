// What this process remembers of the sessions it found: one table for the
// process, shared by the workers' session stores, so a logout or a change of
// an account through any of them reaches all. Accounts and session stores
// both use it; it uses neither.
#pragma once

#include "platform/core/export.h"

#include "appserver/auth/session.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace appserver {

struct VANDRA_EXPORT Remembered
{
    Session session;
    qint64 expires = 0;     // as last read or written, seconds
    qint64 readAtMsecs = 0; // when it was last read from the database
    qint64 stamp = -1;      // SQLite: the connection's data version then
    quint64 epoch = 0;      // the cache's epoch before it was read (see put)
};

class VANDRA_EXPORT SessionCache final
{
public:
    static SessionCache &instance();

    std::optional<Remembered> get(const QString &key);
    // Keeps nothing when anything was forgotten since `remembered.epoch`:
    // what was read then may be what a change just replaced.
    void put(const QString &key, Remembered remembered);
    void remove(const QString &key);
    // Forgets the sessions of `accountCode` (its password, state or companies
    // changed); the next request reads them from the database again.
    void removeAccount(const QString &accountCode);
    // Forgets the session of a token (it ended or expired elsewhere).
    void removeSession(const QString &tokenHash);
    // Forgets everything; returns the epoch from which entries are kept.
    quint64 clear();
    // Moves on with every change forgotten; take it before reading what
    // put() is to keep.
    quint64 epoch();

private:
    static constexpr qsizetype kMaxSessions = 20000;
    QMutex m_mutex;
    QHash<QString, Remembered> m_sessions;
    quint64 m_epoch = 0;
};

} // namespace appserver
