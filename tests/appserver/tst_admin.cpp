/*
 * Runs the server's command line against a fixture's database and checks three things: the exit
 * code, the Spanish messages, and what the database holds afterwards, read through the fixture's
 * own connection. Each test gets a new fixture for the backend row under way and loses it at the
 * end, so rows loaded or deleted by one test do not reach the next. CSV data goes through a file
 * in a temporary directory that all the tests share. The backup test also runs a writer thread
 * beside the command, to show that a copy made under load is one consistent state.
 */
#include "appservercommand.h"
#include "fixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using Run = AppserverRun;

// The administrator's commands: loading reference data from CSV, the online
// backup of a served SQLite file, and the demo data refused next to real
// accounts.
class TestAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Leaves out the HTTP backends: the commands take the database itself through --db, so a
    // server in between would add nothing.
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void init();
    void cleanup();
    void importStoresAGoodFile();
    void importRefusesABadFileWhole_data();
    void importRefusesABadFileWhole();
    void importUpdatesExistingKeys();
    void demoRefusedNextToAccounts();
    void backupWhileWriting();

private:
    // Each call overwrites the same datos.csv, and closes it before the command starts so that the
    // other process finds every byte on disk. `extra` goes at the end of the command line, for
    // options such as --update.
    Run import(const QString &table, const QByteArray &csv, const QStringList &extra = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("datos.csv"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(csv);
        file.close();
        return appserverCommand(QStringList{QStringLiteral("import"), table, path,
                                            QStringLiteral("--db"), m_fixture->databaseUrl()} +
                                extra);
    }

    // Lives as long as the test object, not one test: files made for one backend row are still
    // there for the next.
    QTemporaryDir m_dir;
    std::unique_ptr<ServerFixture> m_fixture;
};

// For a backend that cannot run here the macro skips the test before a fixture is made, and
// m_fixture stays null.
void TestAdmin::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

// Ends the fixture before the next init() makes another, so two never hold a database at once.
// Resetting a null pointer does nothing.
void TestAdmin::cleanup()
{
    m_fixture.reset();
}

