/*
 * Runs a Client against in-process transports and checks both what it returns and which requests
 * reached the other side. Scripted answers travel through LocalTransport, which hands a request to
 * a callback; HeldTransport takes its place where a fetch has to block in another thread.
 * CountingServer puts the number of stores so far into its rows, so an answer kept from before a
 * store can be told from a fresh one. A login has to come first, because a fetch without a session
 * throws before anything is sent.
 */
#include "platform/remote/batch.h"
#include "platform/remote/client.h"
#include "platform/remote/localtransport.h"
#include "platform/remote/wire.h"

#include <QJsonDocument>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform::remote;

namespace {

// A server stand-in that answers from a script and records what it was sent.
struct ScriptedServer
{
    // In order of arrival and with the login included, so a login and one fetch make two.
    QList<QJsonObject> requests;
    // Has to be set before the first request, since calling an empty std::function throws.
    std::function<QJsonObject(const QJsonObject &)> answer;

    // The callback holds a pointer to this server, so the server must stay in place and outlive
    // the transport. The tests declare it before the client, which is therefore destroyed first. A
    // request is recorded before it is answered, so one that is refused counts too.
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
    // The token that later requests are expected to carry as their session.
    answer.token = QStringLiteral("tok-123");
    answer.session.server = {QStringLiteral("{GUID}"), QStringLiteral("Srv.Name")};
    answer.session.account = {QStringLiteral("ANA"), QStringLiteral("Ana"), QStringLiteral("U")};
    // The codes 1 and 3 leave a gap, so a code cannot be mistaken for a position: the company at
    // index 1 has code 3.
    answer.session.companies = {{1, QStringLiteral("Uno")}, {3, QStringLiteral("Tres")}};
    return protocol::encode(answer);
}

// A transport whose fetches run on any thread and, when `hold` is set, wait
// until cancelled; it records what happened, in order.
class HeldTransport final : public Transport
{
public:
    // Atomic because the test sets it without taking m_lock while a worker may be reading it.
    // Clearing it does not wake a fetch that is already waiting; setCancelled is what notifies.
    std::atomic<bool> hold{false};

    QJsonObject send(const QJsonObject &request) override
    {
        // Whatever the request, the answer is that of a login, which is enough while fetches go
        // through fetchPacket.
        note(QStringLiteral("send ") + request.value(QStringLiteral("request")).toString());
        return loginAnswer();
    }
    std::optional<DataPacket> fetchPacket(const protocol::FetchRequest &) override
    {
        // Comes before the lock is taken: note() locks m_lock itself, and a std::mutex locked
        // twice by one thread is undefined behaviour. The "fetch cancelled" entry below is
        // appended directly for the same reason.
        note(QStringLiteral("fetch"));
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_fetchThread = std::this_thread::get_id();
            // The condition is tested before sleeping, so a cancel that arrived earlier is not
            // missed. With hold false the wait ends at once, but a cancelled flag still set makes
            // the fetch throw even then, so the transport has to be resumed before it can be used
            // again.
            m_changed.wait(lock, [this] { return !hold || m_cancelled; });
            if (m_cancelled) {
                m_log.append(QStringLiteral("fetch cancelled"));
                throw RemoteError(ErrorCode::Transport, QStringLiteral("cancelada"));
            }
        }
        // One row with the number 7, whatever was asked; the tests pass "select 7 as n" to match.
        DataPacket packet;
        packet.fields.append(FieldDef{QStringLiteral("N"), FieldType::Integer});
        packet.rows.append(QVariantList{7});
        return packet;
    }
    // Allows the client to run the fetch on a worker while the caller's wait function is in
    // charge.
    bool fetchesFromAnyThread() const override { return true; }
    void setCancelled(bool cancelled) override
    {
        // Logged before the flag changes, so "cancel" comes ahead of the "fetch cancelled" it
        // causes. The lock is released in between, because note() takes it too.
        note(cancelled ? QStringLiteral("cancel") : QStringLiteral("resume"));
        const std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = cancelled;
        m_changed.notify_all();
    }

