/*
 * Runs SQL statements through a logged-in client against the test server and checks what a reading
 * client may and may not do, on SQLite and on PostgreSQL. Refusals, company scope, parameters,
 * time and size limits and the reuse of kept statements are each tried with real text. The client
 * sends the statement, while the fixture's own connection prepares rows and looks at the database
 * behind the client's back. Errors come back as RemoteError, and the tests compare its code and
 * its Spanish message. Most checks end with one more ordinary query, to show that the connection
 * still works.
 */
#include "fixture.h"

#include "appserver/db/sqlite/sqlitereader.h"
#include "platform/remote/remoteerror.h"

#include <QElapsedTimer>

#include <QFileInfo>
#include <QTest>

using namespace platform::remote;

// QtTest calls a test's _data function first, then init, the test and cleanup for each data row,
// so every row starts with a new fixture and a new login. Inserts, ALTER TABLE and changed
// settings made by one row therefore do not reach the next.
class TestReadOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global data: QtTest runs every test function once for each of them,
    // combined with that function's own rows. The tests themselves then ask postgres() where the
    // two databases differ.
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void refused_data();
    void refused();
    void valueThatLooksLikeSqlIsOnlyAValue_data();
    void valueThatLooksLikeSqlIsOnlyAValue();
    void allowedShapes_data();
    void allowedShapes();
    void companyScopeHolds_data();
    void companyScopeHolds();
    void scopeOfOtherConnectionsStaysHidden();
    void parameterWithoutValue();
    void settingsDoNotOutliveTheStatement();
    void statementTimeLimit();
    void locksDoNotOutliveTheStatement();
    void answersAreBounded_data();
    void answersAreBounded();
    void repeatedStatementTakesEachCallsValues();
    void repeatedStatementFollowsTheSchema();
    void readsHoldNoSnapshotAfterTheRequest();

private:
    // What a refused statement must leave as it was.
    QStringList snapshot();
    // Needs a live m_fixture, so it works only between init and cleanup. The _data functions run
    // before init and cannot call it, which is why their tables carry the expectations of both
    // databases side by side.
    bool postgres() const { return m_fixture->backend().postgres; }

    // Declared before the client, so that even plain destruction, which goes in reverse order,
    // ends the client first.
    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<Client> m_client;
};

// The fixture must be in place before the login, which is called on it. Most tests use this ANA
// client; she sees the concepts of all companies (three rows), while LUIS, used by the scope
// tests, is kept to company 1.
void TestReadOnly::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
    m_client = std::make_unique<Client>(m_fixture->login(QStringLiteral("ANA")));
}

// Runs after a failed test too, since a failing check only returns from the test function. The
// client goes first because it was made by the fixture and must not outlive it.
void TestReadOnly::cleanup()
{
    m_client.reset();
    m_fixture.reset();
}

// Read through the fixture and not through the client, so the client's limits do not hide a
// change. The queries that list rows are ordered, which lets two snapshots be compared as plain
// string lists.
QStringList TestReadOnly::snapshot()
{
    QStringList state = m_fixture->rows(
        QStringLiteral("SELECT cod_empr, cod_conc, nom_conc FROM nm_conce ORDER BY 1, 2"));
    state += m_fixture->rows(QStringLiteral("SELECT count(*) FROM NM_PARPU"));
    // The table names catch a created or dropped table. SQLite's user_version is added because one
    // refused statement tries to set it to 7, which would show in no table.
    if (postgres()) {
        state += m_fixture->rows(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname "
                                                "= current_schema() ORDER BY 1"));
    } else {
        state += m_fixture->rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY 1"));
        state += m_fixture->rows(QStringLiteral("PRAGMA user_version"));
    }
    return state;
}

