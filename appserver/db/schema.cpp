/*
 * Upgrades a database's schema to the version this server needs and, on PostgreSQL, sets what the
 * role of client statements may read. migrate() walks an ordered list of migrations and records
 * each in app_schema; currentVersion() reads the highest one recorded, and requireCurrent()
 * compares it with the list's last. grantClientReads() names existing tables in its grants,
 * policies and triggers, so it has to come after migrate(). Nothing is remembered between calls
 * but the constant list: the state is in the database, and a repeated call takes up what it finds
 * there.
 */
#include "appserver/db/schema.h"

#include "appserver/db/catalog.h"
#include "appserver/db/history.h"
#include "appserver/db/sqlfailure.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>
#include <QRegularExpression>

#include <functional>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The statements are a function rather than a ready list because their text depends on the
// dialect, known only when the migration runs.
struct Migration
{
    // Must rise along the list: migrate() runs the entries in list order, and latestVersion()
    // takes the last one's number as the highest.
    int version;
    QString description;
    std::function<QStringList(const Dialect &)> statements;
};

// Version 1 creates the catalog's tables. Before the catalog changes, copy the
// released definitions here so that version 1 keeps creating what it created.
QStringList initialSchema(const Dialect &dialect)
{
    QStringList statements;
    for (const TableDef &table : Catalog::tables()) {
        // A table with since = 2, say, is skipped here, so that a later migration can create it in
        // new and old databases alike.
        if (table.since == 1)
            statements += dialect.createTableSql(table);
    }
    // Appended after the tables, since app_note must exist before it can be indexed.
    statements.append(
        QStringLiteral("CREATE INDEX app_note_row ON app_note (form, field, row_key)"));
    return statements;
}

// The identifiers of the changes stored lately (see ChangeIds), with the
// first answer of each; forgotten after a day, by the time of each.
QStringList changeIdentifiers(const Dialect &)
{
    // The primary key lets an identifier be stored only once, so a repeated change cannot leave a
    // second answer. The index serves finding rows by their age.
    return {QStringLiteral("CREATE TABLE app_change (change_id VARCHAR(36) NOT NULL PRIMARY KEY, "
                           "account VARCHAR(8) NOT NULL, created BIGINT NOT NULL, answer TEXT NOT "
                           "NULL)"),
            QStringLiteral("CREATE INDEX app_change_created ON app_change (created)")};
}

const QList<Migration> &migrations()
{
    // Built on the first call and shared afterwards. A new migration goes at the end with the next
    // number.
    static const QList<Migration> all{
        {1, QStringLiteral("esquema inicial"), initialSchema},
        {2, QStringLiteral("historial de cambios"), History::createSql},
        {3, QStringLiteral("identificadores de los cambios"), changeIdentifiers},
    };
    return all;
}

// The SQL texts in this file spell the same name out, so changing it here alone would make
// hasTable() look for another table than the one migrate() creates.
const QString kVersionTable = QStringLiteral("app_schema");

} // namespace

int Schema::latestVersion()
{
    return migrations().last().version;
}

int Schema::currentVersion(Database &db)
{
    // The SELECT would fail without the table. 0 lies below every migration's number, so migrate()
    // then runs them all.
    if (!db.hasTable(kVersionTable))
        return 0;
    QSqlQuery query = db.exec(QStringLiteral("SELECT MAX(version) FROM app_schema"), {},
                              QStringLiteral("leer la versión del esquema"));
    // MAX over an empty table gives one row holding NULL, which toInt() turns into 0: a version
    // table created but not yet filled still counts as never initialized.
    return query.next() ? query.value(0).toInt() : 0;
}

namespace {

// init cannot bring a database back to an older schema: only a newer server
// can use it.
[[noreturn]] void newerThanServer(int current)
{
    throw RemoteError(ErrorCode::Database,
                      QStringLiteral("La base de datos tiene la versión %1 del esquema, más nueva "
                                     "que la %2 de este servidor; la creó o actualizó un "
                                     "vandra-appserver más nuevo: use esa versión del servidor "
                                     "(o una posterior).")
                          .arg(current)
                          .arg(Schema::latestVersion()));
}

} // namespace

