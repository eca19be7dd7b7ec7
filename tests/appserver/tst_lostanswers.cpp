// Changes whose answer is lost on the way: the client sends them again (to
// the same server or the next one of its list) and the server stores each
// once, answering a repeat as it answered the first time. The faults come
// from a proxy on loopback between the client and the server.

#include "fixture.h"

#include "appserver/log/serverlog.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/remoteerror.h"
#include "tests/support/faultproxy.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#include <unistd.h>

using namespace platform::remote;

Q_DECLARE_METATYPE(FaultProxy::Fault)

namespace {

const QString kParpu = QStringLiteral("DtsPNmParpu");
const QString kDpapu = QStringLiteral("DtsPNmDpapu");

quint16 portOf(const QString &address)
{
    return quint16(QUrl(address).port());
}

QString through(const FaultProxy &proxy)
{
    return QStringLiteral("127.0.0.1:%1").arg(proxy.port());
}

Param smallint(const char *name, int value)
{
    return Param{QString::fromLatin1(name), FieldType::SmallInt, ParamDirection::Input, value};
}

// The change of the table's cases, built from what the client reads:
// "update" adds one to TOT_EMPL of the parameter row (1, 2025); "insert"
// associates company 1 with it; "delete" removes its associated company 2.
struct Case
{
    QString provider;
    QString table;
    RowChange change;
};

Case changeFor(Client &client, const QString &kind)
{
    if (kind == QLatin1String("update")) {
        const DataPacket rows = client.fetch(
            kParpu,
            QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025"));
        RowChange change;
        change.kind = ChangeKind::Update;
        change.fields = rows.fields;
        change.original = rows.rows.at(0);
        change.current = change.original;
        const int counter = fieldIndex(rows, QStringLiteral("TOT_EMPL"));
        change.current[counter] = change.original[counter].toInt() + 1;
        return {kParpu, QStringLiteral("NM_PARPU"), change};
    }
    const DataPacket details =
        client.fetch(kDpapu, QString(), {smallint("P_COD_EMPR", 1), smallint("P_ANO_PROC", 2025)});
    RowChange change;
    change.fields = details.fields;
    if (kind == QLatin1String("insert")) {
        change.kind = ChangeKind::Insert;
        change.current = details.rows.at(0);
        change.current[fieldIndex(details, QStringLiteral("EMP_ASOC"))] = 1;
    } else {
        change.kind = ChangeKind::Delete;
        change.original = details.rows.at(0);
    }
    return {kDpapu, QStringLiteral("NM_DPAPU"), change};
}

// What the database holds that the case changes, the same before and after
// whatever happened on the way, once per stored change.
QStringList stateOf(ServerFixture &fixture)
{
    return fixture.rows(QStringLiteral("SELECT TOT_EMPL, ACT_ESTA FROM NM_PARPU WHERE COD_EMPR = "
                                       "1 AND ANO_PROC = 2025")) +
           fixture.rows(QStringLiteral("SELECT EMP_ASOC FROM NM_DPAPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2025 ORDER BY EMP_ASOC"));
}

QStringList expectedAfter(const QString &kind)
{
    if (kind == QLatin1String("update"))
        return {QStringLiteral("11|M"), QStringLiteral("2")};
    if (kind == QLatin1String("insert"))
        return {QStringLiteral("10|A"), QStringLiteral("1"), QStringLiteral("2")};
    return {QStringLiteral("10|A")};
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"update", "insert", "delete"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// What the server's log (standard error, in this process) receives while
// `run` runs.
QByteArray logOf(const std::function<void()> &run)
{
    appserver::serverlog::flush();
    QTemporaryFile file;
    if (!file.open())
        qFatal("no temporary file");
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    {
        const auto restore = qScopeGuard([&] {
            appserver::serverlog::flush();
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        });
        run();
    }
    file.seek(0);
    return file.readAll();
}

QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RemoteError &e) {
        return e.message();
    }
    return QStringLiteral("<respondió>");
}

} // namespace