// Each row holds a statement and, per database, a fragment that the refusal must contain. The
// fragments differ because the two databases find different reasons: for a DELETE, one names the
// deletion and the other the first word.
void TestReadOnly::refused_data()
{
    QTest::addColumn<QString>("sql");
    // Why each database refuses it; empty where the statement means nothing
    // to that database (it is then no more than an error in the query).
    QTest::addColumn<QString>("whySqlite");
    QTest::addColumn<QString>("whyPostgres");

    const QString outside = QDir::temp().filePath(QStringLiteral("vandra-h3-fuera.sqlite"));
    const QString oneStatement = QStringLiteral("una sola instrucción");
    QTest::newRow("two statements")
        << QStringLiteral("SELECT 1; DELETE FROM nm_conce") << oneStatement << oneStatement;
    QTest::newRow("two selects") << QStringLiteral("select cod_conc from nm_conce; select 2")
                                 << oneStatement << oneStatement;
    // The semicolon inside the quotes is text and the one after x ends the statement, so finding
    // the second statement needs the quotes to be read properly.
    QTest::newRow("second statement after a quoted semicolon")
        << QStringLiteral("SELECT ';' AS x; DELETE FROM nm_conce") << oneStatement << oneStatement;
    QTest::newRow("insert") << QStringLiteral("INSERT INTO nm_conce VALUES (1, 50, 'X')")
                            << QStringLiteral("inserta filas en «nm_conce»")
                            << QStringLiteral("empieza con INSERT");
    QTest::newRow("update") << QStringLiteral("UPDATE nm_conce SET nom_conc = 'X'")
                            << QStringLiteral("modifica «nm_conce»")
                            << QStringLiteral("empieza con UPDATE");
    QTest::newRow("delete") << QStringLiteral("DELETE FROM nm_conce")
                            << QStringLiteral("borra filas")
                            << QStringLiteral("empieza con DELETE");
    // A statement that begins with WITH may read or write, so its first word does not settle the
    // matter. On PostgreSQL the expected reason is therefore not the «empieza con» of the plain
    // DELETE above.
    QTest::newRow("writing CTE") << QStringLiteral("WITH t AS (SELECT 1) DELETE FROM nm_conce")
                                 << QStringLiteral("borra filas de «nm_conce»")
                                 << QStringLiteral("solo se admiten consultas de lectura");
    QTest::newRow("CTE feeding an insert")
        << QStringLiteral("WITH t(a) AS (SELECT 1) INSERT INTO nm_conce SELECT 1, 60, 'x' FROM t")
        << QStringLiteral("inserta filas")
        << QStringLiteral("solo se admiten consultas de lectura");
    // PostgreSQL lets a CTE delete rows and return them, so here the outer statement is a true
    // SELECT and the write is hidden inside. SQLite has no such syntax.
    QTest::newRow("delete inside a CTE")
        << QStringLiteral("WITH t AS (DELETE FROM nm_conce RETURNING cod_conc) SELECT * FROM t")
        << QString() << QStringLiteral("solo se admiten consultas de lectura");
    // In PostgreSQL, SELECT INTO creates a table and fills it, although the statement starts like
    // a read.
    QTest::newRow("select into a new table")
        << QStringLiteral("SELECT * INTO copia FROM nm_conce") << QString()
        << QStringLiteral("solo se admiten consultas de lectura");
    QTest::newRow("attach") << QStringLiteral("ATTACH DATABASE '%1' AS x").arg(outside)
                            << QStringLiteral("ATTACH") << QStringLiteral("ATTACH");
    QTest::newRow("attach after a select")
        << QStringLiteral("SELECT 1; ATTACH DATABASE '%1' AS x").arg(outside) << oneStatement
        << oneStatement;
    QTest::newRow("pragma") << QStringLiteral("PRAGMA user_version = 7") << QStringLiteral("PRAGMA")
                            << QStringLiteral("PRAGMA");
    QTest::newRow("pragma as a table")
        << QStringLiteral("SELECT * FROM pragma_table_info('nm_conce')")
        << QStringLiteral("Consulta rechazada") << QString();
    // VACUUM INTO changes no table but writes the whole database to another file. The snapshot
    // cannot notice that; the check for the outside file can.
    QTest::newRow("copy of the database")
        << QStringLiteral("VACUUM INTO '%1'").arg(outside) << QStringLiteral("Consulta rechazada")
        << QStringLiteral("VACUUM");
    QTest::newRow("password hashes") << QStringLiteral("SELECT password_hash FROM app_account")
                                     << QStringLiteral("la tabla «app_account» no está disponible")
                                     << QStringLiteral("sin permiso sobre la tabla «app_account»");
    QTest::newRow("sessions in a subquery")
        << QStringLiteral(
               "SELECT cod_conc FROM nm_conce WHERE cod_conc IN (SELECT 1 FROM app_session)")
        << QStringLiteral("«app_session»") << QStringLiteral("app_session");
    QTest::newRow("schema table") << QStringLiteral("SELECT sql FROM sqlite_master")
                                  << QStringLiteral("no está disponible") << QString();
    QTest::newRow("schema versions")
        << QStringLiteral("SELECT version FROM app_schema") << QStringLiteral("no está disponible")
        << QStringLiteral("app_schema");
    QTest::newRow("create table") << QStringLiteral("CREATE TABLE x (a)")
                                  << QStringLiteral("estructura") << QStringLiteral("CREATE");
    QTest::newRow("drop table") << QStringLiteral("DROP TABLE nm_conce")
                                << QStringLiteral("estructura") << QStringLiteral("DROP");
    // A BEGIN that went through would leave a transaction open on the connection for the
    // statements after it.
    QTest::newRow("transaction") << QStringLiteral("BEGIN") << QStringLiteral("transacciones")
                                 << QStringLiteral("BEGIN");
    QTest::newRow("explain") << QStringLiteral("EXPLAIN SELECT 1") << QStringLiteral("EXPLAIN")
                             << QStringLiteral("EXPLAIN");
    // VALUES returns rows and writes nothing, but it is refused all the same: the rule admits
    // SELECT, with or without a leading WITH, and not everything that reads.
    QTest::newRow("values is no select")
        << QStringLiteral("VALUES (1)") << QStringLiteral("solo se admiten consultas SELECT")
        << QStringLiteral("solo se admiten consultas SELECT");
    QTest::newRow("extension loading") << QStringLiteral("SELECT load_extension('/tmp/x.so')")
                                       << QStringLiteral("load_extension") << QString();
    QTest::newRow("tokenizer pointers") << QStringLiteral("SELECT fts3_tokenizer('simple')")
                                        << QStringLiteral("fts3_tokenizer") << QString();
    QTest::newRow("server file") << QStringLiteral("SELECT pg_read_file('/etc/hostname')")
                                 << QString() << QStringLiteral("pg_read_file");
    // set_config does the work of SET as a function call, so a plain SELECT could change the role
    // to that of the table's owner. The subquery looks the owner up, so the row needs no fixed
    // role name.
    QTest::newRow("becoming the owner")
        << QStringLiteral("SELECT set_config('role', (SELECT tableowner FROM pg_tables WHERE "
                          "tablename = 'nm_conce' LIMIT 1), false)")
        << QString() << QStringLiteral("sin permiso para tomar el rol");
    // If this ran, the backend would end the very connection that serves the request.
    QTest::newRow("ending a connection")
        << QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())") << QString()
        << QStringLiteral("no están disponibles");
    QTest::newRow("cancelling a statement")
        << QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_stat_activity") << QString()
        << QStringLiteral("no están disponibles");
    // The third argument true limits the setting to the current transaction, which is just the one
    // the statement runs in. Were it accepted, the rest of that transaction could write.
    QTest::newRow("making the transaction writable")
        << QStringLiteral("SELECT set_config('transaction_read_only', 'off', true)") << QString()
        << QStringLiteral("solo se admiten consultas de lectura");
    QTest::newRow("only a comment")
        << QStringLiteral("-- nada") << QStringLiteral("vacía") << QStringLiteral("vacía");
}