    QStringList log()
    {
        // The copy is made under the lock, as a worker may still be appending.
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_log;
    }
    std::thread::id fetchThread()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_fetchThread;
    }

private:
    void note(const QString &what)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_log.append(what);
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    QStringList m_log;
    // Stays a default id, which belongs to no running thread, until the first fetch.
    std::thread::id m_fetchThread;
};

// Waits for the worker, as a caller that does not give up.
bool waitToTheEnd(const std::function<bool()> &finished)
{
    // Asks again every millisecond and has no time limit, so a call that does not finish blocks
    // the test. Returning true tells the client that the wait was seen through; false would mean
    // giving up.
    while (!finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The login answer to a login, no rows to anything else.
QJsonObject loginThenNoRows(const QJsonObject &request)
{
    if (request.value(QStringLiteral("request")).toString() == QLatin1String("login"))
        return loginAnswer();
    return protocol::encodeFetchAnswer(DataPacket{});
}

// A server of one provider "P" whose rows are the parameter "n" and the
// number of stores so far; it answers batches call by call, and what it was
// sent is listed as "fetch P 1", "apply", "batch[apply, fetch P 1]".
struct CountingServer
{
    // Logins are left out, logouts are listed, and a batch takes one entry however many calls it
    // holds.
    QStringList sent;
    // Goes up with an apply, whether it arrives alone or inside a batch.
    int stores = 0;

    QJsonObject answer(const QJsonObject &request)
    {
        const QString name = request.value(QStringLiteral("request")).toString();
        if (name == QLatin1String("batch")) {
            QStringList calls;
            QList<QJsonObject> answers;
            // Calls are answered in their order within the batch. With batch[apply, fetch P 1] and
            // no store before it, the apply raises stores to 1 first, so the fetch answers {1, 1},
            // not {1, 0}.
            for (const QJsonObject &call : protocol::decodeBatchRequest(request).calls) {
                calls.append(describe(call));
                answers.append(one(protocol::batchedRequest(call, QStringLiteral("tok-123"))));
            }
            sent.append(QStringLiteral("batch[%1]").arg(calls.join(QStringLiteral(", "))));
            return protocol::encodeBatchAnswer(answers);
        }
        // The login is skipped so that the expected lists begin with the first request a test is
        // about.
        if (name != QLatin1String("login"))
            sent.append(describe(request));
        return one(request);
    }

    static QString describe(const QJsonObject &request)
    {
        const QString name = request.value(QStringLiteral("request")).toString();
        if (name != QLatin1String("fetch"))
            return name;
        // The request goes through batchedRequest so that a call inside a batch and a request sent
        // alone decode alike. The token given here does not matter, since just the provider and
        // the first parameter are read. Without parameters value(0) yields a default Param instead
        // of failing.
        const protocol::FetchRequest fetch =
            protocol::decodeFetchRequest(protocol::batchedRequest(request, QStringLiteral("t")));
        return QStringLiteral("fetch %1 %2")
            .arg(fetch.provider, fetch.params.value(0).value.toString());
    }

    // Answers a single request, sent alone or taken out of a batch. A name not matched by the
    // checks below is decoded as a fetch.
    QJsonObject one(const QJsonObject &request)
    {
        const QString name = request.value(QStringLiteral("request")).toString();
        if (name == QLatin1String("login"))
            return loginAnswer();
        if (name == QLatin1String("logout"))
            return QJsonObject();
        if (name == QLatin1String("apply")) {
            ++stores;
            return protocol::encodeApplyAnswer(DataPacket{});
        }
        if (name == QLatin1String("call"))
            return protocol::encode(protocol::CallAnswer{});
        const protocol::FetchRequest fetch = protocol::decodeFetchRequest(request);
        // The refusal is returned as an answer, not thrown, so the other calls of a batch still
        // get theirs.
        if (fetch.provider != QLatin1String("P"))
            return protocol::errorAnswer(ErrorCode::NotFound, QStringLiteral("no existe"));
        DataPacket packet;
        packet.fields = {FieldDef{QStringLiteral("N"), FieldType::Integer},
                         FieldDef{QStringLiteral("STORES"), FieldType::Integer}};
        // The parameter is echoed and the count added: parameter 2 after one store gives {2, 1}.
        packet.rows.append(QVariantList{fetch.params.value(0).value, stores});
        return protocol::encodeFetchAnswer(packet);
    }
};

ParamList number(int n)
{
    return {Param{QStringLiteral("n"), FieldType::Integer, ParamDirection::Input, n}};
}

// A client that keeps reads, signed on to a CountingServer, after reading P 1.
struct KeepingClient
{
    // Declared before the client, hence built before it and destroyed after it. The client's
    // callback points at this object, so a KeepingClient must not be copied or moved.
    CountingServer server;
    Client client{std::make_shared<LocalTransport>(
        [this](const QJsonObject &request) { return server.answer(request); })};

    // Keeping is switched on before the fetch, so the answer to P 1 is kept. Tests start with
    // "fetch P 1" as the one entry in server.sent and with no stores.
    KeepingClient()
    {
        client.setKeepsReads(true);
        client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
        client.fetch(QStringLiteral("P"), QStringLiteral("x"), number(1));
    }
};

// Uses the same text "x" and parameter list as the direct calls to client.fetch, so both name the
// same read.
protocol::FetchRequest read(const QString &provider, int n)
{
    return protocol::FetchRequest{QString(), provider, QStringLiteral("x"), number(n)};
}

} // namespace

// The tests build their own server and client, so nothing carries over from one to the next. Qt
// Test calls the slot ending in _data first and runs its namesake once for each row.
class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginKeepsTokenNotPassword();
    void errorAnswerThrowsServerMessage();
    void callCopiesBackOnlyByReferenceArguments();
    void requestsNeedASession();
    void callbackThatThrowsBecomesErrorAnswer();
    void waitedFetchRunsOnAWorker();
    void givenUpFetchIsDroppedAndTheNextRequestWaitsForIt();
    void transportOfOneThreadIsCalledHere();
    void repeatedReadsAnsweredFromTheConnection_data();
    void repeatedReadsAnsweredFromTheConnection();
    void readAheadAsksOnceForWhatIsMissing();
    void readsTogetherGetEachItsOwnAnswer();
};

