/*
 * Exercises a client connection to the application server from sign-on to close, against a real
 * fixture server and its database. A test sets the sign-on globals or calls signOnAs(), then takes
 * a connection from the fixture and opens it, either directly or through the first server call.
 * Results are checked on both sides: the client through its state, messages and by-reference
 * variables, the server through the rows left in app_session.
 */
#include "tests/host/core/corefixture.h"

#include "host/general/Ugnnorma.h"
#include "platform/remote/remoteerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Usdcomconnection::ByRef;
using Usdcomconnection::SDCOMConnection;
using namespace Ugnnorma;

class TstUsdcomconnection : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init() and dropped by cleanup() around each test function and each data row, so
    // sessions and edits to the database do not carry over. Qt Test runs the _data functions
    // before init(), so f is null there and must not be used.
    std::unique_ptr<CoreFixture> f;

    // Counts the sessions of all users in the fixture's own database; a session opened in a copy
    // of that database is not seen.
    int openSessions() { return f->server.scalar("SELECT COUNT(*) FROM app_session").toInt(); }

private Q_SLOTS:
    void init() { f = std::make_unique<CoreFixture>(); }
    void cleanup() { f.reset(); }

    void opensWithTheSignOn_data()
    {
        QTest::addColumn<bool>("bareName");
        QTest::newRow("alias is the file's path") << false;
        QTest::newRow("bare alias names a file of the data folder") << true;
    }

    // The account and companies of the session come from the server; closing
    // ends the session there.
    void opensWithTheSignOn()
    {
        QFETCH(bool, bareName);
        QTemporaryDir dataHome;
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        if (bareName) {
            QVERIFY(QDir(dataHome.path()).mkpath(QStringLiteral("vandra")));
            // SQLite writes a complete copy to a new file, so the bare alias "nomina" has
            // vandra/nomina.sqlite to resolve to under the data folder. The variable has to be
            // changed before open(), which looks the alias up.
            f->server.db().exec(QStringLiteral("VACUUM INTO ?"),
                                {dataHome.filePath(QStringLiteral("vandra/nomina.sqlite"))});
            qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
            gStAliasCnx = QStringLiteral("nomina");
        }
        auto c = f->connection();
        c->open();
        // Put back before the first check, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave later tests with the temporary folder.
        qputenv("XDG_DATA_HOME", oldDataHome);
        QVERIFY(c->Connected());
        QCOMPARE(c->Account().code, QStringLiteral("ANA"));
        QCOMPARE(c->Account().type, QStringLiteral("U"));
        QCOMPARE(c->Companies().size(), 2);
        QCOMPARE(c->Companies().at(1).code, 2);
        QCOMPARE(c->Companies().at(1).name, QStringLiteral("Empresa Dos"));
        // With a bare alias the session row goes into the copied database, so counting rows in the
        // fixture's database proves something only for the full path.
        if (!bareName) {
            QCOMPARE(openSessions(), 1);
            c->close();
            QVERIFY(!c->Connected());
            QCOMPARE(openSessions(), 0);
            QVERIFY(c->Account().code.isEmpty());
        }
    }

    void refusesToOpen_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // A marker, since the fixture and its database path do not exist yet while the rows are
        // built; the test swaps it for the real path.
        const QString file = QStringLiteral("<fixture>");
        const QString pw = ServerFixture::kPassword;
        // This row and the next two expect the same text, so the message does not reveal whether
        // the user, the password or the account's state was the cause.
        QTest::newRow("wrong password") << "local" << file << "ANA"
                                        << "otra clave"
                                        << "Usuario o contraseña incorrectos";
        QTest::newRow("unknown user")
            << "local" << file << "NADIE" << pw << "Usuario o contraseña incorrectos";
        QTest::newRow("disabled account")
            << "local" << file << "BAJA" << pw << "Usuario o contraseña incorrectos";
        QTest::newRow("http without a server address")
            << "http" << file << "ANA" << pw << "Falta la dirección del servidor de aplicaciones.";
        QTest::newRow("unknown protocol")
            << "dcom" << file << "ANA" << pw
            << "Protocolo de conexión desconocido: «dcom». Use local, http o https.";
        QTest::newRow("no database named")
            << "local"
            << ""
            << "ANA" << pw << "Falta el nombre de la base de datos de la conexión local.";
    }

    // Each refusal leaves the connection closed and no session behind; the
    // password never shows in the message.
    void refusesToOpen()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, alias);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        gStProtocolo = protocol;
        // Only the marker is replaced; the empty alias of the last row goes through as it is and
        // must produce the missing-name message.
        gStAliasCnx = alias == QLatin1String("<fixture>") ? f->server.databasePath() : alias;
        f->signOnAs(user, password);
        auto c = f->connection();
        try {
            c->open();
            QFAIL("the connection opened");
        } catch (const platform::core::Exception &e) {
            QCOMPARE(e.message(), message);
            QVERIFY(!e.message().contains(password));
        }
        QVERIFY(!c->Connected());
        QCOMPARE(openSessions(), 0);
    }

    void missingDatabaseFile()
    {
        // SQLite is able to create a missing file on opening, so this pins down that a wrong path
        // ends in an error and not in a new, empty database.
        gStAliasCnx = f->server.databasePath() + QStringLiteral(".no");
        auto c = f->connection();
        QVERIFY_THROWS_EXCEPTION(platform::remote::RemoteError, c->open());
        QVERIFY(!c->Connected());
    }

    void checksTheServerIdentity_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        const appserver::ServerSettings s; // the fixture server's identity
        QTest::newRow("same server") << s.serverGuid << s.serverName << true;
        // GUIDs are compared without regard to case. The rows below change one value at a time, so
        // GUID and name must both match.
        QTest::newRow("guid in lower case") << s.serverGuid.toLower() << s.serverName << true;
        QTest::newRow("another guid")
            << QStringLiteral("{00000000-0000-0000-0000-000000000001}") << s.serverName << false;
        QTest::newRow("another name")
            << s.serverGuid << QStringLiteral("Otro.ServidorDmr") << false;
        // Empty values do not mean "any server": a connection that names none is refused too.
        QTest::newRow("names no server") << QString() << QString() << false;
    }

    void checksTheServerIdentity()
    {
        QFETCH(QString, guid);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        auto c = f->connection();
        // Set before open(), which makes the comparison.
        c->ServerGUID = guid;
        c->ServerName = name;
        if (accepted) {
            c->open();
            QVERIFY(c->Connected());
            return;
        }
        try {
            c->open();
            QFAIL("a server of another identity was accepted");
        } catch (const platform::core::Exception &e) {
            const appserver::ServerSettings s = f->server.settings();
            // The server's own name and GUID come first, then those the connection asked for. With
            // both empty, the last part reads "(«» )".
            QCOMPARE(e.message(),
                     QStringLiteral("El servidor de aplicaciones «%1» %2 no es el que espera esta "
                                    "conexión («%3» %4); se cerró la sesión.")
                         .arg(s.serverName, s.serverGuid, name, guid));
        }
        QVERIFY(!c->Connected());
        QCOMPARE(openSessions(), 0);
    }

    void programPathsThroughAppServer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("paths");
        const QString conce = QStringLiteral("/opt/v/nomina/VNmConce.qmdl");
        // One slot per requested code, in the order sent and with duplicates repeated. The
        // forbidden fifth program keeps its slot as empty text, hence the trailing comma.
        QTest::newRow("one program forbidden")
            << "ANA"
            << "U"
            << conce + "," + conce + ",/opt/v/nomina/VNmBepro.qmdl,/opt/v/nomina/VNmTnomi.qmdl,";
        // The path containing spaces comes back in double quotes; the others are bare.
        QTest::newRow("every program allowed")
            << "LUIS"
            << "A"
            << conce + "," + conce +
                   ",/opt/v/nomina/VNmBepro.qmdl,/opt/v/nomina/VNmTnomi.qmdl,"
                   "\"/opt/v/Programas de nómina/VNmTprot.qmdl\"";
    }

    // The call the window makes on a company change: five positional
    // arguments, the host's globals passed by reference take the server's
    // values, argument 5 comes back as an array of one comma text.
    void programPathsThroughAppServer()
    {
        QFETCH(QString, user);
        QFETCH(QString, type);
        QFETCH(QString, paths);
        f->signOnAs(user);
        auto c = f->connection();
        // Deliberately different from what the server returns: "ana" must come back as "ANA" and
        // "?" as "U", which proves that both globals were written by the call.
        gStCodiUsua = user.toLower();
        gStTipoUsuario = QStringLiteral("?");
        QVariant codes = QVariantList{
            QStringLiteral("\"VNmConce\",\"VNmConce\",\"VNmBepro\",\"VNmTnomi\",\"VNmTprot\"")};
        // The codes also travel by reference, so a copy is kept to show that they return
        // unchanged.
        const QVariant codesSent = codes;
        QVariant result;
        // Built before the call, so it holds the old values: "ana x 1?" for the first row.
        const QString credentials = gStCodiUsua + QStringLiteral(" x 1") + gStTipoUsuario;
        const QVariant answer = c->AppServer().call(
            QStringLiteral("BuscarPathProgramaArreglo"),
            {ByRef(codes), credentials, ByRef(gStTipoUsuario), ByRef(gStCodiUsua), ByRef(result)});
        QVERIFY(c->Connected()); // connected on demand
        QVERIFY(answer.isNull());
        QCOMPARE(gStTipoUsuario, type);
        QCOMPARE(gStCodiUsua, user);
        QCOMPARE(codes, codesSent);
        QCOMPARE(result.typeId(), QMetaType::QVariantList);
        QCOMPARE(result.toList().size(), 1);
        QCOMPARE(result.toList().at(0).toString(), paths);
    }

    // A refused call throws the server's message and leaves the variables.
    void refusedCallKeepsTheVariables()
    {
        auto c = f->connection();
        QString userType = QStringLiteral("U");
        // A recognisable value, to show that the output variable is not even cleared when the call
        // fails.
        QVariant result = QStringLiteral("antes");
        try {
            c->AppServer().call(QStringLiteral("BuscarPathProgramaArreglo"),
                                {QVariant(QVariantList{QStringLiteral("\"VNmConce\"")}),
                                 QStringLiteral("OTRO x 1U"), ByRef(userType),
                                 QStringLiteral("OTRO"), ByRef(result)});
            QFAIL("the call of another user was accepted");
        } catch (const platform::remote::RemoteError &e) {
            QCOMPARE(e.code(), platform::remote::ErrorCode::Forbidden);
        }
        QCOMPARE(userType, QStringLiteral("U"));
        QCOMPARE(result, QVariant(QStringLiteral("antes")));
    }

    // A session the server no longer knows (expired) is signed on again and
    // the request made once more, so the user never sees it.
    void signsOnAgainWhenTheSessionExpired()
    {
        auto d = CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsPNmConse"), {},
                                      QStringLiteral("SELECT nom_conc FROM nm_conce"));
        d->open();
        // Removes the session behind the client's back; the connection still believes it is signed
        // on when refresh() sends its request.
        f->server.db().exec(QStringLiteral("DELETE FROM app_session"));
        d->refresh();
        QCOMPARE(d->recordCount(), 3);
        // The old row was deleted, so the single row is the new session.
        QCOMPARE(openSessions(), 1);
    }

    // Datasets without RemoteServer find the connection by database name:
    // the connected one first, else the newest.
    void findByDataBaseName()
    {
        // Drops the fixture's own connection, leaving a and b as the only candidates for the
        // lookups below.
        f->conn.reset();
        auto a = f->connection();
        auto b = f->connection();
        // Neither is connected yet, so the newer b wins; the name matches in spite of its lower
        // case. Once a is open it is preferred, although it is older.
        QCOMPARE(SDCOMConnection::find(QStringLiteral("dbvandra")), b.get());
        a->open();
        QCOMPARE(SDCOMConnection::find(QStringLiteral("DBVandra")), a.get());
        b->DataBaseName = QStringLiteral("DBOtra");
        QCOMPARE(SDCOMConnection::find(QStringLiteral("DBOtra")), b.get());
        QCOMPARE(SDCOMConnection::find(QString()), nullptr);
        a.reset();
        // b was renamed and a destroyed, so nothing answers to the name any more: a destroyed
        // connection must drop out of the lookup, or find() would return a dangling pointer.
        QCOMPARE(SDCOMConnection::find(QStringLiteral("DBVandra")), nullptr);
    }
};

// Runs with a QCoreApplication only, so tests that need widgets or a GUI cannot be added here
// without changing this macro.
QTEST_GUILESS_MAIN(TstUsdcomconnection)
#include "tst_usdcomconnection.moc"