int Schema::migrate(Database &db)
{
    // These run at each call, on a database already in use as well, so a dialect may list only
    // statements that bear repeating.
    for (const QString &sql : db.dialect().initializeSql())
        db.exec(sql, {}, QStringLiteral("preparar la base de datos"));
    // Created outside the first migration's transaction. If that migration fails, the empty table
    // stays, currentVersion() still gives 0 and the next run begins at version 1 again.
    if (!db.hasTable(kVersionTable)) {
        db.exec(QStringLiteral("CREATE TABLE app_schema (version INTEGER NOT NULL PRIMARY KEY, "
                               "applied VARCHAR(30) NOT NULL, description VARCHAR(200))"),
                {}, QStringLiteral("crear la tabla de versiones"));
    }
    int current = currentVersion(db);
    // Without this check a database at version 5 would have every entry up to 3 skipped, and 5
    // would be returned as if the server could use it.
    if (current > latestVersion())
        newerThanServer(current);
    for (const Migration &migration : migrations()) {
        // A database at version 1 skips the first entry, runs 2 and 3 and ends at 3.
        if (migration.version <= current)
            continue;
        // One transaction for each migration, not one for all: if version 3 fails, version 2 is
        // already committed and the next run resumes at 3.
        Transaction transaction(db);
        for (const QString &sql : migration.statements(db.dialect()))
            db.exec(sql, {},
                    QStringLiteral("actualizar el esquema a la versión %1").arg(migration.version));
        // Written in the migration's own transaction, so the record and the changes it stands for
        // are committed together. As version is the primary key, two runs at once cannot both
        // record the same one.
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
    // The cases are told apart because the remedy differs: init creates a missing schema and
    // updates an older one, but does nothing for a newer one.
    if (current == 0) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("La base de datos «%1» no está inicializada; créela con "
                                         "«vandra-appserver init».")
                              .arg(db.url().displayName()));
    }
    if (current > latestVersion())
        newerThanServer(current);
    throw RemoteError(ErrorCode::Database,
                      QStringLiteral("La base de datos tiene la versión %1 del esquema y este "
                                     "servidor necesita la %2; actualícela con "
                                     "«vandra-appserver init».")
                          .arg(current)
                          .arg(latestVersion()));
}

