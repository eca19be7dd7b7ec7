#pragma once

#include "platform/core/export.h"

#include "appserver/db/answerlimits.h"

#include <QString>

#include <chrono>

namespace appserver {

// How the server uses a database beyond its address.
struct VANDRA_EXPORT DatabaseOptions
{
    // PostgreSQL: the role client statements run as (see PostgresReader);
    // empty: PostgresReader::defaultRole(). It signs on to the same server
    // and database without a password of its own in the URL.
    QString readerRole;
    // How long one client statement may run.
    std::chrono::milliseconds statementTimeout{30000};
    // How much one answer may hold.
    AnswerLimits answerLimits;
    // SQLite: keep the server's own statements prepared too. Only for a
    // user that calls releaseStatements() when each request is done (the
    // request handler): a statement left open holds its read snapshot and,
    // outside WAL, a lock that keeps other processes from writing.
    bool keepSqliteStatements = false;
};

} // namespace appserver