// Steps: "fetch N" (provider P, parameter N), "apply", "apply along N"
// (with the read of N asked along), "call", "forget", "login".
void TestClient::repeatedReadsAnsweredFromTheConnection_data()
{
    // The names have to match the QFETCH variables of the test. "sent" is the complete expected
    // log, so an extra request fails a row just as a missing one does.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("the same read twice travels once")
        << QStringList{"fetch 1", "fetch 1"} << QStringList{"fetch P 1"};
    // The third step asks for 1 again and is answered from what was kept; reading 2 has not pushed
    // it out.
    QTest::newRow("other parameters travel")
        << QStringList{"fetch 1", "fetch 2", "fetch 1"} << QStringList{"fetch P 1", "fetch P 2"};
    // The first fetch makes P 1 a read in use, so the store takes it along in its batch. The last
    // fetch is then answered from that batch with a store count of 1 and does not travel.
    QTest::newRow("a store sends the reads used along and keeps their new answers")
        << QStringList{"fetch 1", "apply", "fetch 1"}
        << QStringList{"fetch P 1", "batch[apply, fetch P 1]"};
    // Nothing was read before, so the batch holds just the read named by the caller, and the fetch
    // of 4 finds it kept.
    QTest::newRow("a store sends the reads asked for along")
        << QStringList{"apply along 4", "fetch 4"} << QStringList{"batch[apply, fetch P 4]"};
    QTest::newRow("a method keeps the reads")
        << QStringList{"fetch 1", "call", "fetch 1"} << QStringList{"fetch P 1", "call"};
    QTest::newRow("forgotten reads travel again")
        << QStringList{"fetch 1", "forget", "fetch 1"} << QStringList{"fetch P 1", "fetch P 1"};
    // A login while signed on sends a logout first, which is the entry in the middle; the login
    // itself is not listed. The kept read goes with the old session.
    QTest::newRow("a new session reads afresh") << QStringList{"fetch 1", "login", "fetch 1"}
                                                << QStringList{"fetch P 1", "logout", "fetch P 1"};
}

