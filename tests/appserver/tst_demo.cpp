#include "fixture.h"

#include "appserver/data/demodata.h"
#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace appserver;

class TestDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initDemoCreatesTheListedData_data();
    void initDemoCreatesTheListedData();
    void demoLoadsOnlyIntoAnEmptyDatabase();
    void logoIsAPictureOfTheDemo_data();
    void logoIsAPictureOfTheDemo();
};

void TestDemo::initDemoCreatesTheListedData_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

void TestDemo::initDemoCreatesTheListedData()
{
    QFETCH(bool, postgres);
    const QString unavailable = Backend{postgres, false}.unavailable();
    // A text here says why the backend cannot be used, and the row is then skipped rather than
    // failed.
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    QTemporaryDir dir;
    // Declared before db, as is dir, so that both are destroyed after it: the connection closes
    // while the schema or the file it uses still exists.
    std::unique_ptr<PostgresSchema> schema;
    if (postgres)
        schema = std::make_unique<PostgresSchema>();
    // SQLite needs a file here: another process writes the data, and an in-memory database would
    // not be visible to this one.
    const QString url = schema ? schema->url() : dir.filePath(QStringLiteral("demo.sqlite"));
    QProcess init;
    init.start(QStringLiteral(VANDRA_APPSERVER_EXE),
               {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--db"), url});
    // This is also false when the program could not be started, so the exit code below is read
    // only from a run that ended.
    QVERIFY(init.waitForFinished(60000));
    QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());

    // Opened once the child has ended, so nothing is still being written while the queries run.
    Database db(DatabaseUrl::parse(url), Database::OpenMode::Existing);
    // First column of the first row. A query without rows gives an invalid QVariant, which does
    // not equal an expected count.
    const auto scalar = [&](const QString &sql) {
        QSqlQuery q = db.exec(sql);
        return q.next() ? q.value(0) : QVariant();
    };
    // Trimming makes blank-padded CHAR values compare like unpadded ones on either backend; rows
    // "E " and "G " become "E,G".
    const auto column = [&](const QString &sql) {
        QSqlQuery q = db.exec(sql);
        QStringList values;
        while (q.next())
            values.append(q.value(0).toString().trimmed());
        return values.join(QLatin1Char(','));
    };
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM GN_EMPRE")), QVariant(3));
    QSqlQuery logos = db.exec(QStringLiteral("SELECT BMP_REPO FROM GN_EMPRE"));
    // An empty result would pass this loop unchecked; the count of three above rules that out.
    while (logos.next()) {
        QImage logo;
        QVERIFY(logo.loadFromData(logos.value(0).toByteArray(), "PNG"));
        QVERIFY(logo.width() > 100 && logo.height() > 100);
    }
    // A dozen concepts per company, coded from 1.
    QCOMPARE(scalar(QStringLiteral(
                 "SELECT count(*) FROM (SELECT cod_empr FROM nm_conce GROUP BY cod_empr "
                 "HAVING count(*) = 12 AND min(cod_conc) = 1 AND max(cod_conc) = 12) AS g")),
             QVariant(3));
    // DISTINCT counts companies, not rows, so a table passes only if all three companies have data
    // in it.
    for (const char *table : {"nm_bepro", "nm_tnomi", "nm_tprot"}) {
        QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT cod_empr) FROM %1")
                            .arg(QLatin1String(table))),
                 QVariant(3));
    }
    QVERIFY(scalar(QStringLiteral("SELECT count(DISTINCT tip_prot) FROM nm_tprot")).toInt() >= 2);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM nm_tprot WHERE tip_prot = 'P'")).toInt() >
                 0,
             true);
    // Parameter rows over several years, settled per company and per group.
    QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT COD_EMPR) FROM NM_PARPU")), QVariant(3));
    QVERIFY(scalar(QStringLiteral("SELECT count(DISTINCT ANO_PROC) FROM NM_PARPU")).toInt() >= 3);
    QCOMPARE(column(QStringLiteral("SELECT DISTINCT TIP_LIQU FROM NM_PARPU ORDER BY TIP_LIQU")),
             QStringLiteral("E,G"));
    QVERIFY(scalar(QStringLiteral("SELECT count(*) FROM NM_DPAPU")).toInt() > 0);
    // The join drops detail rows without a parameter row, so this zero speaks only of matched
    // ones: none belongs to a company and year settled other than by 'G'. The count before it
    // shows that there are detail rows at all.
    QCOMPARE(
        scalar(QStringLiteral("SELECT count(*) FROM NM_DPAPU D JOIN NM_PARPU P ON P.COD_EMPR = "
                              "D.COD_EMPR AND P.ANO_PROC = D.ANO_PROC WHERE P.TIP_LIQU <> 'G'")),
        QVariant(0));
    // The demo account may use the three companies and the four programs.
    QCOMPARE(scalar(QStringLiteral(
                 "SELECT substr(password_hash, 1, 10) FROM app_account WHERE code = 'DEMO'")),
             QVariant(QStringLiteral("$argon2id$")));
    QCOMPARE(
        scalar(QStringLiteral("SELECT count(*) FROM app_account_company WHERE account = 'DEMO'")),
        QVariant(3));
    QCOMPARE(column(QStringLiteral("SELECT program FROM app_account_program WHERE account = "
                                   "'DEMO' ORDER BY program")),
             QStringLiteral("VNmBepro,VNmConce,VNmTnomi,VNmTprot"));
}

