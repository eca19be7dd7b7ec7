/*
 * Checks how a database file's schema version is handled, on SQLite files in a temporary directory
 * made afresh for each run. One test migrates the same file twice and compares version and data.
 * The other is data-driven: each row names a file state to prepare and a fragment of the refusal
 * expected when a client signs on through a local transport.
 */
#include "fixture.h"

#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QTemporaryDir>
#include <QTest>

using namespace appserver;
using platform::remote::RemoteError;

class TestSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void migrateIsRepeatable();
    void serverRefusesDatabaseNotAtItsVersion_data();
    void serverRefusesDatabaseNotAtItsVersion();
};

void TestSchema::migrateIsRepeatable()
{
    QTemporaryDir dir;
    Database db(DatabaseUrl::parse(dir.filePath(QStringLiteral("s.sqlite"))),
                Database::OpenMode::Create);
    QCOMPARE(Schema::currentVersion(db), 0);
    QCOMPARE(Schema::migrate(db), Schema::latestVersion());
    // A row stored between the two migrations; the count of 1 at the end shows that the second run
    // neither emptied nor rebuilt the table.
    db.exec(QStringLiteral("INSERT INTO nm_conce VALUES (1, 1, 'Sueldo')"));
    QCOMPARE(Schema::migrate(db), Schema::latestVersion());
    QCOMPARE(Schema::currentVersion(db), Schema::latestVersion());
    QSqlQuery rows = db.exec(QStringLiteral("SELECT count(*) FROM nm_conce"));
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toInt(), 1);
}

void TestSchema::serverRefusesDatabaseNotAtItsVersion_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing"
                                  << "No existe la base de datos";
    QTest::newRow("empty file") << "empty"
                                << "no está inicializada";
    QTest::newRow("newer schema") << "newer"
                                  << "la creó o actualizó un vandra-appserver más nuevo";
}

void TestSchema::serverRefusesDatabaseNotAtItsVersion()
{
    QFETCH(QString, state);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sqlite"));
    // "missing" skips this block, so no file is made; "empty" opens one without migrating it. The
    // block's end destroys db before the server opens the same path.
    if (state != QLatin1String("missing")) {
        Database db(DatabaseUrl::parse(path), Database::OpenMode::Create);
        if (state == QLatin1String("newer")) {
            Schema::migrate(db);
            // Version 99 goes in after a full migration, so only the recorded number is wrong;
            // migrate() must refuse it as well.
            db.exec(QStringLiteral("INSERT INTO app_schema (version, applied) VALUES (99, 'x')"));
            QVERIFY_THROWS_EXCEPTION(RemoteError, Schema::migrate(db));
        }
    }
    ServerSettings settings;
    settings.database = path;
    platform::remote::Client client(makeLocalTransport(settings));
    // Only the sign-on is inside the try: an error thrown while building the client would fail the
    // test.
    try {
        client.login(QString(), QStringLiteral("ANA"), QStringLiteral("x"));
        QFAIL("served");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), platform::remote::ErrorCode::Database);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
