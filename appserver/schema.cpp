/*
 * Brings a database's schema up to the version this program knows, and checks that it is there.
 * migrate() creates the app_schema table if it is missing, then runs the migrations above the
 * highest version recorded in it, adding a row for each. requireCurrent() changes nothing and
 * throws unless the recorded version is exactly the latest. Both rest on currentVersion(), where 0
 * stands for a database not yet set up.
 */
#include "appserver/schema.h"

#include "appserver/catalog.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>

#include <functional>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// One step of the schema. The statements are made by a function because their text depends on the
// dialect of the database being migrated.
struct Migration
{
    int version;
    QString description;
    std::function<QStringList(const Dialect &)> statements;
};

// Version 1 creates the catalog's tables. Before the catalog changes, copy the
// released definitions here so that version 1 keeps creating what it created.
QStringList initialSchema(const Dialect &dialect)
{
    QStringList statements;
    for (const TableDef &table : Catalog::tables())
        statements += dialect.createTableSql(table);
    // After the tables, since the index needs app_note to exist.
    statements.append(
        QStringLiteral("CREATE INDEX app_note_row ON app_note (form, field, row_key)"));
    return statements;
}

// Must stay in ascending order and never be empty: migrate() runs it from front to back, and
// latestVersion() takes the last entry.
const QList<Migration> &migrations()
{
    static const QList<Migration> all{
        {1, QStringLiteral("esquema inicial"), initialSchema},
    };
    return all;
}

// Used for the hasTable() checks; the SQL texts below spell the name out, so a new name must be
// changed in both.
const QString kVersionTable = QStringLiteral("app_schema");

} // namespace

int Schema::latestVersion()
{
    return migrations().last().version;
}

int Schema::currentVersion(Database &db)
{
    if (!db.hasTable(kVersionTable))
        return 0;
    QSqlQuery query = db.exec(QStringLiteral("SELECT MAX(version) FROM app_schema"), {},
                              QStringLiteral("leer la versión del esquema"));
    // MAX over an empty table still returns one row, holding NULL, which toInt() makes 0: the same
    // answer as with no table.
    return query.next() ? query.value(0).toInt() : 0;
}

int Schema::migrate(Database &db)
{
    // These run at each call, before the version is known, so they must bear being repeated.
    for (const QString &sql : db.dialect().initializeSql())
        db.exec(sql, {}, QStringLiteral("preparar la base de datos"));
    if (!db.hasTable(kVersionTable)) {
        db.exec(QStringLiteral("CREATE TABLE app_schema (version INTEGER NOT NULL PRIMARY KEY, "
                               "applied VARCHAR(30) NOT NULL, description VARCHAR(200))"),
                {}, QStringLiteral("crear la tabla de versiones"));
    }
    int current = currentVersion(db);
    // Checked before the loop, which would skip every migration and return as if this program knew
    // the schema.
    if (current > latestVersion()) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("La base de datos tiene la versión %1 del esquema, más "
                                         "nueva que la que conoce este servidor (%2).")
                              .arg(current)
                              .arg(latestVersion()));
    }
    for (const Migration &migration : migrations()) {
        // A new database stands at 0, so version 1 runs; on a second call current is 1 and nothing
        // is left to do.
        if (migration.version <= current)
            continue;
        // One transaction for each version: its changes and its row in app_schema are committed
        // together, and a later migration that fails does not undo the earlier ones.
        Transaction transaction(db);
        for (const QString &sql : migration.statements(db.dialect()))
            db.exec(sql, {},
                    QStringLiteral("actualizar el esquema a la versión %1").arg(migration.version));
        db.exec(QStringLiteral("INSERT INTO app_schema (version, applied, description) "
                               "VALUES (?, ?, ?)"),
                {migration.version, QDateTime::currentDateTime().toString(Qt::ISODate),
                 migration.description},
                QStringLiteral("registrar la versión del esquema"));
        transaction.commit();
        current = migration.version;
    }
    return current;
}

void Schema::requireCurrent(Database &db)
{
    const int current = currentVersion(db);
    if (current == latestVersion())
        return;
    // Told apart from an old schema because here the database has to be created, not updated.
    if (current == 0) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("La base de datos «%1» no está inicializada; créela con "
                                         "«vandra-appserver init».")
                              .arg(db.url().displayName()));
    }
    throw RemoteError(ErrorCode::Database,
                      QStringLiteral("La base de datos tiene la versión %1 del esquema y este "
                                     "servidor necesita la %2; actualícela con "
                                     "«vandra-appserver init».")
                          .arg(current)
                          .arg(latestVersion()));
}

} // namespace appserver