void TestClient::repeatedReadsAnsweredFromTheConnection()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    CountingServer server;
    Client client(std::make_shared<LocalTransport>(
        [&server](const QJsonObject &request) { return server.answer(request); }));
    client.setKeepsReads(true);
    client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
    for (const QString &step : steps) {
        // The first word picks the action and the last one, where there is a number, is the
        // parameter. A word not matched below counts as "login".
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("fetch")) {
            const DataPacket rows =
                client.fetch(QStringLiteral("P"), QStringLiteral("x"), number(words[1].toInt()));
            // Never an answer from before the last store.
            QCOMPARE(rows.rows.value(0).value(1).toInt(), server.stores);
        } else if (words[0] == QLatin1String("apply")) {
            QList<protocol::FetchRequest> along;
            // Three words mean "apply along N"; a plain "apply" passes an empty list and leaves
            // the choice of reads to the client.
            if (words.size() == 3)
                along.append({QString(), QStringLiteral("P"), QStringLiteral("x"),
                              number(words[2].toInt())});
            // The change can be empty because CountingServer counts stores without looking at
            // their content.
            client.apply(QStringLiteral("P"), QString(), false, RowChange{}, along);
        } else if (words[0] == QLatin1String("call")) {
            QList<CallArgument> args;
            client.call(QStringLiteral("Metodo"), args);
        } else if (words[0] == QLatin1String("forget")) {
            client.forgetReads();
        } else {
            client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
        }
    }
    QCOMPARE(server.sent, sent);
}

void TestClient::readAheadAsksOnceForWhatIsMissing()
{
    KeepingClient k;
    CountingServer &server = k.server;
    Client &client = k.client;
    // Known, twice, and one the server refuses: the refusal is not kept.
    client.readAhead({read("P", 1), read("P", 2), read("P", 2), read("Q", 3)});
    // P 1 was kept by the constructor and is left out, the doubled P 2 goes once, and both
    // remaining reads share one batch.
    QCOMPARE(server.sent, (QStringList{"fetch P 1", "batch[fetch P 2, fetch Q 3]"}));
    // {2, 0} is parameter 2 with no store so far.
    QCOMPARE(client.fetch(QStringLiteral("P"), QStringLiteral("x"), number(2)).rows.value(0),
             (QVariantList{2, 0}));
    // readAhead itself did not throw for Q. The error appears when the read is really wanted, and
    // for that the request is sent again, as the last entry shows.
    QVERIFY_THROWS_EXCEPTION(RemoteError,
                             client.fetch(QStringLiteral("Q"), QStringLiteral("x"), number(3)));
    QCOMPARE(server.sent.last(), QStringLiteral("fetch Q 3"));
}