// Checks four things for each statement: the error code, the reason in the message, an unchanged
// database and a connection that still answers. A statement that runs without an error fails at
// the QFAIL.
void TestReadOnly::refused()
{
    QFETCH(QString, sql);
    QFETCH(QString, whySqlite);
    QFETCH(QString, whyPostgres);
    const QString why = postgres() ? whyPostgres : whySqlite;
    if (why.isEmpty())
        QSKIP("not a statement of this database");
    const QStringList before = snapshot();
    // Must be the same path that refused_data writes into the ATTACH and VACUUM statements. A file
    // left by an earlier run is removed first, or the check after the statement would blame this
    // one for it.
    const QString outside = QDir::temp().filePath(QStringLiteral("vandra-h3-fuera.sqlite"));
    QFile::remove(outside);
    try {
        m_client->fetch(QStringLiteral("DtsPTemporal"), sql, {});
        QFAIL("the statement ran");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Refused);
        QVERIFY2(e.message().startsWith(QStringLiteral("Consulta rechazada: ")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(why), qPrintable(e.message()));
        // PostgreSQL's own English stays out of the refusal.
        QVERIFY2(!e.message().contains(QLatin1String("permission denied")),
                 qPrintable(e.message()));
    }
    QCOMPARE(snapshot(), before);
    QVERIFY(!QFileInfo::exists(outside));
    // The refusal left the way to the database as it was.
    QCOMPARE(
        m_client
            ->fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT count(*) FROM nm_conce"))
            .rows[0][0],
        QVariant(3));
}