void TestAdmin::importStoresAGoodFile()
{
    // One file with the habits of a spreadsheet export: byte-order mark, semicolons, CRLF, a
    // separator and doubled quotes inside quoted text, a decimal comma, a blank line and an empty
    // last field. The blank line is not counted as a row, 1790000000007,5 is stored as
    // 1790000000007.5, and the empty field becomes null, which rows() shows as "-".
    Run run = import(QStringLiteral("GN_EMPRE"),
                     "\xEF\xBB\xBF" // a spreadsheet's byte-order mark
                     "COD_EMPR;INI_EMPR;NOM_EMPR;NIT_EMPR;PAI_EMPR\r\n"
                     "7;E7;\"Comercial Ñandú; S.A.\";1790000000007,5;218\r\n"
                     "\r\n"
                     "8;E8;\"Dicho \"\"entre\"\" comillas\";1790000000008;\r\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("2 filas cargadas en GN_EMPRE.\n"));
    // The fixture's companies end at 3, so the condition picks just the two loaded here.
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT NOM_EMPR, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
                                            "WHERE COD_EMPR > 3 ORDER BY COD_EMPR")),
             (QStringList{QStringLiteral("Comercial Ñandú; S.A.|1790000000007.5|218"),
                          QStringLiteral("Dicho \"entre\" comillas|1790000000008|-")}));

    // Rows of a company loaded a moment ago, in the comma-separated form.
    run = import(QStringLiteral("nm_conce"),
                 "cod_empr,cod_conc,nom_conc\n7,10,Utilidades\n7,11,\"Línea\ncon salto\"\n");
    // The line break inside the quotes belongs to the value, so the last record covers two lines
    // of the file. The table and column names are in lower case here and in upper case above; both
    // are accepted.
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(m_fixture->rows(QStringLiteral(
                 "SELECT nom_conc FROM nm_conce WHERE cod_empr = 7 AND cod_conc = 11")),
             QStringList{QStringLiteral("Línea\ncon salto")});

    // A program, so that `user grant --program` finds it.
    run = import(QStringLiteral("app_program"),
                 "code,path\nVNmUtili,/usr/lib/vandra/VNmUtili.qmdl\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("1 fila cargada en app_program.\n"));
    // The grant names company 7 as well, so it depends on the first import of this test and not
    // only on the program just loaded.
    run = appserverCommand({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("ANA"),
                            QStringLiteral("7"), QStringLiteral("--program"),
                            QStringLiteral("VNmUtili"), QStringLiteral("--db"),
                            m_fixture->databaseUrl()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

// Each row gives a table, a file and pieces of text the output must contain. Some pieces stop
// before the end of the message, so the rest of its wording may change without breaking the test.
void TestAdmin::importRefusesABadFileWhole_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("report"); // lines the report must hold

    const QByteArray header = "cod_empr,cod_conc,nom_conc\n";
    QTest::newRow("bad lines among good ones")
        << "nm_conce"
        << header + "1,20,Bueno\n1,x,Malo\n1,70000,Grande\n9,1,Sin empresa\n1,1,Existe\n"
                    "1,20,Repetido\n1,21\n"
        << QStringList{
               "No se cargó nada: 6 líneas rechazadas.",
               "Línea 3: «x» no es un número entero para «cod_conc».",
               "Línea 4: El valor 70000 de «cod_conc» está fuera del rango",
               "Línea 5: la empresa 9 no existe; cargue antes GN_EMPRE.",
               "Línea 6: la llave cod_empr = 1, cod_conc = 1 ya existe en la base de datos.",
               "Línea 7: repite la llave cod_empr = 1, cod_conc = 20 de una línea anterior.",
               "Línea 8: tiene 2 campos y la primera línea nombra 3."};
    // The euro sign is valid UTF-8 but has no place in Latin-1, so the line is refused for its
    // text and not for the file's encoding.
    QTest::newRow("text too long and not Latin-1")
        << "nm_conce" << header + "1,30," + QByteArray(41, 'a') + "\n1,31,Euro \xE2\x82\xAC\n"
        << QStringList{"Línea 2: El valor de «nom_conc» tiene 41 caracteres",
                       "Línea 3: «Euro €» no es un texto de caracteres latinos"};
    QTest::newRow("missing key value") << "nm_conce" << header + "1,,Sin código\n"
                                       << QStringList{"No se cargó nada: 1 línea rechazada.",
                                                      "Línea 2: falta el valor de cod_conc."};
    // A wrong header condemns the whole file, so this message names the table and column but no
    // line.
    QTest::newRow("unknown column") << "nm_conce" << QByteArray("cod_empr,cod_conc,otra\n1,2,x\n")
                                    << QStringList{"la tabla nm_conce no tiene la columna «otra»"};
    QTest::newRow("missing key column") << "nm_conce" << QByteArray("cod_empr,nom_conc\n1,x\n")
                                        << QStringList{"falta la columna obligatoria «cod_conc»"};
    // The table exists in the database, but accounts are not among the data this command loads.
    QTest::newRow("not a table that loads")
        << "app_account" << QByteArray("code\nX\n")
        << QStringList{"«app_account» no es una tabla que se pueda cargar"};
    // The byte F1 is ñ in Latin-1; followed by a plain letter it is not valid UTF-8.
    QTest::newRow("not UTF-8") << "nm_conce" << header + "1,40,Espa\xF1ol\n"
                               << QStringList{"no está en UTF-8"};
    QTest::newRow("unclosed quote") << "nm_conce" << header + "1,41,\"abierta\n"
                                    << QStringList{"unas comillas abiertas en la línea 2"};
}

void TestAdmin::importRefusesABadFileWhole()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, report);
    // The fixture already has concepts, so the count is compared with itself and not with zero. In
    // the first data row it also shows that the good line was held back together with the bad
    // ones.
    const QVariant before = m_fixture->scalar(QStringLiteral("SELECT count(*) FROM nm_conce"));
    const Run run = import(table, csv);
    QCOMPARE(run.exitCode, 1);
    for (const QString &line : report)
        QVERIFY2(run.output.contains(line), qPrintable(run.output));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM nm_conce")), before);
}

// Key (1, 1) exists in the fixture and (1, 90) does not, so one file exercises both the update and
// the insertion. The steps build on each other: the last one needs concept 90 stored by the one
// before.
void TestAdmin::importUpdatesExistingKeys()
{
    const QString concepts =
        QStringLiteral("SELECT cod_conc, nom_conc FROM nm_conce WHERE cod_empr = 1 ORDER BY 1");
    const QStringList before = m_fixture->rows(concepts);
    const QStringList update{QStringLiteral("--update")};
    // A bad line among them: nothing is inserted or updated.
    Run run = import(QStringLiteral("nm_conce"),
                     "cod_empr,cod_conc,nom_conc\n1,1,Cambiado\n1,90,Nuevo\n1,x,Malo\n", update);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.startsWith(QStringLiteral("No se cargó nada: 1 línea rechazada.")),
             qPrintable(run.output));
    // Compares names as well as keys, so a changed name would show even if the number of rows
    // stayed the same.
    QCOMPARE(m_fixture->rows(concepts), before);

    run = import(QStringLiteral("nm_conce"),
                 "cod_empr,cod_conc,nom_conc\n1,1,Cambiado\n1,90,Nuevo\n", update);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("1 fila nueva y 1 fila actualizada en nm_conce.\n"));
    const QStringList after = m_fixture->rows(concepts);
    // contains() on a list compares whole entries, so key and name must both match.
    QVERIFY2(after.contains(QStringLiteral("1|Cambiado")), qPrintable(after.join(u' ')));
    QVERIFY2(after.contains(QStringLiteral("90|Nuevo")), qPrintable(after.join(u' ')));
    // One row more, not two: the existing key was updated in place.
    QCOMPARE(after.size(), before.size() + 1);

    // Without --update the same file is refused as existing keys.
    run = import(QStringLiteral("nm_conce"), "cod_empr,cod_conc,nom_conc\n1,90,Otra vez\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("ya existe en la base de datos")),
             qPrintable(run.output));
}