void TestClient::readsTogetherGetEachItsOwnAnswer()
{
    KeepingClient k;
    CountingServer &server = k.server;
    Client &client = k.client;
    // The refusal in the middle spoils neither neighbour.
    const std::optional<QList<FetchOutcome>> outcomes =
        client.fetchTogether({read("P", 1), read("Q", 3), read("P", 2)}, waitToTheEnd);
    // An empty optional means that the reads were not made together, as with the server without
    // batches further down.
    QVERIFY(outcomes);
    // P 1 comes from what was kept, so two of the three reads travel. The outcomes still follow
    // the order asked: index 0 is P 1, index 1 the refused Q 3 and index 2 P 2.
    QCOMPARE(server.sent, (QStringList{"fetch P 1", "batch[fetch Q 3, fetch P 2]"}));
    QCOMPARE(outcomes->size(), 3);
    QCOMPARE(outcomes->at(0).packet.rows.value(0), (QVariantList{1, 0}));
    QVERIFY(!outcomes->at(0).error && !outcomes->at(2).error);
    QCOMPARE(outcomes->at(2).packet.rows.value(0), (QVariantList{2, 0}));
    try {
        // The refusal is carried as an exception pointer, so its code and message arrive as a
        // plain fetch would throw them. rethrow_exception does not return, so no QFAIL has to
        // follow.
        std::rethrow_exception(outcomes->at(1).error);
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::NotFound);
        QCOMPARE(e.message(), QStringLiteral("no existe"));
    }
    // What came is kept as a fetch keeps it.
    client.fetch(QStringLiteral("P"), QStringLiteral("x"), number(2));
    // Still the constructor's fetch and the batch: P 2 did not travel again.
    QCOMPARE(server.sent.size(), 2);

    // A server without batches is asked nothing.
    ScriptedServer first;
    first.answer = [](const QJsonObject &request) {
        QJsonObject answer = loginThenNoRows(request);
        // Protocol 1 in the login answer is what tells the client that this server takes no
        // batches.
        if (request.value(QStringLiteral("request")).toString() == QLatin1String("login"))
            answer.insert(QStringLiteral("protocol"), 1);
        return answer;
    };
    Client old(first.transport());
    old.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
    QVERIFY(!old.fetchTogether({read("P", 1)}, waitToTheEnd));
    // The login alone; fetchTogether returned without sending anything.
    QCOMPARE(first.requests.size(), 1);
}

// A wait function together with a transport that fetches from any thread moves the fetch to a
// worker. The caller's thread runs the wait function meanwhile, and the packet is returned from
// fetch as usual.
void TestClient::waitedFetchRunsOnAWorker()
{
    auto transport = std::make_shared<HeldTransport>();
    Client client(transport);
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), QStringLiteral("x"));
    bool waited = false;
    const DataPacket packet =
        client.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("select 7 as n"), {},
                     [&](const std::function<bool()> &finished) {
                         waited = true;
                         return waitToTheEnd(finished);
                     });
    QVERIFY(waited);
    QCOMPARE(packet.rows.value(0).value(0).toInt(), 7);
    // The thread recorded inside fetchPacket must differ from the one that called client.fetch.
    QVERIFY(transport->fetchThread() != std::this_thread::get_id());
    QCOMPARE(transport->log(), (QStringList{"send login", "fetch"}));
}

void TestClient::givenUpFetchIsDroppedAndTheNextRequestWaitsForIt()
{
    auto transport = std::make_shared<HeldTransport>();
    Client client(transport);
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), QStringLiteral("x"));
    // Set before the fetch, so the worker blocks in fetchPacket until it is cancelled.
    transport->hold = true;
    try {
        client.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("select 7 as n"), {},
                     [](const std::function<bool()> &finished) {
                         // Gives up once the call is under way.
                         Q_UNUSED(finished);
                         // Gives the worker time to enter fetchPacket, so that "fetch" is logged
                         // before "cancel". Returning false then gives the call up.
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         return false;
                     });
        QFAIL("a fetch given up returned");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Transport);
        // The client's own message, not the "cancelada" that the transport throws in the worker.
        QCOMPARE(e.message(), QStringLiteral("Se canceló la carga de los datos."));
    }
    // The abandoned call ends before the next request goes out, and the
    // transport is made usable again in between.
    transport->hold = false;
    QCOMPARE(
        client.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("select 7 as n")).rows.size(),
        1);
    // "fetch cancelled" ahead of "resume" shows that the old call had ended before the flag was
    // cleared. Were it cleared sooner, the worker could miss the cancel; were it not cleared, the
    // second fetch would throw.
    QCOMPARE(transport->log(),
             (QStringList{"send login", "fetch", "cancel", "fetch cancelled", "resume", "fetch"}));
}