class TestLostAnswers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void aLostAnswerIsStoredOnce_data();
    void aLostAnswerIsStoredOnce();
    void aRepeatGetsTheFirstAnswer_data();
    void aRepeatGetsTheFirstAnswer();
    void aRepeatStoresNothingWhateverCameBetween_data();
    void aRepeatStoresNothingWhateverCameBetween();
    void theSameChangePostedAgainIsStoredOnce_data();
    void theSameChangePostedAgainIsStoredOnce();
    void identifiersAreForgottenAfterADay();
    void theNextServerTakesOver_data();
    void theNextServerTakesOver();
    void noServerAnswers();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestLostAnswers::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
    // The parameter row (1, 2025) counts 10 employees and has company 2.
    QCOMPARE(stateOf(*m_fixture), (QStringList{QStringLiteral("10|A"), QStringLiteral("2")}));
}

void TestLostAnswers::cleanup()
{
    m_fixture.reset();
}

void TestLostAnswers::aLostAnswerIsStoredOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FaultProxy::Fault>("fault");
    for (const char *kind : {"update", "insert", "delete"}) {
        QTest::addRow("%s, answer dropped", kind)
            << QString::fromLatin1(kind) << FaultProxy::Fault::DropAnswer;
        QTest::addRow("%s, reset mid-answer", kind)
            << QString::fromLatin1(kind) << FaultProxy::Fault::ResetMidAnswer;
    }
}

// The user posts once and sees the change stored, though its first answer
// never arrived.
void TestLostAnswers::aLostAnswerIsStoredOnce()
{
    if (!m_fixture->backend().http)
        QSKIP("answers are lost on a network");
    QFETCH(QString, kind);
    QFETCH(FaultProxy::Fault, fault);
    FaultProxy proxy(portOf(m_fixture->httpAddress()));
    Client client(std::make_shared<HttpTransport>(through(proxy), false));
    QCOMPARE(messageOf([&] {
                 client.login(QStringLiteral("prueba"), QStringLiteral("ANA"),
                              ServerFixture::kPassword);
             }),
             QStringLiteral("<respondió>"));
    const Case c = changeFor(client, kind);

    proxy.inject(fault, 1);
    DataPacket stored;
    QCOMPARE(messageOf([&] { stored = client.apply(c.provider, c.table, true, c.change); }),
             QStringLiteral("<respondió>"));
    QCOMPARE(proxy.faultsDone(), 1);
    QCOMPARE(stored.rows.size(), kind == QLatin1String("delete") ? 0 : 1);
    QCOMPARE(stateOf(*m_fixture), expectedAfter(kind));
}

void TestLostAnswers::aRepeatGetsTheFirstAnswer_data()
{
    addKinds();
}

// A change sent by hand twice with one identifier: one store, the same
// answer both times; another account may not use the identifier.
void TestLostAnswers::aRepeatGetsTheFirstAnswer()
{
    QFETCH(QString, kind);
    Client ana = m_fixture->login(QStringLiteral("ANA"));
    const Case c = changeFor(ana, kind);
    const std::shared_ptr<Transport> way = m_fixture->transport();
    const auto request = [&](const QString &user) {
        const QJsonObject login = way->send(protocol::encode(
            protocol::LoginRequest{QStringLiteral("prueba"), user, ServerFixture::kPassword}));
        return way->send(protocol::encode(protocol::ApplyRequest{
            login.value(QStringLiteral("session")).toString(), c.provider, c.table, true, c.change,
            QStringLiteral("6f1c2a9e-4b7d-4e21-9a3f-0c5d8e7b1a24")}));
    };

    const QJsonObject first = request(QStringLiteral("ANA"));
    QVERIFY2(!protocol::isError(first), qPrintable(QJsonDocument(first).toJson()));
    QJsonObject again;
    // A repeat is no failure of the database's, whatever refused its write.
    const QByteArray log = logOf([&] { again = request(QStringLiteral("ANA")); });
    QVERIFY2(!log.contains(" error "), log.constData());
    QCOMPARE(again, first);
    QCOMPARE(stateOf(*m_fixture), expectedAfter(kind));

    const QJsonObject other = request(QStringLiteral("LUIS"));
    QCOMPARE(
        other.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
        QStringLiteral("invalid"));
    QCOMPARE(stateOf(*m_fixture), expectedAfter(kind));
}