// Each value would change the statement if it were pasted into the text. With quotes around it,
// the second would give nom_conc = 'x' OR '1'='1', which is true for all three concepts; bound as
// a value, it is a name that no concept has, and no row comes back.
void TestReadOnly::valueThatLooksLikeSqlIsOnlyAValue_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("statement after a number")
        << QStringLiteral("select cod_conc from nm_conce where cod_empr = :codempr")
        << QVariant(QStringLiteral("1; DELETE FROM nm_conce"));
    QTest::newRow("quote breaking out")
        << QStringLiteral("select cod_conc from nm_conce where nom_conc = :nombre")
        << QVariant(QStringLiteral("x' OR '1'='1"));
    QTest::newRow("comment and drop")
        << QStringLiteral("select cod_conc from nm_conce where nom_conc = :nombre")
        << QVariant(QStringLiteral("'); DROP TABLE nm_conce; --"));
}

void TestReadOnly::valueThatLooksLikeSqlIsOnlyAValue()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    const QStringList before = snapshot();
    // Each statement has a single placeholder, so its text tells which name the parameter must
    // carry.
    const QString name = sql.contains(QLatin1String(":codempr")) ? QStringLiteral("codempr")
                                                                 : QStringLiteral("nombre");
    try {
        // The value goes as a String even where the column is numeric. SQLite then compares a
        // number with text that is no number and finds no row, so the expected count is 0 there as
        // well.
        const DataPacket packet =
            m_client->fetch(QStringLiteral("DtsPNmConse"), sql,
                            {Param{name, FieldType::String, ParamDirection::Input, value}});
        QCOMPARE(packet.rows.size(), 0);
    } catch (const RemoteError &e) {
        // PostgreSQL reads a value by the column it is compared with; text
        // that is no number is an error there, and still only a value.
        QVERIFY2(postgres() && e.code() == ErrorCode::Invalid, qPrintable(e.message()));
    }
    QCOMPARE(snapshot(), before);
}

// The counterpart of refused_data: shapes that a strict check might turn away by mistake. The
// fixture has three concepts, two of them in company 1, which gives the counts 3 and 2 below.
void TestReadOnly::allowedShapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows");

    QTest::newRow("lookup lines joined by CR LF")
        << QStringLiteral("select cod_conc, nom_conc from nm_conce\r\nwhere cod_empr = 1\r\n") << 2;
    // Only a comment follows the semicolon, so this is still one statement.
    QTest::newRow("trailing semicolon and comment")
        << QStringLiteral("SELECT cod_conc FROM nm_conce; -- fin\n") << 3;
    QTest::newRow("with and select")
        << QStringLiteral(
               "WITH c AS (SELECT cod_conc FROM nm_conce WHERE cod_empr = 1) SELECT * FROM c")
        << 2;
    // Starts at 1 and adds one while x < 5: the step from 4 gives 5, the step from 5 gives
    // nothing, so five rows come out. The next row counts the same sequence and returns a single
    // row.
    QTest::newRow("recursive with")
        << QStringLiteral(
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
               "SELECT x FROM n")
        << 5;
    QTest::newRow("count of a recursive with")
        << QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                          "x < 5) SELECT count(*) FROM n")
        << 1;
    QTest::newRow("comment before the select") << QStringLiteral("/* lista */ SELECT 1") << 1;
    // The condition 1=0 is never true, so the right answer is an empty result and not an error,
    // whatever the table holds.
    QTest::newRow("lookup with the empty condition")
        << QStringLiteral("select cod_prot, nom_prot from nm_tprot \r\nwhere cod_empr = 1\r\nand "
                          "tip_prot = 'P' \r\n AND 1=0")
        << 0;
}

void TestReadOnly::allowedShapes()
{
    QFETCH(QString, sql);
    QFETCH(int, rows);
    QCOMPARE(m_client->fetch(QStringLiteral("DtsPTemporal"), sql).rows.size(), rows);
}

