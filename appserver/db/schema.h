#pragma once

#include "platform/core/export.h"

#include "appserver/db/database.h"

namespace appserver {

// The schema's versions. Each migration takes a database from the previous
// version to its own in one transaction and is recorded in app_schema, so a
// later release upgrades an existing database by running only what it lacks.
// Migrations never change once released: a change of the schema is a new one.
class VANDRA_EXPORT Schema final
{
public:
    static int latestVersion();
    // 0 for a database that was never initialized.
    static int currentVersion(Database &db);
    // Applies the missing migrations and returns the version reached. Refuses
    // a database newer than this server.
    static int migrate(Database &db);
    // Refuses (RemoteError, code Database) a database that is not at the
    // latest version.
    static void requireCurrent(Database &db);

    // PostgreSQL: lets the role client statements run as (Database::
    // readerRole) read the business tables and nothing else, creating the
    // role (able to sign on, without a password) when it is missing and the
    // connection's role may create roles. Repeatable. Returns what it did, for
    // the operator; nothing on SQLite.
    static QString grantClientReads(Database &db);
};

} // namespace appserver
