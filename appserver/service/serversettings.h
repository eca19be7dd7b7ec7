#pragma once

#include "platform/core/export.h"

#include "appserver/db/answerlimits.h"

#include <QString>

#include <chrono>

namespace appserver {

// What one server process is configured with.
struct VANDRA_EXPORT ServerSettings
{
    // The database (see DatabaseUrl).
    QString database;
    // The alias clients name in their login; empty accepts any alias.
    QString databaseAlias;
    // The identity the server states when a session opens; a client's
    // connection refuses a server that is not the one it names.
    QString serverGuid = QStringLiteral("{6B1E4A27-93C5-4D0F-8A62-1F7C3E9B5D40}");
    QString serverName = QStringLiteral("ZUdIzodi.ZUdIzodiDmr");
    // A session unused this long is closed.
    std::chrono::seconds sessionIdleLimit = std::chrono::hours(8);
    // How long a process trusts the session and companies it read from the
    // database before reading them again: what another process changes (a
    // disabled account, a revoked company, a logout) takes effect here
    // within this time. Changes made through this process take effect at
    // once.
    std::chrono::milliseconds sessionRecheck = std::chrono::seconds(5);
    // PostgreSQL: the role client statements run as (empty: the default
    // role, see PostgresReader).
    QString readerRole;
    // How long one client statement may run.
    std::chrono::milliseconds statementTimeout = std::chrono::seconds(30);
    // How much one answer may hold.
    AnswerLimits answerLimits;
    // Client statements one account may have running at the same time in
    // one process (0: no limit).
    int statementsPerAccount = 2;
};

} // namespace appserver