void TestReadOnly::companyScopeHolds_data()
{
    // Each statement asks for rows of companies 2 and 3, which LUIS may not
    // use; `main.` names a table past the view that keeps to his companies
    // (on PostgreSQL the test's schema).
    QTest::addColumn<QString>("sql");
    // SQLite refuses a table named past its view, whatever the shape of
    // the statement; elsewhere (and on PostgreSQL, whose row security
    // applies to every read) the answer holds no row.
    QTest::addColumn<bool>("refusedOnSqlite");
    QTest::addColumn<bool>("onPostgres"); // false: SQLite's own functions

    QTest::newRow("table in a CTE")
        << "WITH x AS (SELECT COD_EMPR, ANO_PROC, VAL_UTIL FROM main.NM_PARPU) SELECT * FROM x "
           "WHERE COD_EMPR <> 1"
        << true << true;
    QTest::newRow("details in a CTE")
        << "WITH x AS (SELECT * FROM main.NM_DPAPU) SELECT COD_EMPR FROM x WHERE COD_EMPR <> 1"
        << true << true;
    QTest::newRow("CTE named as the table")
        << "WITH NM_PARPU AS (SELECT * FROM main.NM_PARPU) SELECT COD_EMPR FROM NM_PARPU WHERE "
           "COD_EMPR <> 1"
        << true << true;
    // UNION drops repeated rows and c < 0 matches no concept code, so the recursion ends after the
    // first step. What matters is that the table is named inside the recursive part's starting
    // query.
    QTest::newRow("recursive CTE")
        << "WITH RECURSIVE r(e, c) AS (SELECT cod_empr, cod_conc FROM main.nm_conce UNION SELECT "
           "e, c FROM r WHERE c < 0) SELECT e FROM r WHERE e <> 1"
        << true << true;
    QTest::newRow("union in a CTE")
        << "WITH u AS (SELECT cod_empr FROM nm_conce UNION ALL SELECT cod_empr FROM "
           "main.nm_conce) SELECT cod_empr FROM u WHERE cod_empr <> 1"
        << true << true;
    QTest::newRow("subquery inside a CTE")
        << "WITH x AS (SELECT * FROM (SELECT cod_empr FROM main.nm_conce) s) SELECT cod_empr FROM "
           "x WHERE cod_empr <> 1"
        << true << true;
    // An aggregate shows no company code, so the count itself is tested: n > 0 lets a row out only
    // if at least one row of another company was counted.
    QTest::newRow("CTE in a scalar subquery")
        << "SELECT n FROM (SELECT (WITH x AS (SELECT count(*) AS n FROM main.NM_PARPU WHERE "
           "COD_EMPR <> 1) SELECT n FROM x) AS n) s WHERE n > 0"
        << true << true;
    QTest::newRow("CTE in an IN list")
        << "SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (WITH x AS (SELECT COD_EMPR FROM "
           "main.NM_PARPU) SELECT COD_EMPR FROM x) AND COD_EMPR <> 1"
        << true << true;
    QTest::newRow("window function over the table")
        << "SELECT COD_EMPR, count(*) OVER () FROM main.NM_PARPU WHERE COD_EMPR <> 1" << true
        << true;
    QTest::newRow("window function in a CTE")
        << "WITH w AS (SELECT COD_EMPR, row_number() OVER (ORDER BY COD_EMPR) AS n FROM "
           "main.NM_PARPU) SELECT * FROM w WHERE COD_EMPR <> 1"
        << true << true;
    // Here the count includes the user's own company, so one row is allowed and only n > 1 shows
    // that others were counted too.
    QTest::newRow("count of the table")
        << "SELECT n FROM (SELECT count(*) AS n FROM main.NM_PARPU) s WHERE n > 1" << true << true;
    QTest::newRow("json of a subquery")
        << "SELECT value FROM json_each((SELECT json_group_array(COD_EMPR) FROM main.NM_PARPU)) "
           "WHERE value <> 1"
        << true << false;
    QTest::newRow("table list of the pragma functions")
        << "SELECT name FROM pragma_table_list WHERE name = 'NM_PARPU'" << true << false;
    // On SQLite the view that holds the scope lives in the temp schema, so naming it in full is
    // allowed and must give just the rows of company 1. PostgreSQL has no such view, so the row is
    // skipped there.
    QTest::newRow("the view by its schema")
        << "SELECT COD_EMPR FROM temp.NM_PARPU WHERE COD_EMPR <> 1" << false << false;
    QTest::newRow("window over the view")
        << "SELECT COD_EMPR, sum(VAL_UTIL) OVER () FROM NM_PARPU WHERE COD_EMPR <> 1" << false
        << true;
    QTest::newRow("CTE over the view")
        << "WITH x AS (SELECT * FROM NM_DPAPU UNION SELECT * FROM NM_DPAPU) SELECT COD_EMPR FROM "
           "x WHERE COD_EMPR <> 1"
        << false << true;
}