void TestLostAnswers::aRepeatStoresNothingWhateverCameBetween_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("between");
    QTest::addColumn<QStringList>("state");
    // Each time the row is again as the change found it, so only the
    // identifier tells that the change was stored.
    QTest::newRow("update, its value set back")
        << "update"
        << "UPDATE NM_PARPU SET TOT_EMPL = 10 WHERE COD_EMPR = 1 AND ANO_PROC = 2025"
        << QStringList{"10|M", "2"};
    QTest::newRow("insert, its row deleted")
        << "insert"
        << "DELETE FROM NM_DPAPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025 AND EMP_ASOC = 1"
        << QStringList{"10|A", "2"};
    QTest::newRow("delete, its row back")
        << "delete"
        << "INSERT INTO NM_DPAPU SELECT * FROM kept" << QStringList{"10|A", "2"};
}

// The first answer, stamps and values of its time, comes again however the
// row changed since, and the repeat stores nothing.
void TestLostAnswers::aRepeatStoresNothingWhateverCameBetween()
{
    QFETCH(QString, kind);
    QFETCH(QString, between);
    QFETCH(QStringList, state);
    m_fixture->db().exec(QStringLiteral("CREATE TABLE kept AS SELECT * FROM NM_DPAPU"));
    Client ana = m_fixture->login(QStringLiteral("ANA"));
    const Case c = changeFor(ana, kind);
    const std::shared_ptr<Transport> way = m_fixture->transport();
    const QJsonObject login = way->send(protocol::encode(protocol::LoginRequest{
        QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}));
    const QJsonObject change = protocol::encode(protocol::ApplyRequest{
        login.value(QStringLiteral("session")).toString(), c.provider, c.table, true, c.change,
        QStringLiteral("0b5e7c1d-2f3a-4c6b-8d9e-1a2b3c4d5e6f")});

    const QJsonObject first = way->send(change);
    QVERIFY2(!protocol::isError(first), qPrintable(QJsonDocument(first).toJson()));
    m_fixture->db().exec(between);
    QCOMPARE(stateOf(*m_fixture), state);
    QJsonObject again;
    const QByteArray log = logOf([&] { again = way->send(change); });
    QVERIFY2(!log.contains(" error "), log.constData());
    QCOMPARE(again, first);
    QCOMPARE(stateOf(*m_fixture), state);
}

void TestLostAnswers::theSameChangePostedAgainIsStoredOnce_data()
{
    addKinds();
}

// Every answer lost, more times than the client sends a change again: the
// user reads that the way failed, posts the same change once more when it
// works again, and it is stored once, as the success it was.
void TestLostAnswers::theSameChangePostedAgainIsStoredOnce()
{
    if (!m_fixture->backend().http)
        QSKIP("answers are lost on a network");
    QFETCH(QString, kind);
    FaultProxy proxy(portOf(m_fixture->httpAddress()));
    Client client(std::make_shared<HttpTransport>(through(proxy), false));
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    const Case c = changeFor(client, kind);

    proxy.inject(FaultProxy::Fault::DropAnswer);
    QCOMPARE(messageOf([&] { client.apply(c.provider, c.table, true, c.change); }),
             QStringLiteral("Se interrumpió la comunicación con el servidor de aplicaciones en "
                            "http://%1.")
                 .arg(through(proxy)));
    QCOMPARE(stateOf(*m_fixture), expectedAfter(kind));

    proxy.inject(FaultProxy::Fault::None);
    const DataPacket stored = client.apply(c.provider, c.table, true, c.change);
    QCOMPARE(stored.rows.size(), kind == QLatin1String("delete") ? 0 : 1);
    QCOMPARE(stateOf(*m_fixture), expectedAfter(kind));
}