void TestClient::transportOfOneThreadIsCalledHere()
{
    // Its request list has no lock, so the callback relies on being run in the caller's thread.
    ScriptedServer server;
    server.answer = loginThenNoRows;
    Client client(server.transport());
    client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), QStringLiteral("x"));
    bool waited = false;
    client.fetch(QStringLiteral("DtsPTemporal"), QString(), {},
                 [&](const std::function<bool()> &) { return waited = true; });
    // The wait function was passed but not called: the fetch had already run to its end in this
    // thread.
    QVERIFY(!waited);
    QCOMPARE(server.requests.size(), 2);
}

void TestClient::loginKeepsTokenNotPassword()
{
    ScriptedServer server;
    server.answer = loginThenNoRows;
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
    // Login, fetch and logout, in that order.
    QCOMPARE(server.requests.size(), 3);
    QCOMPARE(server.requests[0].value(QStringLiteral("password")).toString(),
             QStringLiteral("s3creto"));
    // Starts at 1 because the login is the one request that has to carry the password.
    for (qsizetype i = 1; i < server.requests.size(); ++i) {
        // The whole JSON text is searched, so the password would be found under whatever key or
        // depth it appeared.
        const QByteArray text = QJsonDocument(server.requests[i]).toJson();
        QVERIFY(!text.contains("s3creto"));
        QCOMPARE(server.requests[i].value(QStringLiteral("session")).toString(),
                 QStringLiteral("tok-123"));
    }
}

// An error answer to the login must surface as an exception with the server's text unchanged, and
// must leave the client signed off.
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
        // Starts as invalid values, one for each argument sent, and just the by-reference
        // positions are filled. For the positions 0 and 2 the answer holds "nuevo 0", an invalid
        // value and "nuevo 2".
        answer.args = QVariantList(call.args.size());
        for (int i : call.byReference)
            answer.args[i] = QStringLiteral("nuevo %1").arg(i);
        answer.result = 42;
        return protocol::encode(answer);
    };
    Client client(server.transport());
    client.login(QStringLiteral("demo"), QStringLiteral("ana"), QStringLiteral("x"));
    // The third argument goes in without a value, as one that exists to be filled by the call.
    QList<CallArgument> args{
        {QStringLiteral("a"), true}, {QStringLiteral("b"), false}, {QVariant(), true}};
    QCOMPARE(client.call(QStringLiteral("Metodo"), args), QVariant(42));
    QCOMPARE(args[0].value, QVariant(QStringLiteral("nuevo 0")));
    // Keeps "b" although the answer has an invalid value in that position, so the client must not
    // copy the list back whole.
    QCOMPARE(args[1].value, QVariant(QStringLiteral("b")));
    QCOMPARE(args[2].value, QVariant(QStringLiteral("nuevo 2")));
    const QJsonArray byRef = server.requests.last().value(QStringLiteral("byRef")).toArray();
    // Positions count from zero, and the argument passed by value is not listed.
    QCOMPARE(byRef, (QJsonArray{0, 2}));
}

void TestClient::requestsNeedASession()
{
    ScriptedServer server;
    // An answer is set so that a request sent by mistake would be recorded and fail the last
    // check, not stop at an empty function.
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
    // The return type is written out because the body only throws; otherwise the lambda would be
    // deduced to return void and not fit the callback.
    LocalTransport transport([](const QJsonObject &) -> QJsonObject {
        throw RemoteError(ErrorCode::Database, QStringLiteral("sin base"));
    });
    const QJsonObject answer = transport.send(QJsonObject());
    QVERIFY(protocol::isError(answer));
    // The code travels as text, so ErrorCode::Database is looked for as "database".
    QCOMPARE(
        answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
        QStringLiteral("database"));
}

// Runs the tests without a GUI application. The moc output is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