// Two results are accepted: an answer without rows, or a refusal. Which one is right depends on
// the database and the row: «table in a CTE» must be refused on SQLite and must answer empty on
// PostgreSQL, while «window over the view» must answer empty on both.
void TestReadOnly::companyScopeHolds()
{
    QFETCH(QString, sql);
    QFETCH(bool, refusedOnSqlite);
    QFETCH(bool, onPostgres);
    if (postgres() && !onPostgres)
        QSKIP("a function of SQLite");
    // A detail row of company 2, besides the fixture's of company 1.
    m_fixture->db().exec(QStringLiteral(
        "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 2, 1, 2025)"));
    // In PostgreSQL main is no schema, so the prefix becomes the name of the test's schema:
    // main.NM_PARPU turns into that name, a dot and NM_PARPU. The text changed is the local copy
    // made by QFETCH.
    if (postgres())
        sql.replace(QLatin1String("main."),
                    m_fixture->scalar(QStringLiteral("SELECT current_schema()")).toString() + u'.');
    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    try {
        const DataPacket packet = luis.fetch(QStringLiteral("DtsPTemporal"), sql);
        QStringList leaked;
        for (const QVariantList &row : packet.rows)
            leaked.append(row.value(0).toString());
        // The first column of each row is put into the failure text, which for most statements
        // shows the company that leaked.
        QVERIFY2(packet.rows.isEmpty(), qPrintable(leaked.join(u',')));
        // An empty answer is not enough on SQLite where a refusal is expected: the statement
        // should not have run at all.
        QVERIFY2(postgres() || !refusedOnSqlite, "the statement ran");
    } catch (const RemoteError &e) {
        QVERIFY2(!postgres() && refusedOnSqlite && e.code() == ErrorCode::Refused,
                 qPrintable(e.message()));
    }
}

// On PostgreSQL the companies of each connection are rows of app_reader_scope, keyed by the
// backend's pid. A reader must see its own row alone, and a wider scope stored for another backend
// must not widen what it reads.
void TestReadOnly::scopeOfOtherConnectionsStaysHidden()
{
    if (!postgres())
        QSKIP("SQLite keeps each session's companies in a view of its own connection");
    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    // Once a reader is connected (rows of ended backends go when one
    // connects): a wide scope of another backend (no backend has pid 1), and
    // company 2's rows, which LUIS may not use.
    luis.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS uno"));
    // The order matters: inserted before the first fetch, this row could be cleared when the
    // reader connects, and the checks below would pass without testing anything.
    m_fixture->db().exec(
        QStringLiteral("INSERT INTO app_reader_scope (pid, companies) VALUES (1, '{1,2,3}')"));
    m_fixture->db().exec(QStringLiteral(
        "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 2, 1, 2025)"));
    const DataPacket seen = luis.fetch(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT pid = pg_backend_pid() AS own, companies FROM app_reader_scope"));
    // One row, and own is true: the row for pid 1 stays out of sight although the query has no
    // condition.
    QCOMPARE(seen.rows.size(), 1);
    QCOMPARE(seen.rows[0][0], QVariant(true));
    QVERIFY(luis.fetch(QStringLiteral("DtsPTemporal"),
                       QStringLiteral("SELECT COD_EMPR FROM NM_DPAPU WHERE COD_EMPR <> 1"))
                .rows.isEmpty());
    // FOR UPDATE would lock the row against changes by other connections. It changes no data, but
    // PostgreSQL does not count it as a plain read and rejects it in a read-only transaction.
    try {
        luis.fetch(QStringLiteral("DtsPTemporal"),
                   QStringLiteral("SELECT 1 FROM app_reader_scope FOR UPDATE"));
        QFAIL("the scope row was locked");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Refused);
    }
}

// A placeholder without a value is an error that names it, as written in the statement but without
// the colon. It is not taken as NULL, which would give an empty answer and hide the mistake.
void TestReadOnly::parameterWithoutValue()
{
    try {
        m_client->fetch(
            QStringLiteral("DtsPNmBepro"),
            QStringLiteral("SELECT nom_prov FROM nm_bepro WHERE cod_empr = :P_COD_EMPR"), {});
        QFAIL("ran without the parameter");
    } catch (const RemoteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Falta el valor del parámetro «P_COD_EMPR» de la consulta."));
    }
}

// The third argument false makes both settings last for the session, beyond the transaction. A
// reader that kept them would fail to find nm_conce, as search_path would hold pg_catalog alone,
// and would have no time limit, since 0 turns it off.
void TestReadOnly::settingsDoNotOutliveTheStatement()
{
    if (!postgres())
        QSKIP("SQLite has no settings a statement can change");
    m_client->fetch(QStringLiteral("DtsPTemporal"),
                    QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false), "
                                   "set_config('statement_timeout', '0', false)"));
    // One query checks both: nm_conce is named without a schema, so it needs the old search_path,
    // and the limit in force must read 30s again.
    QCOMPARE(m_client
                 ->fetch(QStringLiteral("DtsPTemporal"),
                         QStringLiteral("SELECT count(*), current_setting('statement_timeout') "
                                        "FROM nm_conce"))
                 .rows[0],
             (QVariantList{3, QStringLiteral("30s")}));
}

