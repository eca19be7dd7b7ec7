/*
 * Signs on to the application server through the fixture's transports and checks what a session is
 * worth: which logins are refused, what is stored, when a token stops working and what the process
 * answers from memory. Tests log in through Client, or send encoded protocol messages themselves
 * where they need the token or the raw answer. Several then change rows over the fixture's own
 * connection and watch how later requests are answered. The fixture is built anew before each test
 * row and dropped after it, so changes to accounts or sessions do not reach the next one.
 */
#include "fixture.h"

#include "appserver/auth/accounts.h"
#include "appserver/auth/sessionstore.h"
#include "appserver/auth/sessionwatch.h"
#include "appserver/service/requesthandler.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace platform::remote;

class TestSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are Qt Test's global data: every test function runs once per backend row,
    // and for each of those once per row of its own _data slot.
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void badLogin_data();
    void badLogin();
    void loginStatesIdentityAndCompanies();
    void onlyTheTokensHashIsStored();
    void anyHandlerServesTheSession();
    void sessionEnds_data();
    void sessionEnds();
    void changesElsewhereTakeEffectAtTheNextRequest_data();
    void changesElsewhereTakeEffectAtTheNextRequest();
    void aRepeatedRequestReadsNoSessionAgain();
    void aLostWatchForgetsEverySession();
    void unknownDatabaseAlias();
    void unknownAccountsTakeAsLongAsKnownOnes();

private:
    // Filled by init() and released by cleanup(). Tests count on starting without sessions:
    // badLogin() expects the whole of app_session to be empty.
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestSessions::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}
void TestSessions::cleanup()
{
    // Qt Test calls this after a failed or skipped test as well, so an early return from a test
    // does not leave its fixture behind.
    m_fixture.reset();
}

// Every row is refused for a different reason, yet badLogin() expects the same code and text for
// all of them. The answer therefore does not tell which part was wrong.
void TestSessions::badLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("wrong password") << "ANA"
                                    << "otra clave";
    // Uses the password that lets ANA in, so it is the user that gets the login refused.
    QTest::newRow("unknown user") << "PEDRO" << ServerFixture::kPassword;
    QTest::newRow("disabled account") << "BAJA" << ServerFixture::kPassword;
    QTest::newRow("empty password") << "ANA"
                                    << "";
    QTest::newRow("user longer than a code") << "ANA-MARIA-JOSE" << ServerFixture::kPassword;
}

void TestSessions::badLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    Client client(m_fixture->transport());
    try {
        client.login(QStringLiteral("prueba"), user, password);
        QFAIL("logged in");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Unauthorized);
        QCOMPARE(e.message(), QStringLiteral("Usuario o contraseña incorrectos"));
    }
    QVERIFY(!client.loggedIn());
    // A refused login must leave no row behind. QVariant compares numbers by value, so the integer
    // type a driver returns for count(*) does not matter.
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM app_session")), QVariant(0));
}

void TestSessions::loginStatesIdentityAndCompanies()
{
    Client client(m_fixture->transport());
    // The blanks and lower case are deliberate: the answer must carry the code as "ANA", so the
    // login has to normalise what was typed.
    const SessionInfo s =
        client.login(QStringLiteral("prueba"), QStringLiteral(" ana "), ServerFixture::kPassword);
    QCOMPARE(s.server.guid, QStringLiteral("{6B1E4A27-93C5-4D0F-8A62-1F7C3E9B5D40}"));
    QCOMPARE(s.server.name, QStringLiteral("ZUdIzodi.ZUdIzodiDmr"));
    QCOMPARE(s.account.code, QStringLiteral("ANA"));
    QCOMPARE(s.account.name, QStringLiteral("Ana Pérez"));
    QCOMPARE(s.account.type, QStringLiteral("U"));
    QCOMPARE(s.companies.size(), 2);
    // The companies are checked by position, so their order in the answer counts: code 1 comes
    // first.
    QCOMPARE(s.companies[0].code, 1);
    QCOMPARE(s.companies[1].name, QStringLiteral("Empresa Dos"));
    QCOMPARE(s.protocol, kProtocolVersion);
}

void TestSessions::onlyTheTokensHashIsStored()
{
    auto transport = m_fixture->transport();
    const QJsonObject answer = transport->send(protocol::encode(protocol::LoginRequest{
        QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}));
    const QString token = answer.value(QStringLiteral("session")).toString();
    // If the answer had no "session" key, the token would be an empty string; the length check
    // stops the test here, before anything is compared with it.
    QVERIFY(token.size() >= 40);
    const QString stored =
        m_fixture->scalar(QStringLiteral("SELECT token_hash FROM app_session")).toString();
    QCOMPARE(stored, appserver::SessionStore::hashToken(token));
    QVERIFY(!stored.contains(token));
    // Looks for the plain token in both text columns, with one bound value for each placeholder.
    QCOMPARE(
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM app_session WHERE token_hash = ? "
                                         "OR account = ?"),
                          {token, token}),
        QVariant(0));
    // Searches the whole answer as text, so the password would be found at whatever depth it was
    // nested.
    QVERIFY(!QJsonDocument(answer).toJson().contains(ServerFixture::kPassword.toUtf8()));
}