void TestLostAnswers::identifiersAreForgottenAfterADay()
{
    Client ana = m_fixture->login(QStringLiteral("ANA"));
    const Case c = changeFor(ana, QStringLiteral("update"));
    ana.apply(c.provider, c.table, true, c.change);
    const QString kept = QStringLiteral("SELECT count(*) FROM app_change");
    QCOMPARE(m_fixture->scalar(kept).toInt(), 1);
    // A sign-on cleans up; an identifier younger than a day stays.
    m_fixture->login(QStringLiteral("LUIS"));
    QCOMPARE(m_fixture->scalar(kept).toInt(), 1);
    m_fixture->db().exec(QStringLiteral("UPDATE app_change SET created = created - 86401"));
    m_fixture->login(QStringLiteral("LUIS"));
    QCOMPARE(m_fixture->scalar(kept).toInt(), 0);
}

void TestLostAnswers::theNextServerTakesOver_data()
{
    QTest::addColumn<FaultProxy::Fault>("fault");
    QTest::addColumn<bool>("cut"); // the open connections are reset too
    QTest::newRow("refuses, kept connection cut") << FaultProxy::Fault::Refuse << true;
    QTest::newRow("stops answering") << FaultProxy::Fault::Silent << false;
    QTest::newRow("drops every answer") << FaultProxy::Fault::DropAnswer << false;
}

// Two ways to the same database; the first fails in the middle of a
// session, and the client goes on with the second without signing on again.
void TestLostAnswers::theNextServerTakesOver()
{
    if (!m_fixture->backend().http)
        QSKIP("answers are lost on a network");
    QFETCH(FaultProxy::Fault, fault);
    QFETCH(bool, cut);
    FaultProxy first(portOf(m_fixture->httpAddress()));
    FaultProxy second(portOf(m_fixture->httpAddress()));
    HttpTransport::Options options;
    options.callTimeout = std::chrono::seconds(2);
    auto transport = std::make_shared<HttpTransport>(
        through(first) + QStringLiteral(",") + through(second), false, options);
    Client client(transport);
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    QCOMPARE(transport->address(), QStringLiteral("http://") + through(first));
    const Case c = changeFor(client, QStringLiteral("update"));

    first.inject(fault);
    if (cut)
        first.resetAll();
    const DataPacket stored = client.apply(c.provider, c.table, true, c.change);
    QCOMPARE(stored.rows.size(), 1);
    QCOMPARE(transport->address(), QStringLiteral("http://") + through(second));
    QCOMPARE(stateOf(*m_fixture), expectedAfter(QStringLiteral("update")));
    // Reads go on there too.
    QCOMPARE(client.fetch(kParpu, QStringLiteral("SELECT * FROM NM_PARPU")).rows.size(), 2);
}

// One message naming every server; the next call tries them all afresh.
void TestLostAnswers::noServerAnswers()
{
    if (!m_fixture->backend().http)
        QSKIP("answers are lost on a network");
    FaultProxy first(portOf(m_fixture->httpAddress()));
    FaultProxy second(portOf(m_fixture->httpAddress()));
    first.inject(FaultProxy::Fault::Refuse);
    second.inject(FaultProxy::Fault::Refuse);
    Client client(std::make_shared<HttpTransport>(
        QStringLiteral(" %1 , %2 ").arg(through(first), through(second)), false));
    const auto signOn = [&] {
        client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
    };
    // The proxy's thread closes its socket before the first connection.
    QTRY_COMPARE(messageOf(signOn),
                 QStringLiteral("No se pudo conectar con ninguno de los servidores de "
                                "aplicaciones (http://%1, http://%2); compruebe que estén en "
                                "marcha y que las direcciones sean correctas.")
                     .arg(through(first), through(second)));
    second.inject(FaultProxy::Fault::None);
    QTRY_COMPARE(messageOf(signOn), QStringLiteral("<respondió>"));
}

QTEST_GUILESS_MAIN(TestLostAnswers)
#include "tst_lostanswers.moc"