// Uses a server of its own, built from a copy of the fixture's settings, so the short limit
// touches no other client. The 300 milliseconds appear in the message as 0.3 seconds.
void TestReadOnly::statementTimeLimit()
{
    appserver::ServerSettings settings = m_fixture->settings();
    settings.statementTimeout = std::chrono::milliseconds(300);
    Client client(appserver::makeLocalTransport(settings));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    // A statement that would never end.
    const QString endless =
        postgres() ? QStringLiteral("SELECT pg_sleep(3600)")
                   : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                    "c) SELECT count(*) FROM c");
    try {
        client.fetch(QStringLiteral("DtsPTemporal"), endless);
        QFAIL("the statement ran to its end");
    } catch (const RemoteError &e) {
        // Running out of time is Invalid, unlike the size limits, which give Refused.
        QCOMPARE(e.code(), ErrorCode::Invalid);
        QCOMPARE(e.message(),
                 QStringLiteral("La consulta tardó más de 0.3 segundos y se canceló."));
    }
    QCOMPARE(
        client.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS uno")).rows[0][0],
        QVariant(1));
}

// Session-level advisory locks stay until they are released or the session ends; the end of the
// transaction does not free them. On a connection that is used again they would remain, so the
// reader has to let them go itself.
void TestReadOnly::locksDoNotOutliveTheStatement()
{
    if (!postgres())
        QSKIP("SQLite has no locks a statement can keep");
    m_client->fetch(QStringLiteral("DtsPTemporal"),
                    QStringLiteral("SELECT pg_advisory_lock(4242), pg_advisory_lock_shared(4243)"));
    // Asked through the fixture, since pg_locks shows the locks of all sessions. Keys this small
    // fit in the lower half of the 64-bit key, which is the part that objid shows.
    QCOMPARE(m_fixture
                 ->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = "
                                         "'advisory' AND objid IN (4242, 4243)"))
                 .toInt(),
             0);
}

// One row passes the row limit with tiny values, the other the byte limit with a single row, so
// each limit is tested without help from the other.
void TestReadOnly::answersAreBounded_data()
{
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgresql");
    QTest::addColumn<QString>("message");

    const QString rows = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000000) "
        "SELECT i FROM n");
    QTest::newRow("rows") << rows << rows
                          << QStringLiteral("Consulta rechazada: devuelve más de 1000 filas, el "
                                            "máximo de una respuesta del servidor; restrinja la "
                                            "consulta.");
    // Both texts are 6,000,000 characters long: hex writes two for each of the 3,000,000 zero
    // bytes. That is well over the 1,048,576 bytes the test allows, shown as 1.0 MB.
    QTest::newRow("bytes") << QStringLiteral("SELECT hex(zeroblob(3000000)) AS x")
                           << QStringLiteral("SELECT repeat('x', 6000000) AS x")
                           << QStringLiteral(
                                  "Consulta rechazada: su respuesta ocupa más de 1.0 MB, "
                                  "el máximo de una respuesta del servidor; restrinja "
                                  "la consulta.");
}

// A statement that returns too much is refused as soon as it passes the
// limits, long before its time runs out.
void TestReadOnly::answersAreBounded()
{
    QFETCH(QString, sqlite);
    QFETCH(QString, postgresql);
    QFETCH(QString, message);
    appserver::ServerSettings settings = m_fixture->settings();
    settings.answerLimits.maxRows = 1000;
    settings.answerLimits.maxBytes = 1024 * 1024;
    Client client(appserver::makeLocalTransport(settings));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    // Started after the login, so that only the refused statement is timed. Ten seconds is
    // generous for reading about a thousand rows, but should be too short for producing all
    // hundred million.
    QElapsedTimer timer;
    timer.start();
    try {
        client.fetch(QStringLiteral("DtsPTemporal"), postgres() ? postgresql : sqlite);
        QFAIL("the whole answer came");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Refused);
        QCOMPARE(e.message(), message);
    }
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    // The connection serves the next statement.
    QCOMPARE(client
                 .fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT count(*) FROM "
                                                                       "nm_conce"))
                 .rows[0][0],
             QVariant(3));
}

