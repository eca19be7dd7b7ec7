#include "fixture.h"

#include "platform/remote/remoteerror.h"

#include <QFileInfo>
#include <QTest>

using namespace platform::remote;

class TestReadOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refused_data();
    void refused();
    void valueThatLooksLikeSqlIsOnlyAValue_data();
    void valueThatLooksLikeSqlIsOnlyAValue();
    void allowedShapes_data();
    void allowedShapes();
    void parameterWithoutValue();

private:
    // What a refused statement must leave as it was.
    QString snapshot();

    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<Client> m_client;
};

void TestReadOnly::init()
{
    m_fixture = std::make_unique<ServerFixture>();
    m_client = std::make_unique<Client>(m_fixture->login(QStringLiteral("ANA")));
}

void TestReadOnly::cleanup()
{
    m_client.reset();
    m_fixture.reset();
}

QString TestReadOnly::snapshot()
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m_fixture
                 ->scalar(QStringLiteral("SELECT group_concat(cod_empr || ':' || cod_conc || ':' "
                                         "|| nom_conc) FROM nm_conce"))
                 .toString(),
             m_fixture->scalar(QStringLiteral("SELECT group_concat(name) FROM sqlite_master"))
                 .toString(),
             m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU")).toString(),
             m_fixture->scalar(QStringLiteral("PRAGMA user_version")).toString());
}

void TestReadOnly::refused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("why");

    const QString outside = QDir::temp().filePath(QStringLiteral("vandra-h3-fuera.sqlite"));
    QTest::newRow("two statements") << QStringLiteral("SELECT 1; DELETE FROM nm_conce")
                                    << QStringLiteral("una sola instrucción");
    QTest::newRow("two selects") << QStringLiteral("select cod_conc from nm_conce; select 2")
                                 << QStringLiteral("una sola instrucción");
    QTest::newRow("insert") << QStringLiteral("INSERT INTO nm_conce VALUES (1, 50, 'X')")
                            << QStringLiteral("inserta filas en «nm_conce»");
    QTest::newRow("update") << QStringLiteral("UPDATE nm_conce SET nom_conc = 'X'")
                            << QStringLiteral("modifica «nm_conce»");
    QTest::newRow("delete") << QStringLiteral("DELETE FROM nm_conce")
                            << QStringLiteral("borra filas");
    QTest::newRow("writing CTE") << QStringLiteral("WITH t AS (SELECT 1) DELETE FROM nm_conce")
                                 << QStringLiteral("borra filas de «nm_conce»");
    QTest::newRow("CTE feeding an insert")
        << QStringLiteral("WITH t(a) AS (SELECT 1) INSERT INTO nm_conce SELECT 1, 60, 'x' FROM t")
        << QStringLiteral("inserta filas");
    QTest::newRow("attach") << QStringLiteral("ATTACH DATABASE '%1' AS x").arg(outside)
                            << QStringLiteral("ATTACH");
    QTest::newRow("attach after a select")
        << QStringLiteral("SELECT 1; ATTACH DATABASE '%1' AS x").arg(outside)
        << QStringLiteral("una sola instrucción");
    QTest::newRow("pragma") << QStringLiteral("PRAGMA user_version = 7")
                            << QStringLiteral("PRAGMA");
    QTest::newRow("pragma as a table")
        << QStringLiteral("SELECT * FROM pragma_table_info('nm_conce')")
        << QStringLiteral("Consulta rechazada");
    QTest::newRow("copy of the database")
        << QStringLiteral("VACUUM INTO '%1'").arg(outside) << QStringLiteral("Consulta rechazada");
    QTest::newRow("password hashes") << QStringLiteral("SELECT password_hash FROM app_account")
                                     << QStringLiteral("la tabla «app_account» no está disponible");
    QTest::newRow("sessions in a subquery")
        << QStringLiteral(
               "SELECT cod_conc FROM nm_conce WHERE cod_conc IN (SELECT 1 FROM app_session)")
        << QStringLiteral("«app_session»");
    QTest::newRow("schema table") << QStringLiteral("SELECT sql FROM sqlite_master")
                                  << QStringLiteral("no está disponible");
    QTest::newRow("create table") << QStringLiteral("CREATE TABLE x (a)")
                                  << QStringLiteral("estructura");
    QTest::newRow("drop table") << QStringLiteral("DROP TABLE nm_conce")
                                << QStringLiteral("estructura");
    QTest::newRow("transaction") << QStringLiteral("BEGIN") << QStringLiteral("transacciones");
    QTest::newRow("explain") << QStringLiteral("EXPLAIN SELECT 1") << QStringLiteral("EXPLAIN");
    QTest::newRow("values is no select")
        << QStringLiteral("VALUES (1)") << QStringLiteral("solo se admiten consultas SELECT");
    QTest::newRow("extension loading")
        << QStringLiteral("SELECT load_extension('/tmp/x.so')") << QStringLiteral("load_extension");
    QTest::newRow("tokenizer pointers")
        << QStringLiteral("SELECT fts3_tokenizer('simple')") << QStringLiteral("fts3_tokenizer");
    QTest::newRow("only a comment") << QStringLiteral("-- nada") << QStringLiteral("vacía");
}

void TestReadOnly::refused()
{
    QFETCH(QString, sql);
    QFETCH(QString, why);
    const QString before = snapshot();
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
    }
    QCOMPARE(snapshot(), before);
    QVERIFY(!QFileInfo::exists(outside));
}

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
    const QString before = snapshot();
    const QString name = sql.contains(QLatin1String(":codempr")) ? QStringLiteral("codempr")
                                                                 : QStringLiteral("nombre");
    const DataPacket packet =
        m_client->fetch(QStringLiteral("DtsPNmConse"), sql,
                        {Param{name, FieldType::String, ParamDirection::Input, value}});
    QCOMPARE(packet.rows.size(), 0);
    QCOMPARE(snapshot(), before);
}

void TestReadOnly::allowedShapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows");

    QTest::newRow("lookup lines joined by CR LF")
        << QStringLiteral("select cod_conc, nom_conc from nm_conce\r\nwhere cod_empr = 1\r\n") << 2;
    QTest::newRow("trailing semicolon and comment")
        << QStringLiteral("SELECT cod_conc FROM nm_conce; -- fin\n") << 3;
    QTest::newRow("with and select")
        << QStringLiteral(
               "WITH c AS (SELECT cod_conc FROM nm_conce WHERE cod_empr = 1) SELECT * FROM c")
        << 2;
    QTest::newRow("recursive with")
        << QStringLiteral(
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
               "SELECT x FROM n")
        << 5;
    QTest::newRow("comment before the select") << QStringLiteral("/* lista */ SELECT 1") << 1;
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

QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_readonly.moc"
