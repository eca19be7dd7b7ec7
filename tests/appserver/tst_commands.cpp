#include "appservercommand.h"
#include "fixture.h"

#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace platform::remote;

using Run = AppserverRun;

class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void init();
    void cleanup();
    void initIsRepeatable();
    void accountLifecycle();
    void refusals_data();
    void refusals();
    void helpIsSpanish();
    void serveRefusesToStart_data();
    void serveRefusesToStart();

private:
    Run user(const QStringList &args, const QString &input = QString())
    {
        return appserverCommand(QStringList{QStringLiteral("user")} + args +
                                    QStringList{QStringLiteral("--db"), m_fixture->databaseUrl()},
                                input);
    }
    // The login's companies, or the refusal's message.
    QString login(const QString &user, const QString &password)
    {
        Client client(m_fixture->transport());
        try {
            QStringList codes;
            for (const CompanyRef &c : client.login(QStringLiteral("x"), user, password).companies)
                codes.append(QString::number(c.code));
            return codes.join(QLatin1Char(','));
        } catch (const RemoteError &e) {
            return e.message();
        }
    }

    std::unique_ptr<ServerFixture> m_fixture;
};

void TestCommands::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

void TestCommands::cleanup()
{
    m_fixture.reset();
}

void TestCommands::initIsRepeatable()
{
    const Run run = appserverCommand(
        {QStringLiteral("init"), QStringLiteral("--db"), m_fixture->databaseUrl()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.startsWith(QStringLiteral("El esquema ya estaba en la versión %1.")
                                       .arg(appserver::Schema::latestVersion())),
             qPrintable(run.output));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU")), QVariant(2));
}

void TestCommands::accountLifecycle()
{
    const QString first = QStringLiteral("primera clave ñ");
    const QString second = QStringLiteral("segunda-clave");
    Run run = user({QStringLiteral("add"), QStringLiteral("nueva"), QStringLiteral("--name"),
                    QStringLiteral("Nueva Cuenta"), QStringLiteral("--type"), QStringLiteral("a")},
                   first + QLatin1Char('\n'));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(!run.output.contains(first));
    QCOMPARE(login(QStringLiteral("NUEVA"), first), QString()); // no company yet

    run = user({QStringLiteral("grant"), QStringLiteral("NUEVA"), QStringLiteral("1"),
                QStringLiteral("3"), QStringLiteral("--program"), QStringLiteral("VNmConce")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(run.output, QStringLiteral("Empresas de NUEVA: 1, 3.\n"));
    run = user({QStringLiteral("revoke"), QStringLiteral("NUEVA"), QStringLiteral("3")});
    QCOMPARE(run.output, QStringLiteral("Empresas de NUEVA: 1.\n"));
    QCOMPARE(login(QStringLiteral("nueva"), first), QStringLiteral("1"));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT type FROM app_account WHERE code = 'NUEVA'")),
             QVariant(QStringLiteral("A")));

    // A new password ends the sessions open with the old one.
    Client open = Client(m_fixture->transport());
    open.login(QStringLiteral("x"), QStringLiteral("NUEVA"), first);
    run = user({QStringLiteral("passwd"), QStringLiteral("NUEVA")}, second + QLatin1Char('\n'));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(!run.output.contains(second));
    QCOMPARE(login(QStringLiteral("NUEVA"), first),
             QStringLiteral("Usuario o contraseña incorrectos"));
    QCOMPARE(login(QStringLiteral("NUEVA"), second), QStringLiteral("1"));
    try {
        open.fetch(QStringLiteral("DtsEmpresas"), QString());
        QFAIL("the old session still works");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Session);
    }

    run = user({QStringLiteral("disable"), QStringLiteral("NUEVA")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(login(QStringLiteral("NUEVA"), second),
             QStringLiteral("Usuario o contraseña incorrectos"));
    run = user({QStringLiteral("enable"), QStringLiteral("NUEVA")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(login(QStringLiteral("NUEVA"), second), QStringLiteral("1"));
    // The list shows each account with its state and what it may use.
    run = user({QStringLiteral("disable"), QStringLiteral("NUEVA")});
    run = user({QStringLiteral("list")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Cuenta")), qPrintable(run.output));
    const auto nueva = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("NUEVA "));
    });
    QVERIFY2(nueva != lines.end(), qPrintable(run.output));
    const QStringList fields = nueva->simplified().split(QLatin1Char(' '));
    QCOMPARE(fields,
             (QStringList{"NUEVA", "Nueva", "Cuenta", "A", "deshabilitada", "1", "VNmConce"}));
    QVERIFY(!run.output.contains(QLatin1String("$argon2id$")));
    run = user({QStringLiteral("enable"), QStringLiteral("NUEVA")});

    // Only an argon2id hash is kept.
    QVERIFY(m_fixture
                ->scalar(QStringLiteral("SELECT password_hash FROM app_account WHERE code = "
                                        "'NUEVA'"))
                .toString()
                .startsWith(QLatin1String("$argon2id$")));
}

void TestCommands::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty password") << QStringList{"add", "OTRA"} << "\n"
                                    << 1 << "La contraseña no puede estar vacía.";
    QTest::newRow("existing account") << QStringList{"add", "ana"} << "clave\n"
                                      << 1 << "Ya existe la cuenta ANA.";
    QTest::newRow("password of an unknown account") << QStringList{"passwd", "NADIE"} << "clave\n"
                                                    << 1 << "No existe la cuenta NADIE.";
    QTest::newRow("code too long") << QStringList{"add", "NOMBRELARGO"} << "clave\n"
                                   << 1 << "El código de usuario debe tener de 1 a 8 caracteres";
    QTest::newRow("company that is no number")
        << QStringList{"grant", "ANA", "uno"} << "" << 2 << "«uno» no es un código de empresa.";
    QTest::newRow("company that does not exist")
        << QStringList{"grant", "ANA", "99"} << "" << 1
        << "No existe la empresa 99; cárguela antes con vandra-appserver import GN_EMPRE ARCHIVO.";
    QTest::newRow("unknown program") << QStringList{"grant", "ANA", "--program", "VNoExiste"} << ""
                                     << 1 << "No existe el programa VNoExiste.";
    QTest::newRow("unknown option")
        << QStringList{"add", "OTRA", "--colour"} << "" << 2
        << "Opción desconocida: colour. Use --help para ver las opciones.";
    QTest::newRow("unknown order")
        << QStringList{"borrar", "ANA"} << "" << 2 << "Orden de user desconocida «borrar».";
}

void TestCommands::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QStringList before =
        m_fixture->rows(QStringLiteral("SELECT code, password_hash, disabled FROM app_account "
                                       "ORDER BY code"));
    const Run run = user(args, input);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.startsWith(message), qPrintable(run.output));
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT code, password_hash, disabled FROM "
                                            "app_account ORDER BY code")),
             before);
}