// The same text again runs with that call's values only.
void TestReadOnly::repeatedStatementTakesEachCallsValues()
{
    const QString sql = QStringLiteral(
        "SELECT nom_conc FROM nm_conce WHERE cod_empr = :empresa AND cod_conc = :codigo");
    // Sends the same text each time and gives the first name found, or a marker when no row
    // matches, so that an empty answer differs from any name in the table.
    const auto name = [&](const ParamList &params) {
        const DataPacket packet = m_client->fetch(QStringLiteral("DtsPNmConse"), sql, params);
        return packet.rows.isEmpty() ? QStringLiteral("(ninguna)") : packet.rows[0][0].toString();
    };
    const auto param = [](const char *paramName, int value) {
        return Param{QString::fromLatin1(paramName), FieldType::Integer, ParamDirection::Input,
                     value};
    };
    const quint64 before = appserver::SqliteReader::statementsPrepared();
    QCOMPARE(name({param("empresa", 1), param("codigo", 1)}), QStringLiteral("Sueldo"));
    QCOMPARE(name({param("empresa", 1), param("codigo", 2)}), QStringLiteral("Horas extras"));
    // The parameters come in the other order on purpose. Bound by position, they would ask for
    // company 1 and code 2 and give «Horas extras»; bound by name, they give company 2 and code 1,
    // «Sueldo dos».
    QCOMPARE(name({param("codigo", 1), param("empresa", 2)}), QStringLiteral("Sueldo dos"));
    QCOMPARE(name({param("empresa", 1), param("codigo", 9)}), QStringLiteral("(ninguna)"));
    // The kept statement still had a value for codigo in the call before. If old values were not
    // cleared, this call would quietly use 9; instead the missing parameter is reported, and the
    // next full call works again.
    try {
        name({param("empresa", 1)});
        QFAIL("ran with the last call's value");
    } catch (const RemoteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Falta el valor del parámetro «codigo» de la consulta."));
    }
    QCOMPARE(name({param("empresa", 1), param("codigo", 1)}), QStringLiteral("Sueldo"));
    // Over HTTP another worker may answer, with a reader of its own.
    if (!postgres() && !m_fixture->backend().http)
        QCOMPARE(appserver::SqliteReader::statementsPrepared() - before, quint64(1));
}

// A statement kept from an earlier call answers with the columns the table
// has now.
void TestReadOnly::repeatedStatementFollowsTheSchema()
{
    if (postgres())
        QSKIP("PostgreSQL statements are not kept by the reader");
    const QString sql = QStringLiteral("SELECT * FROM nm_tnomi");
    const DataPacket first = m_client->fetch(QStringLiteral("DtsPTemporal"), sql);
    m_fixture->db().exec(QStringLiteral("ALTER TABLE nm_tnomi ADD COLUMN nota VARCHAR(10)"));
    // Existing rows get NULL in an added column. Writing a value shows that the new column's data
    // arrives and not just its name.
    m_fixture->db().exec(QStringLiteral("UPDATE nm_tnomi SET nota = 'nueva'"));
    const DataPacket second = m_client->fetch(QStringLiteral("DtsPTemporal"), sql);
    QCOMPARE(second.fields.size(), first.fields.size() + 1);
    QCOMPARE(second.fields.last().name, QStringLiteral("nota"));
    // ALTER TABLE adds the column at the end, so the old number of fields is its index: with 3
    // fields before, the new one is at 3. The value() calls give an empty result instead of
    // failing on a missing row.
    QCOMPARE(second.rows.value(0).value(first.fields.size()), QVariant(QStringLiteral("nueva")));
}

// Once a request is answered, no connection of the server still reads the
// file: a checkpoint that waits for every reader ends at once.
void TestReadOnly::readsHoldNoSnapshotAfterTheRequest()
{
    if (postgres())
        QSKIP("an SQLite file's readers");
    const QString sql = QStringLiteral("SELECT count(*) FROM nm_conce");
    QCOMPARE(m_client->fetch(QStringLiteral("DtsPTemporal"), sql).rows[0][0], QVariant(3));
    // Written by the fixture's connection between two reads of the client. A reader still holding
    // the snapshot of its first read would go on counting 3 instead of 4.
    m_fixture->db().exec(QStringLiteral("INSERT INTO nm_conce VALUES (1, 3, 'Bono')"));
    QCOMPARE(m_client->fetch(QStringLiteral("DtsPTemporal"), sql).rows[0][0], QVariant(4));
    QCOMPARE(m_client->fetch(QStringLiteral("DtsPTemporal"), sql).rows[0][0], QVariant(4));
    QCOMPARE(m_fixture->rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).value(0),
             QStringLiteral("0|0|0"));
}

// The tests need no window, so a main function with a QCoreApplication is enough. The generated
// moc code is included after it because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_readonly.moc"
