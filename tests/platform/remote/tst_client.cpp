#include "platform/remote/client.h"
#include "platform/remote/localtransport.h"
#include "platform/remote/wire.h"

#include <QJsonDocument>
#include <QTest>

using namespace platform::remote;

namespace {

// A server stand-in that answers from a script and records what it was sent.
struct ScriptedServer
{
    QList<QJsonObject> requests;
    std::function<QJsonObject(const QJsonObject &)> answer;

    std::shared_ptr<Transport> transport()
    {
        return std::make_shared<LocalTransport>([this](const QJsonObject &request) {
            requests.append(request);
            return answer(request);
        });
    }
};

QJsonObject loginAnswer()
{
    protocol::LoginAnswer answer;
    answer.token = QStringLiteral("tok-123");
    answer.session.server = {QStringLiteral("{GUID}"), QStringLiteral("Srv.Name")};
    answer.session.account = {QStringLiteral("ANA"), QStringLiteral("Ana"), QStringLiteral("U")};
    answer.session.companies = {{1, QStringLiteral("Uno")}, {3, QStringLiteral("Tres")}};
    return protocol::encode(answer);
}

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginKeepsTokenNotPassword();
    void errorAnswerThrowsServerMessage();
    void callCopiesBackOnlyByReferenceArguments();
    void requestsNeedASession();
    void callbackThatThrowsBecomesErrorAnswer();
};

void TestClient::loginKeepsTokenNotPassword()
{
    ScriptedServer server;
    server.answer = [](const QJsonObject &request) {
        if (request.value(QStringLiteral("request")).toString() == QLatin1String("login"))
            return loginAnswer();
        return protocol::encodeFetchAnswer(DataPacket{});
    };
    Client client(server.transport());
    const SessionInfo s =
        client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("s3creto"));
    QCOMPARE(s.server.guid, QStringLiteral("{GUID}"));
    QCOMPARE(s.account.code, QStringLiteral("ANA"));
    QCOMPARE(s.companies.size(), 2);
    QCOMPARE(s.companies[1].code, 3);
    QVERIFY(client.loggedIn());

    client.fetch(QStringLiteral("DtsPNmConse"), QStringLiteral("select 1"), {});
    client.logout();
    QVERIFY(!client.loggedIn());
    QCOMPARE(server.requests.size(), 3);
    QCOMPARE(server.requests[0].value(QStringLiteral("password")).toString(),
             QStringLiteral("s3creto"));
    for (qsizetype i = 1; i < server.requests.size(); ++i) {
        const QByteArray text = QJsonDocument(server.requests[i]).toJson();
        QVERIFY(!text.contains("s3creto"));
        QCOMPARE(server.requests[i].value(QStringLiteral("session")).toString(),
                 QStringLiteral("tok-123"));
    }
}

void TestClient::errorAnswerThrowsServerMessage()
{
    ScriptedServer server;
    server.answer = [](const QJsonObject &) {
        return protocol::errorAnswer(ErrorCode::Unauthorized,
                                     QStringLiteral("Usuario o contraseña incorrectos"));
    };
    Client client(server.transport());
    try {
        client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
        QFAIL("no error");
    } catch (const platform::core::Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("Usuario o contraseña incorrectos"));
    }
    QVERIFY(!client.loggedIn());
}

void TestClient::callCopiesBackOnlyByReferenceArguments()
{
    ScriptedServer server;
    server.answer = [](const QJsonObject &request) {
        if (request.value(QStringLiteral("request")).toString() == QLatin1String("login"))
            return loginAnswer();
        const protocol::CallRequest call = protocol::decodeCallRequest(request);
        protocol::CallAnswer answer;
        answer.args = QVariantList(call.args.size());
        for (int i : call.byReference)
            answer.args[i] = QStringLiteral("nuevo %1").arg(i);
        answer.result = 42;
        return protocol::encode(answer);
    };
    Client client(server.transport());
    client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
    QList<CallArgument> args{
        {QStringLiteral("a"), true}, {QStringLiteral("b"), false}, {QVariant(), true}};
    QCOMPARE(client.call(QStringLiteral("Metodo"), args), QVariant(42));
    QCOMPARE(args[0].value, QVariant(QStringLiteral("nuevo 0")));
    QCOMPARE(args[1].value, QVariant(QStringLiteral("b")));
    QCOMPARE(args[2].value, QVariant(QStringLiteral("nuevo 2")));
    const QJsonArray byRef = server.requests.last().value(QStringLiteral("byRef")).toArray();
    QCOMPARE(byRef, (QJsonArray{0, 2}));
}

void TestClient::requestsNeedASession()
{
    ScriptedServer server;
    server.answer = [](const QJsonObject &) { return QJsonObject(); };
    Client client(server.transport());
    try {
        client.fetch(QStringLiteral("DtsPNmConse"), QString());
        QFAIL("no error");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Session);
    }
    QVERIFY(server.requests.isEmpty());
}

void TestClient::callbackThatThrowsBecomesErrorAnswer()
{
    LocalTransport transport([](const QJsonObject &) -> QJsonObject {
        throw RemoteError(ErrorCode::Database, QStringLiteral("sin base"));
    });
    const QJsonObject answer = transport.send(QJsonObject());
    QVERIFY(protocol::isError(answer));
    QCOMPARE(
        answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
        QStringLiteral("database"));
}

QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