void TestAdmin::demoRefusedNextToAccounts()
{
    // The fixture's database has accounts but, once its companies are gone,
    // no companies: the accounts alone must keep the public demo account out.
    m_fixture->scalar(QStringLiteral("DELETE FROM app_account_company"));
    // The tables with company data are emptied before GN_EMPRE, the order that foreign keys to the
    // companies would need. scalar() serves here just to run the statements.
    m_fixture->scalar(QStringLiteral("DELETE FROM nm_conce"));
    m_fixture->scalar(QStringLiteral("DELETE FROM nm_bepro"));
    m_fixture->scalar(QStringLiteral("DELETE FROM nm_tnomi"));
    m_fixture->scalar(QStringLiteral("DELETE FROM nm_tprot"));
    m_fixture->scalar(QStringLiteral("DELETE FROM NM_DPAPU"));
    m_fixture->scalar(QStringLiteral("DELETE FROM NM_PARPU"));
    m_fixture->scalar(QStringLiteral("DELETE FROM GN_EMPRE"));
    const Run run = appserverCommand({QStringLiteral("init"), QStringLiteral("--db"),
                                      m_fixture->databaseUrl(), QStringLiteral("--demo")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("La base de datos ya tiene cuentas")),
             qPrintable(run.output));
    // The refusal must also leave nothing behind: no demo account was created before the command
    // gave up.
    QCOMPARE(
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM app_account WHERE code = 'DEMO'")),
        QVariant(0));
}

void TestAdmin::backupWhileWriting()
{
    // The command copies SQLite files only. For PostgreSQL it ends with 2, not the 1 of a refused
    // import, and points to pg_dump.
    if (m_fixture->backend().postgres) {
        const Run run = appserverCommand({QStringLiteral("backup"),
                                          m_dir.filePath(QStringLiteral("copia.sqlite")),
                                          QStringLiteral("--db"), m_fixture->databaseUrl()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.output.contains(QStringLiteral("pg_dump")), qPrintable(run.output));
        return;
    }
    // A writer commits one concept at a time while the copy is made.
    std::atomic<int> committed{0};
    // The two atomics are all the threads share: the writer reports its progress in `committed`,
    // and the test ends it through `stop`.
    std::atomic<bool> stop{false};
    const QString path = m_fixture->databasePath();
    std::thread writer([&] {
        {
            // A Qt database connection may be used only in the thread that opened it, so the
            // writer has its own under its own name. The inner block destroys the connection and
            // its query before removeDatabase(), which requires that neither is in use.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("escritor"));
            db.setDatabaseName(path);
            // Lets an insertion wait up to 10 seconds for a lock held by the backup instead of
            // failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            QVERIFY(db.open());
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO nm_conce VALUES (3, ?, 'Escrito')"));
            // Each insertion commits by itself, and codes rise by one from 1000, so the count
            // follows from the code: 1049 is the 50th. It is set after the insertion returns, so
            // it never runs ahead of the database.
            for (int code = 1000; code < 30000 && !stop; ++code) {
                insert.addBindValue(code);
                if (insert.exec())
                    committed = code - 999;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("escritor"));
    });
    // Waits until the writer is well under way, so that the backup starts on a file in use.
    while (committed < 50)
        QTest::qWait(5);
    // Read before the command starts, as `after` is read once it has ended: the two counts bracket
    // the moment the copy stands for.
    const int before = committed;
    const QString copy = m_dir.filePath(QStringLiteral("copia.sqlite"));
    const Run run = appserverCommand(
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    const int after = committed;
    // The thread is joined before the first check, because a failed check returns from the
    // function and destroying a running std::thread ends the program.
    stop = true;
    writer.join();
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // No partial file may remain beside a finished copy.
    QVERIFY(!QFile::exists(copy + QStringLiteral(".parcial")));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copia"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery check(QStringLiteral("PRAGMA integrity_check"), db);
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        QSqlQuery rows(QStringLiteral("SELECT count(*), max(cod_conc) FROM nm_conce WHERE "
                                      "cod_empr = 3 AND cod_conc >= 1000"),
                       db);
        QVERIFY(rows.next());
        // Every row committed before the copy began is in it, and the rows
        // are a gapless prefix: one consistent state.
        const int copied = rows.value(0).toInt();
        QVERIFY2(
            copied >= before && copied <= after,
            qPrintable(
                QStringLiteral("%1 rows, %2 before, %3 after").arg(copied).arg(before).arg(after)));
        // With no gaps the highest code follows from the count: 120 rows are codes 1000 to 1119,
        // and 999 + 120 is 1119. A missing row in between would leave the maximum higher than
        // that.
        QCOMPARE(rows.value(1).toInt(), 999 + copied);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copia"));

    // An existing file is never overwritten.
    const Run again = appserverCommand(
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    // The copy from the first run is still in place and is what makes this one fail.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains(QStringLiteral("ya existe")), qPrintable(again.output));
}

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
