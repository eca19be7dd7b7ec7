#include "appservercommand.h"
#include "fixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using Run = AppserverRun;

// The administrator's commands: loading reference data from CSV, the online
// backup of a served SQLite file, and the demo data refused next to real
// accounts.
class TestAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void init();
    void cleanup();
    void importStoresAGoodFile();
    void importRefusesABadFileWhole_data();
    void importRefusesABadFileWhole();
    void importUpdatesExistingKeys();
    void demoRefusedNextToAccounts();
    void backupWhileWriting();
    void backupRefusesALink_data();
    void backupRefusesALink();
    void copiesAreTheOwnersOnly();
    void failedBackupLeavesNothing();
    void importReadsOnlyAFile_data();
    void importReadsOnlyAFile();

private:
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

    QTemporaryDir m_dir;
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestAdmin::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

void TestAdmin::cleanup()
{
    m_fixture.reset();
}

void TestAdmin::importStoresAGoodFile()
{
    Run run = import(QStringLiteral("GN_EMPRE"),
                     "\xEF\xBB\xBF" // a spreadsheet's byte-order mark
                     "COD_EMPR;INI_EMPR;NOM_EMPR;NIT_EMPR;PAI_EMPR\r\n"
                     "7;E7;\"Comercial Ñandú; S.A.\";1790000000007,5;218\r\n"
                     "\r\n"
                     "8;E8;\"Dicho \"\"entre\"\" comillas\";1790000000008;\r\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("2 filas cargadas en GN_EMPRE.\n"));
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT NOM_EMPR, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
                                            "WHERE COD_EMPR > 3 ORDER BY COD_EMPR")),
             (QStringList{QStringLiteral("Comercial Ñandú; S.A.|1790000000007.5|218"),
                          QStringLiteral("Dicho \"entre\" comillas|1790000000008|-")}));

    // Rows of a company loaded a moment ago, in the comma-separated form.
    run = import(QStringLiteral("nm_conce"),
                 "cod_empr,cod_conc,nom_conc\n7,10,Utilidades\n7,11,\"Línea\ncon salto\"\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(m_fixture->rows(QStringLiteral(
                 "SELECT nom_conc FROM nm_conce WHERE cod_empr = 7 AND cod_conc = 11")),
             QStringList{QStringLiteral("Línea\ncon salto")});

    // A program, so that `user grant --program` finds it.
    run = import(QStringLiteral("app_program"),
                 "code,path\nVNmUtili,/usr/lib/vandra/VNmUtili.qmdl\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("1 fila cargada en app_program.\n"));
    run = appserverCommand({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("ANA"),
                            QStringLiteral("7"), QStringLiteral("--program"),
                            QStringLiteral("VNmUtili"), QStringLiteral("--db"),
                            m_fixture->databaseUrl()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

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
    QTest::newRow("text too long and not Latin-1")
        << "nm_conce" << header + "1,30," + QByteArray(41, 'a') + "\n1,31,Euro \xE2\x82\xAC\n"
        << QStringList{"Línea 2: El valor de «nom_conc» tiene 41 caracteres",
                       "Línea 3: «Euro €» no es un texto de caracteres latinos"};
    QTest::newRow("missing key value") << "nm_conce" << header + "1,,Sin código\n"
                                       << QStringList{"No se cargó nada: 1 línea rechazada.",
                                                      "Línea 2: falta el valor de cod_conc."};
    QTest::newRow("unknown column") << "nm_conce" << QByteArray("cod_empr,cod_conc,otra\n1,2,x\n")
                                    << QStringList{"la tabla nm_conce no tiene la columna «otra»"};
    QTest::newRow("missing key column") << "nm_conce" << QByteArray("cod_empr,nom_conc\n1,x\n")
                                        << QStringList{"falta la columna obligatoria «cod_conc»"};
    QTest::newRow("not a table that loads")
        << "app_account" << QByteArray("code\nX\n")
        << QStringList{"«app_account» no es una tabla que se pueda cargar"};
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
    const QVariant before = m_fixture->scalar(QStringLiteral("SELECT count(*) FROM nm_conce"));
    const Run run = import(table, csv);
    QCOMPARE(run.exitCode, 1);
    for (const QString &line : report)
        QVERIFY2(run.output.contains(line), qPrintable(run.output));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM nm_conce")), before);
}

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
    QCOMPARE(m_fixture->rows(concepts), before);

    run = import(QStringLiteral("nm_conce"),
                 "cod_empr,cod_conc,nom_conc\n1,1,Cambiado\n1,90,Nuevo\n", update);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("1 fila nueva y 1 fila actualizada en nm_conce.\n"));
    const QStringList after = m_fixture->rows(concepts);
    QVERIFY2(after.contains(QStringLiteral("1|Cambiado")), qPrintable(after.join(u' ')));
    QVERIFY2(after.contains(QStringLiteral("90|Nuevo")), qPrintable(after.join(u' ')));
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
    QCOMPARE(
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM app_account WHERE code = 'DEMO'")),
        QVariant(0));
}

