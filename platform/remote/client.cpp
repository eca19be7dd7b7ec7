/*
 * Carries the reads, stores and method calls of one session to an application server through a
 * Transport. A read is looked up among the kept ones first; otherwise the transport may answer
 * with a typed packet, and failing that the request goes as JSON through send and deliver. A store
 * drops the kept reads and, where the server takes batches, fetches the recent ones again with it.
 * Worker threads hold m_line while their request is out, and one given up by the user lives on in
 * m_abandoned, so settle must run before the transport is used again. Without a login, fetch,
 * apply and call throw.
 */
#include "platform/remote/client.h"

#include "platform/remote/batch.h"
#include "platform/remote/requesttally.h"
#include "platform/remote/requestwait.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <atomic>

namespace platform::remote {

namespace {

// The first version of the protocol that has batches.
constexpr int kBatchVersion = 2;

// A request as the tally lists it: "fetch DtsPNmConse", "batch 3", "login".
QString requestText(const QJsonObject &request)
{
    // The provider is looked at before the method, and the first that is not empty is shown. A
    // batch has neither at its top level, so it is told by the number of its calls; a login falls
    // through to its bare name.
    const QString name = request.value(QStringLiteral("request")).toString();
    for (const char *target : {"provider", "method"}) {
        const QString value = request.value(QLatin1String(target)).toString();
        if (!value.isEmpty())
            return name + QLatin1Char(' ') + value;
    }
    if (name == protocol::kBatch) {
        return name + QLatin1Char(' ') +
               QString::number(request.value(QStringLiteral("calls")).toArray().size());
    }
    return name;
}

// What a user waits for while `request` is out, in Spanish: "la lectura de
// DtsPNmParpu", "el inicio de sesión".
QString waitText(const QJsonObject &request)
{
    const QString name = protocol::requestName(request);
    const QString provider = request.value(QStringLiteral("provider")).toString();
    if (name == protocol::kFetch)
        return QStringLiteral("la lectura de %1").arg(provider);
    if (name == protocol::kApply)
        return QStringLiteral("el guardado en %1").arg(provider);
    if (name == protocol::kCall)
        return QStringLiteral("la llamada a %1")
            .arg(request.value(QStringLiteral("method")).toString());
    if (name == protocol::kLogin)
        return QStringLiteral("el inicio de sesión");
    if (name == protocol::kLogout)
        return QStringLiteral("el cierre de sesión");
    if (name == protocol::kBatch) {
        return QStringLiteral("un lote de %1 solicitudes")
            .arg(request.value(QStringLiteral("calls")).toArray().size());
    }
    return QStringLiteral("la respuesta");
}

QJsonObject sendCounted(Transport &transport, const QJsonObject &request, bool repeatable)
{
    // Noted before sending, so a request that fails on the way is counted too.
    RequestTally::note(requestText(request));
    return repeatable ? transport.sendRepeatable(request) : transport.send(request);
}

std::optional<DataPacket> fetchTyped(Transport &transport, const protocol::FetchRequest &request)
{
    std::optional<DataPacket> packet = transport.fetchPacket(request);
    // Counted only when the transport did answer with a packet. An empty result sends the caller
    // on to the JSON path, where sendCounted counts the request, so it does not appear twice.
    if (packet)
        RequestTally::note(QStringLiteral("fetch ") + request.provider);
    return packet;
}

DataPacket fetchThrough(Transport &transport, const protocol::FetchRequest &request)
{
    // Uses nothing of the Client, only its arguments, so that a worker thread can run it even
    // after the call that started it has given up.
    if (std::optional<DataPacket> packet = fetchTyped(transport, request))
        return *std::move(packet);
    QJsonObject answer = sendCounted(transport, protocol::encode(request), true);
    protocol::throwIfError(answer);
    return protocol::decodeFetchAnswer(answer);
}

// The reads of one session as one batch.
protocol::BatchRequest batchOf(const QList<protocol::FetchRequest> &requests)
{
    // The session comes from the first request, and batchCall drops the session of each one, so
    // the requests must all belong to the same session. An empty list gives an empty session,
    // since value(0) then returns a default request.
    protocol::BatchRequest batch{requests.value(0).session, {}};
    for (const protocol::FetchRequest &request : requests)
        batch.calls.append(protocol::batchCall(protocol::encode(request)));
    return batch;
}

// A batch answer of `calls` reads as their outcomes.
QList<FetchOutcome> outcomesOf(const QJsonObject &answer, qsizetype calls)
{
    QList<FetchOutcome> outcomes;
    for (const QJsonObject &one : protocol::decodeBatchAnswer(answer, calls)) {
        FetchOutcome outcome;
        // A failed read becomes the error of its own outcome and leaves its neighbours intact. A
        // wrong number of answers is different: decodeBatchAnswer throws before any outcome is
        // made, and the whole batch fails.
        try {
            protocol::throwIfError(one);
            outcome.packet = protocol::decodeFetchAnswer(one);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcomes.append(std::move(outcome));
    }
    return outcomes;
}

std::optional<QList<FetchOutcome>> fetchAllTyped(Transport &transport,
                                                 const QList<protocol::FetchRequest> &requests)
{
    std::optional<QList<FetchOutcome>> outcomes = transport.fetchPackets(requests);
    if (outcomes)
        RequestTally::note(QStringLiteral("batch ") + QString::number(requests.size()));
    return outcomes;
}

QList<FetchOutcome> fetchAllThrough(Transport &transport,
                                    const QList<protocol::FetchRequest> &requests)
{
    if (std::optional<QList<FetchOutcome>> outcomes = fetchAllTyped(transport, requests))
        return *std::move(outcomes);
    const QJsonObject answer = sendCounted(transport, protocol::encode(batchOf(requests)), true);
    // An error here is that of the batch as a whole, such as a refused session; errors of single
    // reads are sorted out in outcomesOf.
    protocol::throwIfError(answer);
    return outcomesOf(answer, requests.size());
}

} // namespace

Client::Client(std::shared_ptr<Transport> transport) : m_transport(std::move(transport)) {}

Client::~Client()
{
    // Waits for a worker left behind by a cancelled fetch, as destroying a std::thread that is
    // still joinable ends the program. The session is not logged out here.
    settle();
}

void Client::settle()
{
    // The order matters: the cancel mark is lifted only after the abandoned worker has ended, or
    // its request could find the mark gone and carry on. This can block until that worker returns.
    // Calling it with nothing pending does nothing.
    if (m_abandoned.joinable())
        m_abandoned.join();
    if (m_cancelled && m_transport)
        m_transport->setCancelled(false);
    m_cancelled = false;
}

QJsonObject Client::send(const QJsonObject &request, bool repeatable)
{
    if (!m_transport) {
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    }
    // Ends an earlier cancelled request before this one uses the transport. Callers of send need
    // not settle themselves, but code that calls the transport directly must.
    settle();
    QJsonObject answer = deliver(request, repeatable);
    protocol::throwIfError(answer);
    return answer;
}

QJsonObject Client::deliver(const QJsonObject &request, bool repeatable)
{
    // A waiter is used only if the transport can send from another thread. Without one the request
    // blocks the calling thread, still under m_line.
    const RequestWait::Waiter *waiter =
        m_transport->sendsFromAnyThread() ? RequestWait::waiter() : nullptr;
    if (!waiter) {
        const std::lock_guard<std::mutex> lock(*m_line);
        return sendCounted(*m_transport, request, repeatable);
    }
    struct Outcome
    {
        std::atomic<bool> done{false};
        QJsonObject answer;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    const RequestWait::Request shown{waitText(request), m_transport->address()};
    // The worker owns copies or shared handles of what it uses. The exception is caught inside
    // because one that leaves a thread function ends the program; it is thrown again on the
    // calling thread further down.
    std::thread worker([transport = m_transport, line = m_line, request, repeatable, outcome] {
        try {
            const std::lock_guard<std::mutex> lock(*line);
            outcome->answer = sendCounted(*transport, request, repeatable);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // This release store pairs with the acquire load in the waiter's check: whoever sees done
        // as true also sees the answer or the error written before it. It must stay the last step
        // of the worker.
        outcome->done.store(true, std::memory_order_release);
    });
    try {
        const RequestWait::Scope waiting;
        (*waiter)(shown, [&outcome] { return outcome->done.load(std::memory_order_acquire); });
    } catch (...) {
        // The request may store something: its answer is awaited all the same.
        worker.join();
        throw;
    }
    // Also covers a waiter that returns before the answer is there: outcome is not read until the
    // worker has ended.
    worker.join();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(outcome->answer);
}

const QString &Client::token() const
{
    // Used as a guard as well as a getter: fetch, apply and call read the token first, so without
    // a session they fail before a kept read or the transport is touched.
    if (m_token.isEmpty()) {
        throw RemoteError(
            ErrorCode::Session,
            QStringLiteral("No hay una sesión abierta con el servidor de aplicaciones."));
    }
    return m_token;
}

SessionInfo Client::login(const QString &database, const QString &user, const QString &password)
{
    // If closing the old session fails, the exception leaves login too, but logout has already
    // emptied the token by then, so a second login does not try it again.
    if (loggedIn())
        logout();
    forgetReads();
    protocol::LoginAnswer answer;
    {
        // The request is the only place the password lives; it goes out of
        // scope with this block.
        const QJsonObject request =
            protocol::encode(protocol::LoginRequest{database, user, password});
        // A sign-on whose answer was lost leaves at most a session nobody
        // uses, which expires.
        answer = protocol::decodeLoginAnswer(send(request, true));
    }
    // Set only once the answer has been decoded. If the sign-on fails, the client stays without a
    // session.
    m_token = answer.token;
    m_session = answer.session;
    return m_session;
}

DataPacket Client::fetch(const QString &provider, const QString &commandText,
                         const ParamList &params, RowForm form)
{
    const protocol::FetchRequest request{token(), provider, commandText, params, form};
    if (std::optional<DataPacket> kept = findRead(request))
        return *std::move(kept);
    std::optional<DataPacket> packet;
    // The typed path does not go through send, so it settles here itself. Without a transport it
    // is skipped, and send below reports the missing connection.
    if (m_transport) {
        settle();
        packet = fetchTyped(*m_transport, request);
    }
    if (!packet)
        packet = protocol::decodeFetchAnswer(send(protocol::encode(request), true));
    keepRead(request, *packet);
    return *std::move(packet);
}

DataPacket Client::fetch(const QString &provider, const QString &commandText,
                         const ParamList &params, const Wait &wait, RowForm form)
{
    // Waiting needs a worker thread, so without a wait function, or with a transport that cannot
    // fetch from any thread, this becomes the plain blocking fetch.
    if (!wait || !m_transport || !m_transport->fetchesFromAnyThread())
        return fetch(provider, commandText, params, form);
    const protocol::FetchRequest request{token(), provider, commandText, params, form};
    if (std::optional<DataPacket> kept = findRead(request))
        return *std::move(kept);
    settle();
    // Shared with the worker and not a local, because after a cancellation the worker may still
    // write to it when this frame is gone. It is read only after runWaited returns normally, which
    // means the worker has been joined.
    auto packet = std::make_shared<DataPacket>();
    runWaited(wait, [transport = m_transport, request, packet] {
        *packet = fetchThrough(*transport, request);
    });
    keepRead(request, *packet);
    return std::move(*packet);
}

// Runs work on a worker thread while wait keeps the calling thread busy, polling a check that
// tells when the work is done. Callers must hold a transport and call settle first: a cancellation
// moves the worker into m_abandoned, and assigning to a std::thread that is still joinable ends
// the program. The work may outlive the call, so it must own all it touches. Errors of the work
// are thrown again here, on the calling thread.
void Client::runWaited(const Wait &wait, std::function<void()> work)
{
    struct Outcome
    {
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker holds what it uses, so a call given up may outlive this
    // frame; it touches nothing else of the client.
    std::thread worker([line = m_line, work = std::move(work), outcome] {
        try {
            const std::lock_guard<std::mutex> lock(*line);
            work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done.store(true, std::memory_order_release);
    });
    const auto finished = [&outcome] { return outcome->done.load(std::memory_order_acquire); };
    bool waited = false;
    try {
        // False means the user gave up. An exception from wait counts as the same, and the caller
        // sees the cancellation error in its place.
        waited = wait(finished);
    } catch (...) {
        waited = false;
    }
    if (!waited) {
        // An answer that came as the user gave up is dropped all the same.
        if (finished()) {
            worker.join();
        } else {
            // The worker cannot be stopped from here, only told through the transport. m_cancelled
            // makes settle take the mark back later, and the thread is kept so that settle can
            // join it.
            m_transport->setCancelled(true);
            m_cancelled = true;
            m_abandoned = std::move(worker);
        }
        throw RemoteError(ErrorCode::Transport,
                          QStringLiteral("Se canceló la carga de los datos."));
    }
    // Blocks if wait returned true before the work was done, so the caller never gets a
    // half-written result.
    worker.join();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

std::optional<QList<FetchOutcome>> Client::fetchTogether(const QList<protocol::FetchRequest> &reads,
                                                         const Wait &wait)
{
    if (!batches())
        return std::nullopt;
    QList<FetchOutcome> outcomes(reads.size());
    // Positions in reads of the requests really sent. With reads A, B and C of which B is kept,
    // asked is {0, 2} and requests is {A, C}, so the second answer goes to outcomes[2].
    QList<qsizetype> asked;
    QList<protocol::FetchRequest> requests;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        protocol::FetchRequest read = reads.at(i);
        // The session given by the caller is replaced by the current one.
        read.session = token();
        if (std::optional<DataPacket> kept = findRead(read)) {
            outcomes[i].packet = *std::move(kept);
            continue;
        }
        asked.append(i);
        requests.append(std::move(read));
    }
    if (requests.isEmpty())
        return outcomes;
    QList<FetchOutcome> got;
    if (wait && m_transport && m_transport->fetchesFromAnyThread()) {
        settle();
        auto shared = std::make_shared<QList<FetchOutcome>>();
        runWaited(wait, [transport = m_transport, requests, shared] {
            *shared = fetchAllThrough(*transport, requests);
        });
        got = std::move(*shared);
    } else {
        std::optional<QList<FetchOutcome>> typed;
        if (m_transport) {
            settle();
            typed = fetchAllTyped(*m_transport, requests);
        }
        got = typed ? *std::move(typed)
                    : outcomesOf(send(protocol::encode(batchOf(requests)), true), requests.size());
    }
    for (qsizetype j = 0; j < asked.size() && j < got.size(); ++j) {
        FetchOutcome &outcome = outcomes[asked.at(j)];
        outcome = std::move(got[j]);
        // A failed read is not kept, so the next fetch of it asks the server again.
        if (!outcome.error)
            keepRead(requests.at(j), outcome.packet);
    }
    return outcomes;
}

DataPacket Client::apply(const QString &provider, const QString &mainTable, bool auditFields,
                         const RowChange &change, const QList<protocol::FetchRequest> &along)
{
    protocol::ApplyRequest request{token(), provider, mainTable, auditFields, change, QString()};
    // Encoded while the change identifier is still empty and then freed of the session, so the
    // comparison looks at the content alone and holds across a new login.
    QJsonObject encoded = protocol::encode(request);
    encoded.remove(QStringLiteral("session"));
    // The same change tried again after a lost answer travels under its old identifier; another
    // change gets a new one. Example: X fails on the way and is applied again, so it keeps its
    // identifier; had Y come in between, X would get a fresh one.
    if (encoded != m_unanswered || m_unansweredId.isEmpty()) {
        m_unanswered = encoded;
        m_unansweredId = protocol::newChangeId();
    }
    request.changeId = m_unansweredId;
    // Any answer, a refusal too, settles the change; only a failure of the
    // way keeps its identifier for the next try.
    try {
        DataPacket stored = store(request, along);
        // Cleared so that an equal change applied later counts as a new one and not as a repeat of
        // this.
        m_unanswered = QJsonObject();
        m_unansweredId.clear();
        return stored;
    } catch (const RemoteError &e) {
        if (e.code() != ErrorCode::Transport) {
            m_unanswered = QJsonObject();
            m_unansweredId.clear();
        }
        throw;
    }
}

DataPacket Client::store(const protocol::ApplyRequest &request,
                         const QList<protocol::FetchRequest> &along)
{
    // Whatever the store changes, the reads kept are of before it; those
    // asked for and those used last are read again after it, in the same
    // request.
    QList<protocol::FetchRequest> again;
    // The list must be built before forgetReads empties the cache that lastUsed draws from. Reads
    // in along come first, so when both lists hold the same read, the caller's one stays.
    if (batches() && m_keepsReads) {
        QSet<QString> seen;
        for (protocol::FetchRequest read : along + m_reads.lastUsed(kReadsAfterStore)) {
            read.session = m_token;
            if (!seen.contains(ReadCache::key(read))) {
                seen.insert(ReadCache::key(read));
                again.append(std::move(read));
            }
        }
    }
    forgetReads();
    if (!again.isEmpty()) {
        // The change is the first call and the reads follow it, which is why its answer is
        // answers.first() and theirs begin at position 1.
        QList<QJsonObject> calls{protocol::encode(request)};
        for (const protocol::FetchRequest &read : again)
            calls.append(protocol::encode(read));
        const QList<QJsonObject> answers = batch(calls);
        // Done before the change's own error is thrown: the reads that came back are kept even
        // when the change was refused, since the cache has just been emptied.
        keepAnswers(again, answers.mid(1), true);
        protocol::throwIfError(answers.first());
        return protocol::decodeApplyAnswer(answers.first());
    }
    if (m_transport) {
        settle();
        if (std::optional<DataPacket> stored = m_transport->applyPacket(request)) {
            RequestTally::note(QStringLiteral("apply ") + request.provider);
            return *std::move(stored);
        }
    }
    // May be sent again because the request carries its change identifier.
    return protocol::decodeApplyAnswer(send(protocol::encode(request), true));
}

protocol::CallRequest Client::callRequest(const QString &method, const QList<CallArgument> &args)
{
    protocol::CallRequest request{QString(), method, {}, {}};
    // byReference lists positions, not values: for three arguments of which the last two are by
    // reference it holds 1 and 2. The session is left empty for the caller to fill in.
    for (qsizetype i = 0; i < args.size(); ++i) {
        request.args.append(args[i].value);
        if (args[i].byReference)
            request.byReference.append(int(i));
    }
    return request;
}

QByteArray Client::callKey(const protocol::CallRequest &request)
{
    protocol::CallRequest bare = request;
    // The session is left out, so the key depends only on the method and its arguments. readAhead
    // and call must both build their keys here for an answer read ahead to be found. QJsonObject
    // keeps its names sorted, so equal requests give equal text and an equal hash.
    bare.session.clear();
    return QCryptographicHash::hash(
        QJsonDocument(protocol::encode(bare)).toJson(QJsonDocument::Compact),
        QCryptographicHash::Sha256);
}

QVariant Client::call(const QString &method, QList<CallArgument> &args)
{
    // Reads kept stay: the methods store only notes, which no provider reads.
    protocol::CallRequest request = callRequest(method, args);
    request.session = token();
    QJsonObject encoded;
    // take removes the answer, so one read ahead serves a single call and the next equal call goes
    // to the server. The test for empty spares the hash when nothing was read ahead.
    if (!m_calls.isEmpty())
        encoded = m_calls.take(callKey(request));
    if (encoded.isEmpty())
        encoded = send(protocol::encode(request));
    const protocol::CallAnswer answer = protocol::decodeCallAnswer(encoded);
    // Checked before any argument is written: on a mismatch args stays as it was, and the loop
    // below cannot index past the answer.
    if (answer.args.size() != args.size()) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("El servidor de aplicaciones devolvió %1 argumentos para "
                                         "una llamada con %2.")
                              .arg(answer.args.size())
                              .arg(args.size()));
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].byReference)
            args[i].value = answer.args[i];
    }
    return answer.result;
}

void Client::logout()
{
    if (m_token.isEmpty())
        return;
    // The local state is closed before the request goes out, so a failed send, whose exception
    // still reaches the caller, leaves the client logged out. The saved copy is needed because
    // m_token is empty by now.
    const QString session = std::exchange(m_token, QString());
    m_session = SessionInfo();
    forgetReads();
    send(protocol::encodeLogout(session), true);
}

void Client::setKeepsReads(bool keeps)
{
    m_keepsReads = keeps;
    // Clears in both directions, so keeping starts from an empty cache when it is switched on.
    forgetReads();
}

void Client::forgetReads()
{
    // Method answers read ahead go together with the reads, as both reflect the server before the
    // event that calls for forgetting.
    m_reads.clear();
    m_calls.clear();
}

void Client::forgetRead(const QString &provider, const QString &commandText,
                        const ParamList &params)
{
    m_reads.forget(protocol::FetchRequest{QString(), provider, commandText, params, RowForm::Rows});
}

std::optional<DataPacket> Client::findRead(const protocol::FetchRequest &request) const
{
    if (!m_keepsReads)
        return std::nullopt;
    std::optional<DataPacket> kept = m_reads.find(request);
    // Only a request for the Rows form goes through withRows; for another form the packet is
    // returned as it was kept.
    if (kept && request.form == RowForm::Rows)
        kept = withRows(*std::move(kept));
    return kept;
}

void Client::keepRead(const protocol::FetchRequest &request, const DataPacket &packet)
{
    if (m_keepsReads)
        m_reads.keep(request, packet);
}

bool Client::batches() const
{
    // Logging out resets m_session, and a server that speaks version 1 gets single requests.
    return loggedIn() && m_session.protocol >= kBatchVersion;
}

QList<QJsonObject> Client::batch(const QList<QJsonObject> &calls)
{
    protocol::BatchRequest request{token(), {}};
    request.calls.reserve(calls.size());
    for (const QJsonObject &call : calls)
        request.calls.append(protocol::batchCall(call));
    // Reads may travel again, and so may changes (each carries its
    // identifier); a method call may not.
    const bool repeatable = std::none_of(calls.cbegin(), calls.cend(), [](const QJsonObject &c) {
        return protocol::requestName(c) == protocol::kCall;
    });
    // The result has exactly one answer per call, so callers may index it by call. An error of a
    // single call is not thrown here; each caller looks for it in the answers.
    return protocol::decodeBatchAnswer(send(protocol::encode(request), repeatable), calls.size());
}

void Client::keepAnswers(const QList<protocol::FetchRequest> &reads,
                         const QList<QJsonObject> &answers, bool used)
{
    // Pairs reads and answers by position. It does not look at m_keepsReads, so callers must check
    // that first.
    for (qsizetype i = 0; i < reads.size() && i < answers.size(); ++i) {
        if (protocol::isError(answers.at(i)))
            continue;
        try {
            m_reads.keep(reads.at(i), protocol::decodeFetchAnswer(answers.at(i)), used);
        } catch (const RemoteError &) {
            // Unreadable: its fetch asks again and reports it.
        }
    }
}

void Client::readAhead(const QList<protocol::FetchRequest> &reads,
                       const QList<protocol::CallRequest> &calls)
{
    // Reading ahead is only a saving, so when it cannot be done it returns quietly and the later
    // fetches and calls do the work.
    if (!batches() || !m_keepsReads || !m_transport)
        return;
    QList<QByteArray> callKeys;
    QList<QJsonObject> callRequests;
    for (protocol::CallRequest call : calls) {
        call.session = m_token;
        const QByteArray key = callKey(call);
        // Skips a call whose answer is already waiting and one listed twice in calls.
        if (m_calls.contains(key) || callKeys.contains(key))
            continue;
        callKeys.append(key);
        callRequests.append(protocol::encode(call));
    }
    QList<protocol::FetchRequest> wanted;
    QSet<QString> seen;
    for (protocol::FetchRequest read : reads) {
        read.session = m_token;
        // Already kept, so it needs no request; the set below drops repeats within the list
        // itself.
        if (m_reads.find(read))
            continue;
        const QString key = ReadCache::key(read);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        wanted.append(std::move(read));
    }
    // The calls go with the first part.
    for (qsizetype from = 0; from < wanted.size() || (from == 0 && !callRequests.isEmpty());
         from += kMaxBatchCalls) {
        const QList<protocol::FetchRequest> part = wanted.mid(from, kMaxBatchCalls);
        QList<QJsonObject> batched;
        batched.reserve(part.size());
        for (const protocol::FetchRequest &read : part)
            batched.append(protocol::encode(read));
        if (from == 0)
            batched += callRequests;
        try {
            const QList<QJsonObject> answers = batch(batched);
            keepAnswers(part, answers, false);
            // Answers to the calls follow those to the reads: with three reads in the part and two
            // calls, they are at positions 3 and 4. Later parts carry no calls, hence the test of
            // from.
            for (qsizetype i = 0; from == 0 && i < callKeys.size(); ++i) {
                const QJsonObject &answer = answers.at(part.size() + i);
                // A call that failed asks again itself and reports it.
                if (!protocol::isError(answer))
                    m_calls.insert(callKeys.at(i), answer);
            }
        } catch (const RemoteError &) {
            // The fetches themselves ask again and report what went wrong.
            return;
        }
    }
}

} // namespace platform::remote