void TestDemo::demoLoadsOnlyIntoAnEmptyDatabase()
{
    ServerFixture fixture;
    try {
        DemoData::loadBuiltIn(fixture.db());
        // QFAIL returns from the test, so a load that is accepted ends here and the count below is
        // not reached.
        QFAIL("loaded twice");
    } catch (const platform::remote::RemoteError &e) {
        QVERIFY(e.message().contains(QStringLiteral("base vacía")));
    }
    // The refused load must neither add companies nor remove those already there.
    QCOMPARE(fixture.scalar(QStringLiteral("SELECT count(*) FROM GN_EMPRE")), QVariant(3));
}

// A company's logo names a PNG compiled in beside demo.json, and nothing else.
void TestDemo::logoIsAPictureOfTheDemo_data()
{
    // A row without a messagePart is one that must load; the others name a piece of the expected
    // error.
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("shipped") << "empresa-2.png" << QString();
    QTest::newRow("missing") << "empresa-9.png"
                             << "no trae el logotipo «empresa-9.png»";
    QTest::newRow("another resource") << "demo.json"
                                      << "no es un archivo PNG";
    // The name ends in .png and is refused all the same, because it leads through a directory.
    QTest::newRow("a path") << "../demo/empresa-1.png"
                            << "no es un archivo PNG";
    QTest::newRow("empty") << ""
                           << "no es un archivo PNG";
}

void TestDemo::logoIsAPictureOfTheDemo()
{
    QFETCH(QString, logo);
    QFETCH(QString, messagePart);
    QTemporaryDir dir;
    Database db(DatabaseUrl::parse(dir.filePath(QStringLiteral("logo.sqlite"))),
                Database::OpenMode::Create);
    Schema::migrate(db);
    // One company with empty lists keeps the logo the only thing that can fail. The name replaces
    // %1 without JSON escaping, so a row must not use quotes or backslashes.
    const QByteArray json =
        QStringLiteral(R"({"audit": {"user": "DEMO", "time": "2024-01-02T03:04:05"},
        "companies": [{"code": 7, "initials": "SIETE", "name": "Siete", "nit": 1, "country": 218,
                       "logo": "%1", "concepts": [], "provisions": [], "payrollClasses": [],
                       "prototypes": [], "parameters": []}],
        "programs": [], "accounts": []})")
            .arg(logo)
            .toUtf8();
    try {
        DemoData::load(db, json);
    } catch (const platform::remote::RemoteError &e) {
        QVERIFY2(!messagePart.isEmpty() && e.message().contains(messagePart),
                 qPrintable(e.message()));
        // Rows that expect an error end here; what follows applies to an accepted logo only.
        return;
    }
    QVERIFY2(messagePart.isEmpty(), "accepted");
    QSqlQuery q = db.exec(QStringLiteral("SELECT BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = 7"));
    QVERIFY(q.next());
    QImage picture;
    QVERIFY(picture.loadFromData(q.value(0).toByteArray(), "PNG"));
    // The exact size shows that the stored bytes decode to the whole picture.
    QCOMPARE(picture.size(), QSize(240, 280));
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