void TestAdmin::backupWhileWriting()
{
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
    std::atomic<bool> stop{false};
    const QString path = m_fixture->databasePath();
    std::thread writer([&] {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("escritor"));
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            QVERIFY(db.open());
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO nm_conce VALUES (3, ?, 'Escrito')"));
            for (int code = 1000; code < 30000 && !stop; ++code) {
                insert.addBindValue(code);
                if (insert.exec())
                    committed = code - 999;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("escritor"));
    });
    while (committed < 50)
        QTest::qWait(5);
    const int before = committed;
    const QString copy = m_dir.filePath(QStringLiteral("copia.sqlite"));
    const Run run = appserverCommand(
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    const int after = committed;
    stop = true;
    writer.join();
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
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
        QCOMPARE(rows.value(1).toInt(), 999 + copied);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copia"));

    // An existing file is never overwritten.
    const Run again = appserverCommand(
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains(QStringLiteral("ya existe")), qPrintable(again.output));
}

void TestAdmin::backupRefusesALink_data()
{
    QTest::addColumn<QString>("pointsTo"); // in the test's folder
    QTest::addColumn<bool>("exists");
    QTest::newRow("link to nowhere") << "fuera/elegido.sqlite" << false;
    QTest::newRow("link to nowhere in the same folder") << "elegido.sqlite" << false;
    QTest::newRow("link to a file") << "elegido.sqlite" << true;
}

// Whoever may write the backup's folder must not choose, with a link, where
// the copy of the accounts is written.
void TestAdmin::backupRefusesALink()
{
    QTemporaryDir dir;
    if (m_fixture->backend().postgres)
        QSKIP("an SQLite file's backup");
    QFETCH(QString, pointsTo);
    QFETCH(bool, exists);
    const QString target = dir.filePath(pointsTo);
    QDir().mkpath(QFileInfo(target).path());
    if (exists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("intacto");
    }
    const QString link = dir.filePath(QStringLiteral("copia.sqlite"));
    QVERIFY(QFile::link(target, link));
    const Run run = appserverCommand(
        {QStringLiteral("backup"), link, QStringLiteral("--db"), m_fixture->databaseUrl()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("es un enlace simbólico")), qPrintable(run.output));
    QCOMPARE(QFileInfo::exists(target), exists);
    if (exists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("intacto"));
    }
    QVERIFY(!QFileInfo::exists(link + QStringLiteral(".parcial")));
}

// A backup and a new database hold password hashes: mode 0600 whatever the
// umask.
void TestAdmin::copiesAreTheOwnersOnly()
{
    QTemporaryDir dir;
    if (m_fixture->backend().postgres)
        QSKIP("SQLite files");
    const mode_t saved = ::umask(022);
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    const QString created = dir.filePath(QStringLiteral("nueva.sqlite"));
    const Run backup = appserverCommand(
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    const Run init = appserverCommand({QStringLiteral("init"), created});
    ::umask(saved);
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.output));
    QVERIFY2(init.exitCode == 0, qPrintable(init.output));
    for (const QString &path : {copy, created}) {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
}

// A copy that cannot be written whole (the file-size limit of the process,
// as a full disk) ends with the Spanish message and leaves no part behind.
void TestAdmin::failedBackupLeavesNothing()
{
    QTemporaryDir dir;
    if (m_fixture->backend().postgres)
        QSKIP("an SQLite file's backup");
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] {
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(
        QStringLiteral(VANDRA_APPSERVER_EXE),
        {QStringLiteral("backup"), copy, QStringLiteral("--db"), m_fixture->databaseUrl()});
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(output.startsWith(QStringLiteral("No se pudo ")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("tamaño máximo")), qPrintable(output));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestAdmin::importReadsOnlyAFile_data()
{
    QTest::addColumn<QString>("source"); // "<fifo>": a FIFO in the test's folder
    QTest::newRow("device without end") << "/dev/zero";
    QTest::newRow("FIFO without a writer") << "<fifo>";
    QTest::newRow("folder") << "<folder>";
}

void TestAdmin::importReadsOnlyAFile()
{
    QTemporaryDir dir;
    QFETCH(QString, source);
    if (source == QLatin1String("<fifo>")) {
        source = dir.filePath(QStringLiteral("tuberia"));
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    } else if (source == QLatin1String("<folder>")) {
        source = dir.path();
    }
    const QStringList before = m_fixture->rows(QStringLiteral("SELECT * FROM GN_EMPRE"));
    const Run run = appserverCommand({QStringLiteral("import"), QStringLiteral("GN_EMPRE"), source,
                                      QStringLiteral("--db"), m_fixture->databaseUrl()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.output,
             source + QStringLiteral(" no es un archivo normal; indique un archivo CSV.\n"));
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT * FROM GN_EMPRE")), before);
}

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