void TestCommands::helpIsSpanish()
{
    const Run run = appserverCommand({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.startsWith(QStringLiteral("Uso:")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("user list --db URL")), qPrintable(run.output));
    for (const char *english : {"Usage", "Options", "Displays", "Arguments"})
        QVERIFY2(!run.output.contains(QLatin1String(english)), qPrintable(run.output));
}

void TestCommands::serveRefusesToStart_data()
{
    QTest::addColumn<QStringList>("args"); // "<db>" stands for the fixture's database
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing database file")
        << QStringList{"--db", "/nonexistent/vandra.sqlite"} << 1
        << "No existe la base de datos «/nonexistent/vandra.sqlite»";
    QTest::newRow("listen on a name") << QStringList{"--db", "<db>", "--listen", "servidor:80"} << 2
                                      << "La dirección «servidor:80» no es válida";
    QTest::newRow("certificate without its key")
        << QStringList{"--db", "<db>", "--listen", "127.0.0.1:0", "--tls-cert", "/tmp/x.pem"} << 1
        << "Para HTTPS indique el certificado y la clave TLS juntos";
    QTest::newRow("unreadable certificate")
        << QStringList{"--db",       "<db>",
                       "--listen",   "127.0.0.1:0",
                       "--tls-cert", "/nonexistent/c.pem",
                       "--tls-key",  "/nonexistent/k.pem"}
        << 1 << "No se pudo leer el certificado TLS «/nonexistent/c.pem»";
    QTest::newRow("no workers") << QStringList{"--db", "<db>", "--workers", "0"} << 2
                                << "El valor de --workers debe ser un número entre 1 y 256.";
    QTest::newRow("read-only database file")
        << QStringList{"--db", "<db>?mode=ro", "--listen", "127.0.0.1:0"} << 1
        << "La base de datos «<db>» es de solo lectura y el servidor necesita escribir en ella";
    const QString password = QStringLiteral("La dirección de la base de datos lleva una "
                                            "contraseña, que cualquier usuario de la máquina "
                                            "puede leer en la lista de procesos.");
    QTest::newRow("password in the URL")
        << QStringList{"--db", "postgresql://vandra:secreto@127.0.0.1:1/vandra"} << 2 << password;
    QTest::newRow("password as a key of the URL")
        << QStringList{"--db", "postgres://127.0.0.1:1/vandra?user=vandra&password=secreto"} << 2
        << password;
    QTest::newRow("reader role that may read everything (PostgreSQL)")
        << QStringList{"--db", "<db>", "--listen", "127.0.0.1:0", "--reader-role", "<owner>"} << 1
        << "El rol «<owner>» de las consultas de los clientes puede más de lo que debe";
}

void TestCommands::serveRefusesToStart()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const bool ownerRow = args.contains(QStringLiteral("<owner>"));
    if (ownerRow && !m_fixture->backend().postgres)
        QSKIP("SQLite has no roles");
    if (args.contains(QStringLiteral("<db>?mode=ro")) && m_fixture->backend().postgres)
        QSKIP("only an SQLite file is opened read-only");
    if (ownerRow) {
        const QString owner = m_fixture->scalar(QStringLiteral("SELECT current_user")).toString();
        args.replaceInStrings(QStringLiteral("<owner>"), owner);
        message.replace(QStringLiteral("<owner>"), owner);
    }
    args.replaceInStrings(QStringLiteral("<db>"), m_fixture->databaseUrl());
    message.replace(QStringLiteral("<db>"), m_fixture->databaseUrl());
    const Run run = appserverCommand(QStringList{QStringLiteral("serve")} + args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.startsWith(message), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