QString Schema::grantClientReads(Database &db)
{
    const QString role = db.readerRole();
    // Without a reader role there is nobody to grant to, and everything below is PostgreSQL's own
    // SQL.
    if (role.isEmpty())
        return QString();
    // Role and schema names go into the statements as identifiers; only
    // plain lower-case names are taken.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    // The names are inserted unquoted, where PostgreSQL folds capitals: "Lector" would be searched
    // for as written in pg_roles but granted to as "lector". One character plus up to 62 more
    // makes 63, PostgreSQL's usual limit for an identifier.
    if (!plain.match(role).hasMatch()) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El nombre del rol de las consultas «%1» debe tener solo "
                                         "minúsculas, cifras y «_».")
                              .arg(role));
    }
    QSqlQuery schemaQuery =
        db.exec(QStringLiteral("SELECT current_schema()"), {}, QStringLiteral("leer el esquema"));
    // current_schema() is NULL when no schema of the search path exists. That reads as an empty
    // string, which the pattern below refuses.
    const QString schema = schemaQuery.next() ? schemaQuery.value(0).toString() : QString();
    schemaQuery.finish();
    if (!plain.match(schema).hasMatch()) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("El esquema de trabajo «%1» debe tener un nombre de solo "
                                         "minúsculas, cifras y «_».")
                              .arg(schema));
    }

    // Stays empty unless this call creates the role; it opens the text returned to the operator.
    QString done;
    QSqlQuery exists =
        db.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"), {role},
                QStringLiteral("buscar el rol"));
    const bool found = exists.next();
    exists.finish();
    if (!found) {
        // Asked beforehand so that the operator reads what to request instead of a failed CREATE
        // ROLE. A superuser may create roles even without the CREATEROLE attribute, hence both
        // columns.
        QSqlQuery may = db.exec(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM "
                                               "pg_catalog.pg_roles WHERE rolname = current_user"),
                                {}, QStringLiteral("leer los permisos del rol"));
        const bool mayCreate = may.next() && may.value(0).toBool();
        may.finish();
        if (!mayCreate) {
            throw RemoteError(ErrorCode::Database,
                              QStringLiteral("No existe el rol «%1» de las consultas de los "
                                             "clientes y este usuario no puede crearlo; pida que "
                                             "lo creen con «CREATE ROLE %1 LOGIN» y repita "
                                             "«vandra-appserver init».")
                                  .arg(role));
        }
        // Done before the transaction below opens: in PostgreSQL a failed statement aborts the
        // transaction around it, so a duplicate caught inside it would make every later statement
        // fail.
        try {
            // NOSUPERUSER matters most here: a superuser passes over both table privileges and row
            // policies.
            db.exec(QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                   "NOREPLICATION")
                        .arg(role),
                    {}, QStringLiteral("crear el rol de las consultas"));
            done = QStringLiteral("Rol «%1» creado. ").arg(role);
        } catch (const SqlFailure &failure) {
            // Another init created it meanwhile (duplicate object, or the
            // unique index of role names when both ran at once).
            const QString state = failure.error().nativeErrorCode();
            // With either code the role exists by now, so the grants can go on; other failures are
            // passed to the caller.
            if (state != QLatin1String("42710") && state != QLatin1String("23505"))
                throw;
        }
    }

    // Each catalog table lands in exactly one list, so its clientReadable flag alone decides
    // whether it is granted or revoked.
    QStringList readable, own;
    for (const TableDef &table : Catalog::tables())
        (table.clientReadable ? readable : own).append(table.name);
    // These two are named in addition to the catalog's tables. A server table that is not in the
    // catalog needs a line here, or a REVOKE of its own as app_reader_scope has below.
    own.append(kVersionTable);
    own.append(QStringLiteral("app_change"));
    // PostgreSQL's schema changes are transactional, so other sessions never see the moment
    // between dropping a policy or trigger and creating its replacement.
    Transaction transaction(db);
    // Privileges of objects the whole database shares (the functions
    // below) cannot be changed by two transactions at once: inits of other
    // schemas wait for this one.
    db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7361002)"), {},
            QStringLiteral("esperar a otra inicialización"));
    db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role), {},
            QStringLiteral("dar acceso al esquema"));
    db.exec(QStringLiteral("GRANT SELECT ON TABLE %1 TO %2")
                .arg(readable.join(QStringLiteral(", ")), role),
            {}, QStringLiteral("dar permiso de lectura"));
    // PUBLIC is included because the role holds PUBLIC's privileges besides its own. A table that
    // an earlier run made readable and that no longer is loses its grant here.
    db.exec(QStringLiteral("REVOKE ALL ON TABLE %1 FROM PUBLIC, %2")
                .arg(own.join(QStringLiteral(", ")), role),
            {}, QStringLiteral("quitar permisos sobre las tablas del servidor"));
    // Client statements read the rows of the session's companies only: the
    // server writes them for each reader backend into a table the reader
    // may read its own row of and nothing else, and the policies read them
    // there. (Through a function of the owner's, as before, PostgreSQL would
    // parse and run the function's statement at every plan and every run of
    // a client statement; the function stays for servers of the previous
    // version during an upgrade.)
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_reader_scope (pid INTEGER NOT NULL "
                           "PRIMARY KEY, companies INTEGER[] NOT NULL)"),
            {}, QStringLiteral("crear la tabla de empresas de las consultas"));
    // Clears earlier privileges before SELECT alone is given: a role able to write this table
    // could widen its own list of companies.
    db.exec(QStringLiteral("REVOKE ALL ON TABLE app_reader_scope FROM PUBLIC, %1").arg(role), {},
            QStringLiteral("quitar permisos sobre la tabla de empresas de las consultas"));
    // The company policies below need this, since a policy's expression runs with the rights of
    // the role whose statement it filters.
    db.exec(QStringLiteral("GRANT SELECT ON TABLE app_reader_scope TO %1").arg(role), {},
            QStringLiteral("dar permiso sobre la tabla de empresas de las consultas"));
    // Row level security does not bind the table's owner, who can still write every row; an
    // ordinary role sees no row until a policy admits it.
    db.exec(QStringLiteral("ALTER TABLE app_reader_scope ENABLE ROW LEVEL SECURITY"), {},
            QStringLiteral("proteger la tabla de empresas de las consultas"));
    // PostgreSQL has no CREATE OR REPLACE POLICY; dropping first makes the call repeatable and
    // lets a changed role name take effect.
    db.exec(QStringLiteral("DROP POLICY IF EXISTS vandra_propia ON app_reader_scope"), {},
            QStringLiteral("proteger la tabla de empresas de las consultas"));
    // A client statement running in backend 4711 sees the row with pid 4711 and no other.
    db.exec(QStringLiteral("CREATE POLICY vandra_propia ON app_reader_scope FOR SELECT TO %1 "
                           "USING (pid = pg_catalog.pg_backend_pid())")
                .arg(role),
            {}, QStringLiteral("proteger la tabla de empresas de las consultas"));
    // SECURITY DEFINER runs the body with the owner's rights. The fixed search_path, with pg_temp
    // last, keeps the caller's path from deciding what a name means, which is why the table
    // carries its schema.
    db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION app_reader_companies() RETURNS integer[] "
                           "LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, "
                           "pg_temp AS 'SELECT companies FROM %1.app_reader_scope WHERE pid = "
                           "pg_backend_pid()'")
                .arg(schema),
            {}, QStringLiteral("crear la función de empresas de las consultas"));
    // PostgreSQL lets PUBLIC execute a new function by default, so granting it to one role means
    // something only after this.
    db.exec(QStringLiteral("REVOKE ALL ON FUNCTION app_reader_companies() FROM PUBLIC"), {},
            QStringLiteral("quitar permisos sobre la función de empresas"));
    db.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION app_reader_companies() TO %1").arg(role), {},
            QStringLiteral("dar permiso sobre la función de empresas"));
    for (const TableDef *table : Catalog::companyTables()) {
        db.exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table->name), {},
                QStringLiteral("proteger las filas de %1").arg(table->name));
        db.exec(QStringLiteral("DROP POLICY IF EXISTS vandra_empresas ON %1").arg(table->name), {},
                QStringLiteral("proteger las filas de %1").arg(table->name));
        // With companies {1,3} stored for this backend, rows of companies 1 and 3 are visible and
        // those of 2 are not. A backend without a scope row gets an empty subquery and so sees no
        // rows. The subquery does not refer to the filtered row, so it need not be run again for
        // each one.
        db.exec(QStringLiteral("CREATE POLICY vandra_empresas ON %1 FOR SELECT TO %2 USING (%3 IN "
                               "(SELECT pg_catalog.unnest(s.companies) FROM %4.app_reader_scope s "
                               "WHERE s.pid = pg_catalog.pg_backend_pid()))")
                    .arg(table->name, role, Catalog::kCompanyColumn, schema),
                {}, QStringLiteral("proteger las filas de %1").arg(table->name));
    }
    // Every server process remembers the sessions it found and forgets one
    // when the database says it changed: a logout, an expiry brought
    // forward, a changed or disabled account, a company granted or revoked,
    // whoever commits it (see sessionwatch).
    db.exec(QStringLiteral(
                "CREATE OR REPLACE FUNCTION %1.app_session_changed() RETURNS trigger LANGUAGE "
                "plpgsql AS $f$ BEGIN "
                "IF TG_TABLE_NAME = 'app_session' THEN "
                "PERFORM pg_notify('vandra_sesiones', TG_TABLE_SCHEMA || ' s ' || OLD.token_hash); "
                "ELSIF TG_TABLE_NAME = 'app_account' THEN "
                "PERFORM pg_notify('vandra_sesiones', TG_TABLE_SCHEMA || ' a ' || OLD.code); "
                "ELSE "
                "IF TG_OP <> 'INSERT' THEN "
                "PERFORM pg_notify('vandra_sesiones', TG_TABLE_SCHEMA || ' a ' || OLD.account); "
                "END IF; "
                "IF TG_OP <> 'DELETE' THEN "
                "PERFORM pg_notify('vandra_sesiones', TG_TABLE_SCHEMA || ' a ' || NEW.account); "
                "END IF; "
                "END IF; "
                "RETURN NULL; END $f$")
                .arg(schema),
            {}, QStringLiteral("crear el aviso de cambios de las sesiones"));
    struct Trigger
    {
        const char *name;
        const char *table;
        const char *events;
        // Follows FOR EACH ROW directly in the statement, so it is either empty or begins with a
        // space.
        const char *when;
    };
    // The function reads OLD for app_session and app_account, so those tables must not get an
    // INSERT trigger, where there is no old row. For a session, expires going from 1000 to 1500
    // announces nothing, while going from 1000 to 900 does.
    static const Trigger triggers[] = {
        {"vandra_sesiones_fin", "app_session", "DELETE", ""},
        {"vandra_sesiones_vence", "app_session", "UPDATE",
         " WHEN (NEW.expires < OLD.expires OR NEW.account <> OLD.account)"},
        {"vandra_sesiones_cuenta", "app_account", "UPDATE OR DELETE", ""},
        {"vandra_sesiones_empresas", "app_account_company", "INSERT OR UPDATE OR DELETE", ""},
    };
    for (const Trigger &t : triggers) {
        const QString name = QLatin1String(t.name);
        const QString table = QLatin1String(t.table);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table), {},
                QStringLiteral("crear el aviso de cambios de las sesiones"));
        // The result of an AFTER row trigger is ignored, so the function may return NULL.
        // PostgreSQL delivers notifications at commit, so a change rolled back is not announced.
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4 EXECUTE FUNCTION "
                               "app_session_changed()")
                    .arg(name, QLatin1String(t.events), table, QLatin1String(t.when)),
                {}, QStringLiteral("crear el aviso de cambios de las sesiones"));
    }
    // Every role may signal its own backends, and client statements of all
    // workers share the reader role: without this, one client's statement
    // could end or cancel another's. Only the functions' owner (a
    // superuser) can take the right away from PUBLIC.
    const auto signalling = [&] {
        // Asked twice: first for what to revoke, then for what the role can still call. The
        // regprocedure text includes the argument types, as in pg_cancel_backend(integer), which
        // REVOKE needs to pick the right overload.
        QStringList functions;
        // has_function_privilege also counts what the role holds through PUBLIC or another role,
        // not just direct grants.
        QSqlQuery query = db.exec(
            QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p WHERE "
                           "p.proname IN ('pg_terminate_backend', 'pg_cancel_backend') AND "
                           "p.pronamespace = 'pg_catalog'::regnamespace AND "
                           "has_function_privilege(?, p.oid, 'EXECUTE')"),
            {role}, QStringLiteral("buscar las funciones que detienen conexiones"));
        while (query.next())
            functions.append(query.value(0).toString());
        return functions;
    };
    // Anyone else would only get PostgreSQL's English warning that nothing
    // could be revoked; the notice below says what to ask for instead.
    QSqlQuery superuser = db.exec(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE "
                                                 "rolname = current_user"),
                                  {}, QStringLiteral("leer los atributos de la cuenta"));
    const bool mayRevoke = superuser.next() && superuser.value(0).toBool();
    superuser.finish();
    if (mayRevoke) {
        for (const QString &function : signalling()) {
            db.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(function), {},
                    QStringLiteral("quitar permisos sobre las funciones que detienen conexiones"));
        }
    }
    // A transaction sees its own revocations, so this lists what remains: everything when the
    // account is no superuser, or a right the role holds by another way than PUBLIC.
    const QStringList still = signalling();
    // Also releases the advisory lock, which lasts as long as the transaction, so a waiting init
    // can go on.
    transaction.commit();
    QString result = done + QStringLiteral("El rol «%1» lee las tablas de datos del esquema «%2» "
                                           "y ninguna tabla del servidor.")
                                .arg(role, schema);
    // A notice and not an error: the grants are committed by now, and the rest is for the
    // database's administrator.
    if (!still.isEmpty()) {
        result += QStringLiteral(" Aviso: el rol «%1» aún puede detener las consultas de otros "
                                 "clientes; pida al administrador de la base de datos que "
                                 "ejecute en ella «REVOKE EXECUTE ON FUNCTION %2 FROM PUBLIC».")
                      .arg(role, still.join(QStringLiteral(", ")));
    }
    return result;
}

} // namespace appserver
