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
};

class VANDRA_EXPORT SessionCache final
{
public:
    static SessionCache &instance();

    std::optional<Remembered> get(const QString &key);
    void put(const QString &key, Remembered remembered);
    void remove(const QString &key);
    // Forgets the sessions of `accountCode` (its password, state or companies
    // changed); the next request reads them from the database again.
    void removeAccount(const QString &accountCode);

private:
    static constexpr qsizetype kMaxSessions = 20000;
    QMutex m_mutex;
    QHash<QString, Remembered> m_sessions;
};

} // namespace appserver