void TestSessions::anyHandlerServesTheSession()
{
    auto first = m_fixture->transport();
    const QString token =
        first
            ->send(protocol::encode(protocol::LoginRequest{
                QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
            .value(QStringLiteral("session"))
            .toString();
    // A second transport from the same fixture gets nothing but the token, so the session must not
    // depend on the transport that opened it.
    auto second = m_fixture->transport();
    const QJsonObject answer = second->send(protocol::encode(
        protocol::FetchRequest{token, QStringLiteral("DtsEmpresas"), QString(), {}}));
    QVERIFY2(!protocol::isError(answer), qPrintable(QJsonDocument(answer).toJson()));
    QCOMPARE(protocol::decodeFetchAnswer(answer).rows.size(), 3);
}

void TestSessions::sessionEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("forged token") << "forged";
    QTest::newRow("logout") << "logout";
    QTest::newRow("expired") << "expired";
    QTest::newRow("account disabled") << "disabled";
}

void TestSessions::sessionEnds()
{
    QFETCH(QString, how);
    auto transport = m_fixture->transport();
    QString token =
        transport
            ->send(protocol::encode(protocol::LoginRequest{
                QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
            .value(QStringLiteral("session"))
            .toString();
    // The forged token differs from the real one in a single character: an 'A' at index 3 becomes
    // 'B', anything else becomes 'A', so it changes in every case and keeps its length. Logout
    // goes through the protocol; expiry and disabling are written straight to the tables.
    if (how == QLatin1String("forged"))
        token[3] = token[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    else if (how == QLatin1String("logout"))
        QVERIFY(!protocol::isError(transport->send(protocol::encodeLogout(token))));
    else if (how == QLatin1String("expired"))
        m_fixture->db().exec(QStringLiteral("UPDATE app_session SET expires = 0"));
    else
        m_fixture->db().exec(
            QStringLiteral("UPDATE app_account SET disabled = 1 WHERE code = 'ANA'"));

    // What another connection changed reaches this process at once on
    // SQLite, within moments on PostgreSQL (the database tells it).
    QJsonObject answer;
    // The comma expression sends a new request at each poll and keeps the last answer for the
    // checks below. The outer parentheses stop the macro from taking its comma as an argument
    // separator.
    QTRY_VERIFY((answer = transport->send(protocol::encode(
                     protocol::FetchRequest{token, QStringLiteral("DtsEmpresas"), QString(), {}})),
                 protocol::isError(answer)));
    try {
        protocol::throwIfError(answer);
        QFAIL("the session still works");
    } catch (const RemoteError &e) {
        // All four ways of ending a session must give this one code and message, and the text must
        // not repeat the token.
        QCOMPARE(e.code(), ErrorCode::Session);
        QCOMPARE(e.message(),
                 QStringLiteral("La sesión no es válida o expiró; inicie sesión de nuevo."));
        QVERIFY(!e.message().contains(token));
    }
}

namespace {

// Tied to company 1, so the same query shows whether the account still has that company: one row
// while it does, none after it is revoked.
const QString kCompanyOneSql =
    QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025");

// Reports no failure itself: a refused sign-on gives an empty string, so callers check their first
// fetch.
QString signOn(Transport &transport)
{
    return transport
        .send(protocol::encode(protocol::LoginRequest{
            QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
        .value(QStringLiteral("session"))
        .toString();
}

QJsonObject fetchCompanyOne(Transport &transport, const QString &token)
{
    return transport.send(protocol::encode(
        protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), kCompanyOneSql, {}}));
}

} // namespace

void TestSessions::changesElsewhereTakeEffectAtTheNextRequest_data()
{
    QTest::addColumn<QString>("change");
    // True means the next fetch must fail with a session error. False means the session lives on,
    // but the company's rows are gone from the answer.
    QTest::addColumn<bool>("sessionEnds");
    // What `vandra-appserver user ...` writes, from a connection of its own
    // as another process would.
    QTest::newRow("logout") << "DELETE FROM app_session" << true;
    QTest::newRow("password changed")
        << "UPDATE app_account SET password_hash = 'x' WHERE code = 'ANA'; "
           "DELETE FROM app_session WHERE account = 'ANA'"
        << true;
    QTest::newRow("account disabled")
        << "UPDATE app_account SET disabled = 1 WHERE code = 'ANA'" << true;
    QTest::newRow("company revoked")
        << "DELETE FROM app_account_company WHERE account = 'ANA' AND cod_empr = 1" << false;
}

void TestSessions::changesElsewhereTakeEffectAtTheNextRequest()
{
    QFETCH(QString, change);
    QFETCH(bool, sessionEnds);
    auto transport = m_fixture->transport();
    const QString token = signOn(*transport);
    // Twice, so that the process has the session in memory.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject answer = fetchCompanyOne(*transport, token);
        QVERIFY2(!protocol::isError(answer), qPrintable(QJsonDocument(answer).toJson()));
        QCOMPARE(protocol::decodeFetchAnswer(answer).rows.size(), 1);
    }

    // Each statement goes to exec() by itself, in the order written. "password changed" gives two,
    // the other rows one.
    for (const QString &statement : change.split(QStringLiteral("; ")))
        m_fixture->db().exec(statement);

    // At the next request on SQLite; on PostgreSQL once the database told
    // this process, within moments.
    QJsonObject answer;
    // Without an end of the session, only a successful answer with no rows ends the wait; the &&
    // keeps an error answer from being decoded as rows.
    QTRY_VERIFY((answer = fetchCompanyOne(*transport, token),
                 sessionEnds ? protocol::isError(answer)
                             : !protocol::isError(answer) &&
                                   protocol::decodeFetchAnswer(answer).rows.isEmpty()));
    if (sessionEnds) {
        QCOMPARE(answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")),
                 QJsonValue(QStringLiteral("session")));
    } else {
        QVERIFY2(!protocol::isError(answer), qPrintable(QJsonDocument(answer).toJson()));
        QCOMPARE(protocol::decodeFetchAnswer(answer).rows.size(), 0);
    }
}

// Once a process found a session, a further request neither reads it and
// its companies again nor prepares a statement of the server's own: on
// SQLite one check that the file did not change, on PostgreSQL none (the
// database tells of changes).
void TestSessions::aRepeatedRequestReadsNoSessionAgain()
{
    // Over HTTP the requests go to several workers, each with a connection
    // of its own; in-process they go to one.
    if (m_fixture->backend().http)
        QSKIP("counted on one connection");
    const bool postgres = m_fixture->backend().postgres;
    if (postgres) {
        // Until the watch listens, nothing is served from memory, and the counts below would
        // include session reads.
        QTRY_VERIFY(appserver::sessionwatch::listens(
            appserver::DatabaseUrl::parse(m_fixture->settings().database)));
    }
    auto transport = m_fixture->transport();
    const QString token = signOn(*transport);
    // The first reads the session, the second prepares the check.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!protocol::isError(fetchCompanyOne(*transport, token)));
    const auto before = appserver::Database::statementCounts();
    for (int i = 0; i < 10; ++i)
        QVERIFY(!protocol::isError(fetchCompanyOne(*transport, token)));
    const auto after = appserver::Database::statementCounts();
    // Ten requests may execute ten statements on SQLite, one check each, and none on PostgreSQL.
    // The fetches' own queries are not part of these counts, or PostgreSQL could not stay at 0.
    QCOMPARE(after.prepared - before.prepared, quint64(0));
    QCOMPARE(after.executed - before.executed, quint64(postgres ? 0 : 10));
}

// The connection that hears of changes breaks (the database restarted, the
// network): until it listens again nothing is taken from memory, and once
// it does, every session is read afresh, so what changed meanwhile unheard
// counts too.
void TestSessions::aLostWatchForgetsEverySession()
{
    // The watch is found below by a name holding this process's id, so the server has to run
    // inside the test process.
    if (!m_fixture->backend().postgres || m_fixture->backend().http)
        QSKIP("PostgreSQL, in process");
    const appserver::DatabaseUrl url =
        appserver::DatabaseUrl::parse(m_fixture->settings().database);
    QTRY_VERIFY(appserver::sessionwatch::listens(url));
    // Remembered for long: only the loss can make the process read again.
    appserver::ServerSettings settings = m_fixture->settings();
    settings.sessionRecheck = std::chrono::hours(1);
    auto transport = appserver::makeLocalTransport(settings);
    const QString token = signOn(*transport);
    // Puts the session in memory. Otherwise the next fetch would read the disabled account anyway
    // and prove nothing about the lost watch.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!protocol::isError(fetchCompanyOne(*transport, token)));

    // Ended by the database, together with a change no notice will tell
    // (the trigger is gone for it).
    const QString watch = QStringLiteral("%1 %2")
                              .arg(QLatin1String(appserver::sessionwatch::kApplicationName))
                              .arg(QCoreApplication::applicationPid());
    m_fixture->db().exec(QStringLiteral("ALTER TABLE app_account DISABLE TRIGGER "
                                        "vandra_sesiones_cuenta"));
    // Must come before the connection is ended. Were it made later, the watch might already be
    // listening again, and this unannounced change would go unnoticed for as long as the session
    // is remembered.
    m_fixture->db().exec(QStringLiteral("UPDATE app_account SET disabled = 1 WHERE code = 'ANA'"));
    m_fixture->db().exec(QStringLiteral("ALTER TABLE app_account ENABLE TRIGGER "
                                        "vandra_sesiones_cuenta"));
    // The process id in the name limits this to the watch of this process. count() gives one per
    // matching connection, so at least 1 shows that there was a watch to end.
    QVERIFY(m_fixture
                ->scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM "
                                        "pg_stat_activity WHERE application_name = ?"),
                         {watch})
                .toInt() >= 1);
    // A successful answer has no "error" object, so the chain gives an undefined value and polling
    // goes on. Ten seconds leave time to reconnect and are far below the one-hour recheck, which
    // therefore cannot be what ends the session.
    QTRY_COMPARE_WITH_TIMEOUT(fetchCompanyOne(*transport, token)
                                  .value(QStringLiteral("error"))
                                  .toObject()
                                  .value(QStringLiteral("code")),
                              QJsonValue(QStringLiteral("session")), 10000);
}

void TestSessions::unknownDatabaseAlias()
{
    appserver::ServerSettings settings = m_fixture->settings();
    settings.databaseAlias = QStringLiteral("nomina");
    Client client(appserver::makeLocalTransport(settings));
    try {
        client.login(QStringLiteral("otra"), QStringLiteral("ANA"), ServerFixture::kPassword);
        QFAIL("logged in");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::NotFound);
        QCOMPARE(e.message(),
                 QStringLiteral("El servidor de aplicaciones no tiene la base de datos «otra»."));
    }
    // The alias was set as "nomina", so upper case must match too. The same client logs in here
    // after its refused attempt.
    QCOMPARE(client.login(QStringLiteral("NOMINA"), QStringLiteral("ANA"), ServerFixture::kPassword)
                 .account.code,
             QStringLiteral("ANA"));
}

// Whether a code exists does not show in how long a refused sign-on takes:
// unknown and disabled accounts cost a password check too.
void TestSessions::unknownAccountsTakeAsLongAsKnownOnes()
{
    // The hash cost is given explicitly, so the known account's time does not depend on the cost
    // the fixture chose for its own accounts.
    appserver::Accounts(m_fixture->db())
        .add(QStringLiteral("LENTO"), QStringLiteral("Cuenta lenta"), QStringLiteral("U"),
             ServerFixture::kPassword, appserver::HashCost::Interactive);
    Client client(m_fixture->transport());
    // Taken in turns, so that the load of the machine weighs on all alike.
    const QStringList users{QStringLiteral("LENTO"), QStringLiteral("NADIE"),
                            QStringLiteral("NOMBRE-DEMASIADO-LARGO")};
    // One list of times per user, at the same index as in users.
    QList<QList<qint64>> times(users.size());
    for (int round = 0; round < 8; ++round) {
        for (qsizetype u = 0; u < users.size(); ++u) {
            QElapsedTimer timer;
            timer.start();
            try {
                client.login(QStringLiteral("prueba"), users[u], QStringLiteral("otra clave"));
            } catch (const RemoteError &) {
            }
            // Eight rounds thus leave seven times per user.
            if (round > 0) // the first one makes the stand-in hash
                times[u].append(timer.nsecsElapsed());
        }
    }
    // Sorts the user's times in place and takes the middle one: of seven, index 3, the fourth
    // smallest. A single slow round hardly moves it. Nanoseconds become milliseconds.
    const auto median = [&](qsizetype u) {
        std::sort(times[u].begin(), times[u].end());
        return double(times[u][times[u].size() / 2]) / 1e6;
    };
    const double known = median(0);
    const double unknown = median(1);
    const double tooLong = median(2);
    qInfo("sign-on refused: known %.1f ms, unknown %.1f ms, invalid code %.1f ms", known, unknown,
          tooLong);
    // Allows a factor of three either way: with a known account at 60 ms, the others must lie
    // between 20 and 180 ms. This tolerates noise but fails if a refusal skips the password check.
    for (const double other : {unknown, tooLong})
        QVERIFY2(other * 3 > known && known * 3 > other,
                 qPrintable(QStringLiteral("%1 / %2 ms").arg(known).arg(other)));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
