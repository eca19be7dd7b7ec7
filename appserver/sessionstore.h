#pragma once

#include "appserver/database.h"
#include "appserver/session.h"

#include <chrono>

namespace appserver {

// Sessions live in the database, so any server process in front of it can
// serve any session. A token is 32 random bytes (libsodium) in base64url; only
// its BLAKE2b hash is stored. A session expires after `idleLimit` without use;
// a disabled account loses its sessions at once. A read-only database keeps
// its sessions in this process instead (see memorysessions).
class SessionStore final
{
public:
    SessionStore(Database &db, std::chrono::seconds idleLimit);

    // Opens a session for an authenticated account and returns its token.
    QString open(const QString &accountCode);
    // The session of `token`; RemoteError (code Session) when there is none.
    Session find(const QString &token);
    // Ends the session; an unknown token is not an error.
    void close(const QString &token);

    static QString hashToken(const QString &token);

private:
    Session findInMemory(Session session);

    Database &m_db;
    std::chrono::seconds m_idleLimit;
};

} // namespace appserver
