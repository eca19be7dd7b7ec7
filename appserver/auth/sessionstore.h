#pragma once

#include "platform/core/export.h"

#include "appserver/auth/session.h"
#include "appserver/db/database.h"

#include <chrono>

namespace appserver {

struct Remembered;

// Sessions live in the database, so any server process in front of it can
// serve any session. A token is 32 random bytes (libsodium) in base64url; only
// its BLAKE2b hash is stored. A session expires after `idleLimit` without use;
// a disabled account loses its sessions at once. A read-only database keeps
// its sessions in this process instead (see memorysessions).
//
// Each process remembers the sessions it found, with their companies, for
// at most `recheck`, and checks before each use that the database did not
// change them: on SQLite through the file's data version (one PRAGMA, no
// table read), on PostgreSQL through one prepared look-up of the session,
// the account's state and its company codes. So a logout, an expiry, a
// password change, a disabled account or a revoked company take effect at
// the next request, in this process or any other (`vandra-appserver user
// ...`); only a renamed company may show its old name for `recheck`.
// Thrown by a check find() left for later (Check::Later) that found the
// session changed: the request must be answered afresh, with the session
// read again (the entry is forgotten already).
struct VANDRA_EXPORT SessionChanged
{
};

class VANDRA_EXPORT SessionStore final
{
public:
    enum class Check {
        Now,   // find() answers for the session
        Later, // PostgreSQL: the look-up travels with the request's first
               // flight (Database::execAlong); the caller settles before it
               // answers and starts again on SessionChanged
    };

    SessionStore(Database &db, std::chrono::seconds idleLimit,
                 std::chrono::milliseconds recheck = std::chrono::seconds(5));

    // Opens a session for an authenticated account and returns its token.
    QString open(const QString &accountCode);
    // The session of `token`; RemoteError (code Session) when there is none.
    Session find(const QString &token, Check check = Check::Now);
    // Ends the session; an unknown token is not an error.
    void close(const QString &token);

    static QString hashToken(const QString &token);

private:
    bool stillValid(const Remembered &remembered, qint64 nowMsecs, const QString &key, Check check);
    Session findInMemory(Session session);

    Database &m_db;
    std::chrono::seconds m_idleLimit;
    std::chrono::milliseconds m_recheck;
};

} // namespace appserver
