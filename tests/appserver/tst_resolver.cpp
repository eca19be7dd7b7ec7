/*
 * Checks how row changes sent through a Client are stored or refused, mainly on NM_PARPU and its
 * detail table NM_DPAPU. A test fetches a packet, turns one of its rows into a RowChange with
 * changeOf(), applies it, and compares the answer with what the database holds, read through the
 * fixture. A change carries the row as it was read, so a sequence of updates must feed the stored
 * row of one answer into the next change. Refusals are caught by refusal() and compared by code
 * and text. Several tests measure cost instead, as the difference between two snapshots of the
 * process-wide statement counters.
 */
#include "fixture.h"

#include "appserver/auth/sessionwatch.h"
#include "appserver/db/catalog.h"
#include "appserver/db/database.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/service/resolver.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <limits>

using namespace platform::remote;

namespace {

// Provider names, given to fetch() and apply() beside the table name. The two must belong
// together: kParpu with NM_DPAPU is refused as invalid in refusedChanges().
const QString kParpu = QStringLiteral("DtsPNmParpu");
const QString kDpapu = QStringLiteral("DtsPNmDpapu");

// The order matters to callers: it puts the lowest company first and, within it, the lowest year,
// so row 0 is predictable and a row index stays the same between two reads of unchanged keys.
DataPacket parameterRows(Client &client)
{
    return client.fetch(kParpu,
                        QStringLiteral("SELECT * FROM NM_PARPU ORDER BY COD_EMPR, ANO_PROC"));
}

// Input parameters for the provider's own query, which is used when a fetch gives no SQL text.
// Both are declared as 16-bit integers.
ParamList associatedOf(int company, int year)
{
    return {
        Param{QStringLiteral("P_COD_EMPR"), FieldType::SmallInt, ParamDirection::Input, company},
        Param{QStringLiteral("P_ANO_PROC"), FieldType::SmallInt, ParamDirection::Input, year}};
}

DataPacket associated(Client &client, int company, int year)
{
    return client.fetch(kDpapu, QString(), associatedOf(company, year));
}

// A change of row `row` of `packet` (an insert starts from a copy of it) with
// the given values set.
RowChange changeOf(ChangeKind kind, const DataPacket &packet, int row, const QVariantMap &set = {})
{
    // The packet's own field list goes with the change, so the values in `original` and `current`
    // are matched to columns by position.
    RowChange change;
    change.kind = kind;
    change.fields = packet.fields;
    // An insert has no earlier row and leaves `original` empty. For the other kinds it holds the
    // values as read, against which the server can notice that somebody else changed the row.
    if (kind != ChangeKind::Insert)
        change.original = packet.rows[row];
    // A delete leaves `current` empty; only `original` says which row is meant.
    if (kind != ChangeKind::Delete) {
        change.current = packet.rows[row];
        // Values are replaced by field name. The index found is used unchecked, so each name in
        // `set` has to be a field of the packet.
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            change.current[fieldIndex(packet, it.key())] = it.value();
    }
    return change;
}

// Reads one value by field name. Row and field must both exist, since neither index is checked;
// compare rows.size() first where the answer may be empty.
QVariant valueOf(const DataPacket &packet, int row, const char *field)
{
    return packet.rows[row][fieldIndex(packet, QString::fromLatin1(field))];
}

// The error a change raises; fails the test when it is stored.
RemoteError refusal(const std::function<void()> &apply)
{
    // Only a RemoteError is turned into a return value; another exception leaves through the
    // caller.
    try {
        apply();
    } catch (const RemoteError &e) {
        return e;
    }
    return RemoteError(ErrorCode::Internal, QStringLiteral("<guardado>"));
}

} // namespace

// Every test function starts with a new fixture and a new session of ANA from init(), so rows
// changed by one test are not what the next one builds on. Tests that count statements skip the
// backends where the counters of this process would not tell.
class TestResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global data in Qt Test: all the test functions below run once for each
    // backend row, on top of their own data rows.
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void insertUpdateDeleteRoundTrip();
    void anUpdateReadsNothingBack();
    void anInsertIsOneStatement();
    void aWriteOfItsOwnReadsAsAQueryWould();
    void postgresRoundTrips_data();
    void anEndedSessionStoresNothing();
    void postgresRoundTrips();
    void postgresStatements_data();
    void postgresStatements();
    void detailRoundTrip();
    void auditStampsComeFromTheSession();
    void valuesOfEveryTypeRoundTrip();
    void concurrentChange_data();
    void concurrentChange();
    void duplicateKey_data();
    void duplicateKey();
    void detailNeedsItsParameterRow();
    void parameterRowWithDetailsIsNotDeleted();
    void aRefusedWriteHoldsNothing();
    void forbiddenCompany_data();
    void forbiddenCompany();
    void refusedChanges_data();
    void refusedChanges();

private:
    // m_ana comes from the fixture and is declared after it, so it is also destroyed first if
    // cleanup() did not run.
    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<Client> m_ana;
};

void TestResolver::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
    // Until the process hears of changes from PostgreSQL, it checks every
    // request's session there.
    if (m_fixture->backend().postgres) {
        // Waiting here also keeps the counts in postgresStatements() stable: a read costs 1
        // statement while the process listens, but 2 while it does not.
        QTRY_VERIFY(appserver::sessionwatch::listens(
            appserver::DatabaseUrl::parse(m_fixture->settings().database)));
    }
    m_ana = std::make_unique<Client>(m_fixture->login(QStringLiteral("ANA")));
}

void TestResolver::cleanup()
{
    // The client goes before the fixture that made it.
    m_ana.reset();
    m_fixture.reset();
}

// Each step starts from the previous answer: the update takes the inserted row as its original and
// the delete takes the row read back. If an answer differed from what was stored, the next step
// would be refused as a conflict.
void TestResolver::insertUpdateDeleteRoundTrip()
{
    const DataPacket rows = parameterRows(*m_ana);
    // The insert is a copy of row 0, so the year has to change to give it a free key. The invalid
    // QVariant for COD_PRIN stands for NULL and must come back as NULL.
    const DataPacket inserted = m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                                             changeOf(ChangeKind::Insert, rows, 0,
                                                      {{"ANO_PROC", 2026},
                                                       {"VAL_UTIL", 2500.75},
                                                       {"TIP_LIQU", "E"},
                                                       {"COD_PRIN", QVariant()}}));
    QCOMPARE(inserted.rows.size(), 1);
    // The answer holds the full set of fields, not just the four values set above.
    QCOMPARE(inserted.fields.size(), 21);
    QCOMPARE(valueOf(inserted, 0, "ANO_PROC"), QVariant(2026));
    QCOMPARE(valueOf(inserted, 0, "VAL_UTIL"), QVariant(2500.75));
    QVERIFY(valueOf(inserted, 0, "COD_PRIN").isNull());
    // The server marks a new row "A" and, further down, an updated one "M", whatever the copied
    // row carried.
    QCOMPARE(valueOf(inserted, 0, "ACT_ESTA"), QVariant(QStringLiteral("A")));

    const DataPacket updated = m_ana->apply(
        kParpu, QStringLiteral("NM_PARPU"), true,
        changeOf(ChangeKind::Update, inserted, 0, {{"VAL_UTIL", 3000.0}, {"TIP_LIQU", "G"}}));
    QCOMPARE(valueOf(updated, 0, "VAL_UTIL"), QVariant(3000.0));
    QCOMPARE(valueOf(updated, 0, "TIP_LIQU"), QVariant(QStringLiteral("G")));
    QCOMPARE(valueOf(updated, 0, "ACT_ESTA"), QVariant(QStringLiteral("M")));

    const DataPacket after = parameterRows(*m_ana);
    const int row = rowWhere(after, QStringLiteral("ANO_PROC"), 2026);
    QVERIFY(row >= 0);
    // Compares the whole row, so the answer to the update has to equal a later read in every
    // column, the server's stamps included.
    QCOMPARE(after.rows[row], updated.rows[0]);

    const DataPacket deleted = m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                                            changeOf(ChangeKind::Delete, after, row));
    // A delete has no stored row to return; its answer is an empty packet.
    QCOMPARE(deleted.rows.size(), 0);
    QCOMPARE(
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE ANO_PROC = 2026")),
        QVariant(0));
}

// The stored row comes back with the UPDATE itself: a change of one value
// costs the UPDATE and the record of its identifier, and nothing more; a
// delete the same with the DELETE. PostgreSQL writes both in one statement
// (and checks the session in memory); SQLite in one transaction (BEGIN,
// COMMIT), after the session's check (the file's data version).
void TestResolver::anUpdateReadsNothingBack()
{
    if (m_fixture->backend().http)
        QSKIP("counted in process");
    const DataPacket rows = parameterRows(*m_ana);
    // Not measured: it gets first-use work, such as preparing the statement, out of the way, and
    // its answer supplies the up-to-date original for the measured update.
    const DataPacket first =
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, rows, 0, {{"VAL_UTIL", 1111.0}}));
    const auto before = appserver::Database::statementCounts();
    const DataPacket second =
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, first, 0, {{"VAL_UTIL", 2222.0}}));
    // Taken before the scalar() check below, so that the check's own query stays outside the
    // measured span.
    const auto after = appserver::Database::statementCounts();
    QCOMPARE(valueOf(second, 0, "VAL_UTIL"), QVariant(2222.0));
    // On SQLite the 5 are the session's check, BEGIN, the UPDATE, the record of the identifier and
    // COMMIT. On PostgreSQL the one statement does all of it.
    const quint64 change = m_fixture->backend().postgres ? 1 : 5;
    QCOMPARE(after.executed - before.executed, change);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE VAL_UTIL = "
                                              "2222")),
             QVariant(1));

    // The fixture holds a single detail row, of company 1 and year 2025, so the table is empty
    // after this delete.
    const DataPacket details = associated(*m_ana, 1, 2025);
    const auto beforeDelete = appserver::Database::statementCounts();
    m_ana->apply(kDpapu, QStringLiteral("NM_DPAPU"), true,
                 changeOf(ChangeKind::Delete, details, 0));
    const auto afterDelete = appserver::Database::statementCounts();
    QCOMPARE(afterDelete.executed - beforeDelete.executed, change);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_DPAPU")), QVariant(0));
}

// A new row costs the INSERT with the record of its identifier (one
// statement on PostgreSQL; on SQLite a transaction and the session's
// check): no look-up before it.
void TestResolver::anInsertIsOneStatement()
{
    if (m_fixture->backend().http)
        QSKIP("counted in process");
    const DataPacket rows = parameterRows(*m_ana);
    // Warms up as in the update test. Years 2030 and 2031 keep the two copies of row 0 from
    // sharing a key.
    m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                 changeOf(ChangeKind::Insert, rows, 0, {{"ANO_PROC", 2030}}));
    const auto before = appserver::Database::statementCounts();
    const DataPacket stored =
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Insert, rows, 0, {{"ANO_PROC", 2031}}));
    const auto after = appserver::Database::statementCounts();
    QCOMPARE(valueOf(stored, 0, "ANO_PROC"), QVariant(2031));
    // The cast is needed because QCOMPARE wants both sides of the same type and the counters are
    // quint64.
    QCOMPARE(after.executed - before.executed, quint64(m_fixture->backend().postgres ? 1 : 5));
    QCOMPARE(
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE ANO_PROC = 2031")),
        QVariant(1));
}

// A write run through the sqlite3 API binds and reads back every kind of
// value as the Qt driver does.
void TestResolver::aWriteOfItsOwnReadsAsAQueryWould()
{
    if (m_fixture->backend().postgres || m_fixture->backend().http)
        QSKIP("the SQLite connection in process");
    // A connection of the test's own to the fixture's database, so exec() and writeReturning() can
    // be compared side by side without the service between them.
    appserver::Database db(appserver::DatabaseUrl::parse(m_fixture->databaseUrl()),
                           appserver::Database::OpenMode::Existing);
    // Column v has no declared type on purpose: SQLite then keeps a value in the form it was
    // bound. A typed column could convert it and hide a difference in binding.
    db.exec(QStringLiteral("CREATE TABLE scratch (k INTEGER PRIMARY KEY, v)"));
    // Picked for where bindings tend to differ: an integer beyond 32 bits, a bool, a double
    // without a short decimal form, text outside ASCII, bytes that include a NUL, a time with
    // milliseconds, and null values.
    const QVariantList values{7,
                              qlonglong(1) << 40,
                              true,
                              0.1 + 0.2,
                              QStringLiteral("Año"),
                              QString(""),
                              QString(),
                              QByteArray("\x00\xff", 2),
                              QByteArray(),
                              QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 250)),
                              QVariant()};
    const QString sql = QStringLiteral("INSERT INTO scratch (k, v) VALUES (?, ?) RETURNING k, v");
    // Each value is stored twice, by exec() under the even key 2i and by writeReturning() under
    // the odd key 2i + 1, so the keys never clash: i = 3 uses 6 and 7. The 11 values fill keys 0
    // to 21.
    for (qsizetype i = 0; i < values.size(); ++i) {
        QSqlQuery query = db.exec(sql, {int(2 * i), values[i]});
        QVERIFY(query.next());
        // Both values are copied out before finish(), which discards the current row. Without
        // finish() the INSERT would stay active on the connection while the next write runs on it.
        const QVariantList expected{query.value(0), query.value(1)};
        query.finish();
        const QList<QVariantList> rows =
            db.writeReturning(sql, {int(2 * i + 1), values[i]}, QStringLiteral("guardar"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), int(2 * i + 1));
        const QVariant &actual = rows[0][1];
        // Whether a value is null is compared by itself; type and value are compared only when
        // there is one, so the two paths may give a null a different type.
        QVERIFY2(actual.isNull() == expected[1].isNull(), qPrintable(QString::number(i)));
        if (!actual.isNull()) {
            // The type is compared apart because QVariant's equality converts between numeric
            // types: an int 7 equals a 64-bit 7.
            QCOMPARE(actual.typeId(), expected[1].typeId());
            QCOMPARE(actual, expected[1]);
        }
    }
    // Refused as exec() refuses it, with the database's own text.
    try {
        // Key 1 was taken by the first turn of the loop (2 * 0 + 1), so this insert breaks the
        // primary key.
        db.writeReturning(sql, {1, 2}, QStringLiteral("guardar"));
        QFAIL("a taken key was stored");
    } catch (const appserver::SqlFailure &e) {
        QVERIFY2(e.error().databaseText().contains(QLatin1String("UNIQUE constraint failed")) ||
                     e.error().databaseText().contains(QLatin1String("PRIMARY KEY")),
                 qPrintable(e.error().databaseText()));
    }
}

void TestResolver::postgresRoundTrips_data()
{
    // `read` and `update` choose what one measured operation does; `flights` is how many waits for
    // PostgreSQL it may cost.
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("update");
    QTest::addColumn<quint64>("flights");
    // A read in one flight: its read-only transaction, time limit and reset
    // around it, the session's check beside it on the server's connection.
    // An update in one: the UPDATE that also records its identifier and its
    // history entry, committing by itself.
    QTest::newRow("read") << true << false << quint64(1);
    QTest::newRow("update") << false << true << quint64(1);
    // One flight each. They cannot share one, because the update is built from the row that the
    // read returned.
    QTest::newRow("read and update") << true << true << quint64(2);
}

// How many times the server waits for PostgreSQL per operation, once the
// session is known and the statements are prepared.
void TestResolver::postgresRoundTrips()
{
    if (!m_fixture->backend().postgres || m_fixture->backend().http)
        QSKIP("counted on PostgreSQL, in process");
    QFETCH(bool, read);
    QFETCH(bool, update);
    QFETCH(quint64, flights);
    DataPacket rows = parameterRows(*m_ana);
    // Raised before each update, so every one really changes the value: the first writes 1001, the
    // fifth 1005.
    double value = 1000.0;
    const auto once = [&] {
        if (read)
            rows = parameterRows(*m_ana);
        if (update) {
            const DataPacket stored =
                m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                             changeOf(ChangeKind::Update, rows, 0, {{"VAL_UTIL", ++value}}));
            // Makes the stored row the original of the next update. In the row without a read, the
            // second update would otherwise arrive with a stale VAL_UTIL and be refused as a
            // conflict.
            rows.rows[0] = stored.rows.at(0);
        }
    };
    // The first reads the session and prepares, the second prepares the
    // session's check.
    once();
    once();
    // Each of the three turns has to match exactly; none may cost an extra wait.
    for (int i = 0; i < 3; ++i) {
        const auto before = appserver::Database::statementCounts();
        once();
        const auto after = appserver::Database::statementCounts();
        QCOMPARE(after.roundTrips - before.roundTrips, flights);
    }
    // Shows that the counted work was really done: after two warm-up calls and three measured ones
    // an updating row must hold 1005. A row that only reads compares with its last read.
    QCOMPARE(valueOf(parameterRows(*m_ana), 0, "VAL_UTIL"),
             update ? QVariant(value) : valueOf(rows, 0, "VAL_UTIL"));
}

void TestResolver::postgresStatements_data()
{
    QTest::addColumn<QString>("request");
    // False makes the test stop the process from hearing of changes before it measures.
    QTest::addColumn<bool>("heard");
    QTest::addColumn<quint64>("statements");
    // Once the session is known, PostgreSQL runs what the request asks and
    // nothing more: the session is checked in memory.
    QTest::newRow("read") << "read" << true << quint64(1);
    QTest::newRow("read of the provider's text") << "default" << true << quint64(1);
    // The statement and the reset of its connection.
    QTest::newRow("client SQL") << "client" << true << quint64(2);
    // One UPDATE that commits by itself.
    QTest::newRow("change") << "change" << true << quint64(1);
    // The same UPDATE records the change's identifier, its history entry
    // too: no transaction.
    QTest::newRow("change with its identifier") << "identified" << true << quint64(1);
    // The account, the new session, its companies, and the removal of
    // change identifiers older than a day.
    QTest::newRow("sign-on") << "signon" << true << quint64(4);
    // A database that does not tell of changes: the session's look-up goes
    // with the request's own statement, every time.
    QTest::newRow("read, unheard") << "read" << false << quint64(2);
    // Two statements here too: the provider's query and the session's look-up that goes with it.
    QTest::newRow("read of the provider's text, unheard") << "default" << false << quint64(2);
    QTest::newRow("change with its identifier, unheard") << "identified" << false << quint64(2);
}

// The statements PostgreSQL runs per kind of request, counted on the
// server's side (its own, BEGIN and COMMIT, client statements and resets).
void TestResolver::postgresStatements()
{
    if (!m_fixture->backend().postgres || m_fixture->backend().http)
        QSKIP("counted on PostgreSQL, in process");
    QFETCH(QString, request);
    QFETCH(bool, heard);
    QFETCH(quint64, statements);
    if (!heard) {
        // As a database from before the notices: one of their triggers is
        // missing, and the watch, started again, does not listen.
        m_fixture->db().exec(QStringLiteral("DROP TRIGGER vandra_sesiones_cuenta ON app_account"));
        // The watch connection is known by its application name followed by this process's number.
        // Matching both leaves the watch connections of other processes alone.
        const QString watch = QStringLiteral("%1 %2")
                                  .arg(QLatin1String(appserver::sessionwatch::kApplicationName))
                                  .arg(QCoreApplication::applicationPid());
        // The count() makes PostgreSQL call pg_terminate_backend() for each matching connection
        // and gives scalar() a single value to return.
        m_fixture->scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM "
                                         "pg_stat_activity WHERE application_name = ?"),
                          {watch});
        // Measuring must wait until the process knows it no longer hears; before that the session
        // would still be checked in memory and the counts would be those of the heard rows.
        QTRY_VERIFY(!appserver::sessionwatch::listens(
            appserver::DatabaseUrl::parse(m_fixture->settings().database)));
    }
    // Requests are encoded by hand instead of going through a Client, so that a data row can
    // decide whether a change carries an identifier.
    auto transport = m_fixture->transport();
    const auto send = [&](const QJsonObject &call) {
        const QJsonObject answer = transport->send(call);
        // QFAIL cannot be used in a lambda that returns a value, as it expands to a plain return.
        // qFail() records the failure with the server's answer as its text.
        if (protocol::isError(answer))
            QTest::qFail(qPrintable(QJsonDocument(answer).toJson()), __FILE__, __LINE__);
        return answer;
    };
    // Signs on and returns the token of the new session. The "signon" row calls it again to
    // measure it; the token kept below remains that of the first sign-on.
    const auto signOn = [&] {
        return send(protocol::encode(protocol::LoginRequest{
                        QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}))
            .value(QStringLiteral("session"))
            .toString();
    };
    const QString token = signOn();
    // Supplies the row that the change requests update; the other kinds of request do not need it.
    DataPacket rows = protocol::decodeFetchAnswer(send(protocol::encode(
        protocol::FetchRequest{token, kParpu, QStringLiteral("SELECT * FROM NM_PARPU"), {}})));
    double value = 1000.0;
    // Sends exactly one request of the kind under test, so that the counters around a call belong
    // to that request alone.
    const auto once = [&] {
        if (request == QLatin1String("read")) {
            send(protocol::encode(
                protocol::FetchRequest{token, kDpapu, QString(), associatedOf(1, 2025)}));
        } else if (request == QLatin1String("default")) {
            send(protocol::encode(protocol::FetchRequest{token, kParpu, QString(), {}}));
        } else if (request == QLatin1String("client")) {
            rows = protocol::decodeFetchAnswer(send(protocol::encode(protocol::FetchRequest{
                token, kParpu, QStringLiteral("SELECT * FROM NM_PARPU"), {}})));
        } else if (request == QLatin1String("change") || request == QLatin1String("identified")) {
            // A new identifier for each change, so every call has one of its own to record; the
            // plain "change" row sends none.
            const QString id = request == QLatin1String("identified")
                                   ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                   : QString();
            const DataPacket stored =
                protocol::decodeFetchAnswer(send(protocol::encode(protocol::ApplyRequest{
                    token, kParpu, QStringLiteral("NM_PARPU"), true,
                    changeOf(ChangeKind::Update, rows, 0, {{"VAL_UTIL", ++value}}), id})));
            // Keeps row 0 equal to what is stored; with an older original the next update would be
            // a conflict.
            rows.rows[0] = stored.rows.at(0);
        } else {
            signOn();
        }
    };
    // The first prepares the statements.
    once();
    once();
    // The fewest of a few: one of them may fall on the periodic re-read of
    // the session (SessionStore's `recheck`).
    quint64 fewest = std::numeric_limits<quint64>::max();
    // With differences of 2, 1 and 1 the result is 1, so one re-read does not fail the test, while
    // a request that costs more every time still does.
    for (int i = 0; i < 3; ++i) {
        const auto before = appserver::Database::statementCounts();
        once();
        const auto after = appserver::Database::statementCounts();
        fewest = std::min(fewest, after.pgStatements - before.pgStatements);
    }
    QCOMPARE(fewest, statements);
}

// A session ended elsewhere while this process remembers it: the change
// that comes with it is refused and nothing of it stays.
void TestResolver::anEndedSessionStoresNothing()
{
    // The read and the update before the deletion make sure that the process already remembers the
    // session when its row disappears.
    DataPacket rows = parameterRows(*m_ana);
    rows = m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                        changeOf(ChangeKind::Update, rows, 0, {{"VAL_UTIL", 4444.0}}));
    // Removes the sessions directly in the database, past the service, as if another process had
    // ended them.
    m_fixture->db().exec(QStringLiteral("DELETE FROM app_session"));
    // On PostgreSQL the database tells the process; until it heard, the
    // session may still serve (a read shows when).
    QTRY_VERIFY(refusal([&] { parameterRows(*m_ana); }).code() == ErrorCode::Session);
    // Sent only once a read has been refused, so the process is known to have heard. The value
    // 5555 appears nowhere else in the test, so counting it shows whether the change left
    // anything.
    const RemoteError e = refusal([&] {
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, rows, 0, {{"VAL_UTIL", 5555.0}}));
    });
    QCOMPARE(e.code(), ErrorCode::Session);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE VAL_UTIL = "
                                              "5555")),
             QVariant(0));
}

void TestResolver::detailRoundTrip()
{
    // One detail row exists at the start. The copy differs only in EMP_ASOC, which is enough to
    // give it a key of its own.
    const DataPacket rows = associated(*m_ana, 1, 2025);
    const DataPacket stored =
        m_ana->apply(kDpapu, QStringLiteral("NM_DPAPU"), true,
                     changeOf(ChangeKind::Insert, rows, 0, {{"EMP_ASOC", 3}}));
    QCOMPARE(valueOf(stored, 0, "EMP_ASOC"), QVariant(3));
    QCOMPARE(associated(*m_ana, 1, 2025).rows.size(), 2);
    // Deletes by the row that the insert returned, so the detail row that was there before stays
    // and the count goes from 2 back to 1.
    m_ana->apply(kDpapu, QStringLiteral("NM_DPAPU"), true, changeOf(ChangeKind::Delete, stored, 0));
    QCOMPARE(associated(*m_ana, 1, 2025).rows.size(), 1);
}

void TestResolver::auditStampsComeFromTheSession()
{
    const DataPacket rows = parameterRows(*m_ana);
    // A date far outside the measured span, so that a stamp taken from the client could not pass
    // for the server's.
    const QDateTime forged(QDate(1999, 1, 1), QTime(0, 0));
    // One millisecond of slack on this side and one after the insert allow for stamps cut to whole
    // milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const DataPacket inserted = m_ana->apply(
        kParpu, QStringLiteral("NM_PARPU"), true,
        changeOf(
            ChangeKind::Insert, rows, 0,
            {{"ANO_PROC", 2027}, {"ACT_USUA", "JEFE"}, {"ACT_HORA", forged}, {"ACT_ESTA", "M"}}));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    // The client sent "JEFE" and "M" in these fields. The session's user and the insert mark "A"
    // have to replace them.
    QCOMPARE(valueOf(inserted, 0, "ACT_USUA"), QVariant(QStringLiteral("ANA")));
    QCOMPARE(valueOf(inserted, 0, "ACT_ESTA"), QVariant(QStringLiteral("A")));
    const QDateTime stamped = valueOf(inserted, 0, "ACT_HORA").toDateTime();
    QVERIFY2(stamped >= before && stamped <= after,
             qPrintable(stamped.toString(Qt::ISODateWithMs)));

    // Without audit fields the server stamps nothing and still stores none of the client's.
    const DataPacket plain = m_ana->apply(
        kParpu, QStringLiteral("NM_PARPU"), false,
        changeOf(ChangeKind::Update, inserted, 0, {{"ACT_USUA", "JEFE"}, {"POR_EMPL", 11.0}}));
    // ANA is still the stamp of the insert above. The changed POR_EMPL shows that the rest of the
    // update was stored and only the client's stamp dropped.
    QCOMPARE(valueOf(plain, 0, "ACT_USUA"), QVariant(QStringLiteral("ANA")));
    QCOMPARE(valueOf(plain, 0, "POR_EMPL"), QVariant(11.0));
}

// What is stored comes back as it was sent, through every way to the server
// (the HTTP transport writes the values as JSON text).
void TestResolver::valuesOfEveryTypeRoundTrip()
{
    const DataPacket rows = parameterRows(*m_ana);
    // Limits and awkward values: the lowest 16-bit integer, both 32-bit limits, and 0.1 + 0.2,
    // which needs 17 significant digits to survive as text. The lowest int is written as a
    // subtraction because 2147483648 alone does not fit an int and would give the literal a wider
    // type.
    const QVariantMap values{{"ANO_PROC", -32768},
                             {"POR_EMPL", 0.1 + 0.2},
                             {"POR_CARG", 1e-7},
                             {"VAL_UTIL", 123456789012.345678},
                             {"TOT_EMPL", 2147483647},
                             {"TOT_CARG", -2147483647 - 1},
                             {"TIP_LIQU", QStringLiteral("ñ")},
                             {"COD_PRIN", QVariant()}};
    const DataPacket stored = m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                                           changeOf(ChangeKind::Insert, rows, 0, values));
    // A separate read with a bound parameter, so the values are checked as stored and not only as
    // the answer to the insert reported them.
    const DataPacket read = m_ana->fetch(
        kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE ANO_PROC = :y"),
        {Param{QStringLiteral("y"), FieldType::SmallInt, ParamDirection::Input, -32768}});
    QCOMPARE(read.rows.size(), 1);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray name = it.key().toLatin1();
        QCOMPARE(valueOf(stored, 0, name.constData()), it.value());
        QCOMPARE(valueOf(read, 0, name.constData()), it.value());
    }
    // The server's time stamp, to the millisecond.
    QCOMPARE(valueOf(read, 0, "ACT_HORA"), valueOf(stored, 0, "ACT_HORA"));
    // QTime::msec() gives -1 for an invalid time, so this asks that the stamp holds a valid one.
    QVERIFY(valueOf(read, 0, "ACT_HORA").toDateTime().time().msec() >= 0);

    // Bytes, and a date-time with milliseconds, of a read-only provider.
    QByteArray bytes;
    // All 256 byte values, among them NUL and bytes that are not valid text, which a transport by
    // way of JSON must carry unharmed.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Written straight to the database because this provider takes no changes from a client.
    m_fixture->db().exec(QStringLiteral("UPDATE GN_EMPRE SET BMP_REPO = ? WHERE COD_EMPR = 3"),
                         {bytes});
    const DataPacket company = m_ana->fetch(
        QStringLiteral("DtsGnEmpre"), QString(),
        {Param{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, ParamDirection::Input, 3}});
    QCOMPARE(valueOf(company, 0, "BMP_REPO").toByteArray(), bytes);
    // One millisecond before a full second, so that rounding in either direction would show.
    const QDateTime when(QDate(2026, 2, 28), QTime(23, 59, 58, 999));
    // The stored stamp must compare as earlier than a bound limit of tomorrow. The row is found
    // only if the parameter reaches the database in a form that compares properly with the column.
    const DataPacket time = m_ana->fetch(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT ACT_HORA FROM NM_PARPU WHERE ANO_PROC = :y AND ACT_HORA < :t"),
        {Param{QStringLiteral("y"), FieldType::SmallInt, ParamDirection::Input, -32768},
         Param{QStringLiteral("t"), FieldType::DateTime, ParamDirection::Input,
               QDateTime::currentDateTime().addDays(1)}});
    QCOMPARE(time.rows.size(), 1);
    // This write goes past the service, so the date-time is first converted to the form in which
    // the dialect keeps this column.
    m_fixture->db().exec(
        QStringLiteral("UPDATE NM_PARPU SET ACT_HORA = ? WHERE ANO_PROC = -32768"),
        {m_fixture->db().dialect().toDatabase(*appserver::Catalog::table(QStringLiteral("NM_PARPU"))
                                                   ->column(QStringLiteral("ACT_HORA")),
                                              when)});
    // Row 0 is the inserted row: it copied the first row's company, and year -32768 sorts before
    // any other 16-bit year.
    QCOMPARE(valueOf(parameterRows(*m_ana), 0, "ACT_HORA").toDateTime(), when);
}

// Each row gives a change by LUIS and then one by ANA, who still holds the rows from before. The
// expected results show that a conflict depends on the columns the second change touches, not on
// the row having changed at all.
void TestResolver::concurrentChange_data()
{
    QTest::addColumn<int>("firstKind"); // by the other user
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<int>("secondKind"); // by this user, on the rows read before
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<bool>("refused");

    // Stamps set by the client itself. With them both changes touch ACT_HORA and ACT_ESTA, and the
    // second is refused although the data columns differ. Without them the same pair is accepted,
    // even though the server has stamped the row in between.
    const QVariantMap stampNow{{"ACT_HORA", QDateTime::currentDateTime()}, {"ACT_ESTA", "M"}};
    QVariantMap first = stampNow, second = stampNow;
    first.insert("POR_EMPL", 12.0);
    second.insert("VAL_UTIL", 1.0);
    const int update = int(ChangeKind::Update), remove = int(ChangeKind::Delete);

    QTest::newRow("same column") << update << QVariantMap{{"POR_EMPL", 12.0}} << update
                                 << QVariantMap{{"POR_EMPL", 15.0}} << true;
    QTest::newRow("other column, stamps renewed as the rules do")
        << update << first << update << second << true;
    QTest::newRow("other column only") << update << QVariantMap{{"POR_EMPL", 12.0}} << update
                                       << QVariantMap{{"VAL_UTIL", 1.0}} << false;
    QTest::newRow("row deleted meanwhile")
        << remove << QVariantMap() << update << QVariantMap{{"VAL_UTIL", 1.0}} << true;
    QTest::newRow("delete after a change")
        << update << QVariantMap{{"POR_EMPL", 12.0}} << remove << QVariantMap() << true;
}

void TestResolver::concurrentChange()
{
    QFETCH(int, firstKind);
    QFETCH(QVariantMap, first);
    QFETCH(int, secondKind);
    QFETCH(QVariantMap, second);
    QFETCH(bool, refused);

    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    // Both read before either writes; from LUIS's change on, `mine` is out of date.
    const DataPacket mine = parameterRows(*m_ana);
    const DataPacket his = parameterRows(luis);
    // The index is looked up in ANA's rows and also used for LUIS's. That works because both lists
    // are ordered by company and company 1 comes first in each.
    const int row = rowWhere(mine, QStringLiteral("COD_EMPR"), 1);
    // A parameter row that still has details cannot be deleted, so these go first; otherwise
    // LUIS's delete would throw and end the test.
    if (ChangeKind(firstKind) == ChangeKind::Delete)
        m_fixture->db().exec(QStringLiteral("DELETE FROM NM_DPAPU"));
    luis.apply(kParpu, QStringLiteral("NM_PARPU"), true,
               changeOf(ChangeKind(firstKind), his, row, first));
    const QString stored =
        QStringLiteral("SELECT ACT_USUA, POR_EMPL, VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1");
    // Taken after the first change, so the comparison at the end shows that the refused one
    // altered neither the values nor the user stamped on the row.
    const QStringList storedBefore = m_fixture->rows(stored);

    // Needed for the expected code: while details exist, a delete is refused as a constraint,
    // which is reported before the conflict meant here.
    if (ChangeKind(secondKind) == ChangeKind::Delete)
        m_fixture->db().exec(QStringLiteral("DELETE FROM NM_DPAPU"));
    const RemoteError error = refusal([&] {
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind(secondKind), mine, row, second));
    });
    if (!refused) {
        // The text that refusal() returns when nothing was thrown: the change was accepted.
        QCOMPARE(error.message(), QStringLiteral("<guardado>"));
        // Both changes survive: 12 from LUIS and 1 from ANA. Had the update written back all of
        // ANA's old row, POR_EMPL would have lost the 12.
        QCOMPARE(m_fixture->rows(
                     QStringLiteral("SELECT POR_EMPL, VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1")),
                 QStringList{QStringLiteral("12|1")});
        return;
    }
    QCOMPARE(error.code(), ErrorCode::Conflict);
    QCOMPARE(error.message(),
             QStringLiteral("El registro fue modificado o borrado por otro usuario; "
                            "actualice los datos e intente de nuevo"));
    QCOMPARE(m_fixture->rows(stored), storedBefore);
}

// The same key is reached in two ways: by inserting a copy of company 1's row, and by renaming
// company 2's row of the same year to company 1. Both must name the taken key in the message.
void TestResolver::duplicateKey_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("company");
    QTest::addColumn<QString>("message");

    QTest::newRow("insert of an existing key")
        << int(ChangeKind::Insert) << 1
        << QStringLiteral(
               "Ya existe un registro con la misma llave (COD_EMPR = 1, ANO_PROC = 2025).");
    QTest::newRow("new key of an existing row")
        << int(ChangeKind::Update) << 2
        << QStringLiteral(
               "Ya existe un registro con la misma llave (COD_EMPR = 1, ANO_PROC = 2025).");
}

void TestResolver::duplicateKey()
{
    QFETCH(int, kind);
    QFETCH(int, company);
    QFETCH(QString, message);
    const DataPacket rows = parameterRows(*m_ana);
    const int row = rowWhere(rows, QStringLiteral("COD_EMPR"), company);
    const RemoteError error = refusal([&] {
        // For the insert COD_EMPR already is 1 and the copy keeps the taken key; for the update it
        // is what causes the clash. The value 9 marks the change, so that the count below finds it
        // if any part was stored.
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind(kind), rows, row, {{"COD_EMPR", 1}, {"VAL_UTIL", 9.0}}));
    });
    QCOMPARE(error.code(), ErrorCode::Duplicate);
    QCOMPARE(error.message(), message);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE VAL_UTIL = 9")),
             QVariant(0));
}

void TestResolver::detailNeedsItsParameterRow()
{
    const DataPacket rows = associated(*m_ana, 1, 2025);
    // Year 2030 has no parameter row, so neither a new detail nor an existing one moved there has
    // a parent. Both turns can use the same rows because a refusal leaves the table as it was.
    for (const ChangeKind kind : {ChangeKind::Insert, ChangeKind::Update}) {
        const RemoteError error = refusal([&] {
            m_ana->apply(kDpapu, QStringLiteral("NM_DPAPU"), true,
                         changeOf(kind, rows, 0, {{"ANO_PROC", 2030}}));
        });
        QCOMPARE(error.code(), ErrorCode::Constraint);
        QCOMPARE(error.message(),
                 QStringLiteral("No existe el registro de parámetros (COD_EMPR = 1, "
                                "ANO_PROC = 2030) al que pertenece la empresa "
                                "asociada; guarde primero los parámetros."));
        // One row, still of 2025: the insert added nothing and the update moved nothing.
        QCOMPARE(m_fixture->rows(QStringLiteral("SELECT ANO_PROC FROM NM_DPAPU")),
                 QStringList{QStringLiteral("2025")});
    }
}

// Also when the row was changed meanwhile: its details are named first.
void TestResolver::parameterRowWithDetailsIsNotDeleted()
{
    const DataPacket rows = parameterRows(*m_ana);
    const int row = rowWhere(rows, QStringLiteral("COD_EMPR"), 1);
    // The second turn first changes the row behind the client's back, which makes `rows` stale.
    // The answer must still be the constraint and not a conflict.
    for (const bool changedMeanwhile : {false, true}) {
        if (changedMeanwhile) {
            m_fixture->db().exec(
                QStringLiteral("UPDATE NM_PARPU SET POR_EMPL = 13 WHERE COD_EMPR = 1"));
        }
        const RemoteError error = refusal([&] {
            m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                         changeOf(ChangeKind::Delete, rows, row));
        });
        QCOMPARE(error.code(), ErrorCode::Constraint);
        QCOMPARE(error.message(),
                 QStringLiteral("El registro de parámetros (COD_EMPR = 1, ANO_PROC = 2025) "
                                "tiene empresas asociadas; bórrelas antes de borrar o cambiar "
                                "la llave del registro."));
        // Both parameter rows are still there after each refusal.
        QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU")), QVariant(2));
    }
}

// A refused write keeps no transaction or lock open: another connection
// writes the row at once, and the next change of the client is stored.
void TestResolver::aRefusedWriteHoldsNothing()
{
    const DataPacket stale = parameterRows(*m_ana);
    const int row = rowWhere(stale, QStringLiteral("COD_EMPR"), 1);
    m_fixture->db().exec(QStringLiteral("UPDATE NM_PARPU SET POR_EMPL = 13 WHERE COD_EMPR = 1"));
    // The client's original still has the POR_EMPL from before the 13 written above, and the
    // change touches that same column, so it is a conflict.
    const RemoteError changed = refusal([&] {
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, stale, row, {{"POR_EMPL", 15.0}}));
    });
    QCOMPARE(changed.code(), ErrorCode::Conflict);
    // A second kind of refusal, by the detail rows, follows at once on the same client, so both
    // ways out of a write are covered before the locks are tried.
    const RemoteError details = refusal([&] {
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Delete, stale, row));
    });
    QCOMPARE(details.code(), ErrorCode::Constraint);
    // Goes through the fixture's own connection; a transaction left open by either refusal would
    // stand in its way.
    m_fixture->db().exec(QStringLiteral("UPDATE NM_PARPU SET VAL_UTIL = 7 WHERE COD_EMPR = 1"));
    const DataPacket fresh = parameterRows(*m_ana);
    // Uses a fresh read, since the 7 just stored makes the older rows stale. The index stays valid
    // because the keys and their order did not change.
    m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                 changeOf(ChangeKind::Update, fresh, row, {{"VAL_UTIL", 8.0}}));
    // The 13 is the direct write from the start, and the 8 has replaced the 7. The refused 15 is
    // nowhere.
    QCOMPARE(m_fixture->rows(
                 QStringLiteral("SELECT POR_EMPL, VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1")),
             QStringList{QStringLiteral("13|8")});
}

// `company` picks the row that is sent and `refused` is the company the message must name. In the
// move they differ: ANA may change company 2's row, yet the target company 3 is checked as well.
void TestResolver::forbiddenCompany_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("company"); // of the row read
    QTest::addColumn<QVariantMap>("set");
    QTest::addColumn<int>("refused");

    QTest::newRow("insert for another company")
        << "ANA" << int(ChangeKind::Insert) << 1 << QVariantMap{{"COD_EMPR", 3}} << 3;
    QTest::newRow("move a row to another company")
        << "ANA" << int(ChangeKind::Update) << 2 << QVariantMap{{"COD_EMPR", 3}} << 3;
    QTest::newRow("delete in a company not granted")
        << "LUIS" << int(ChangeKind::Delete) << 2 << QVariantMap() << 2;
}

void TestResolver::forbiddenCompany()
{
    QFETCH(QString, user);
    QFETCH(int, kind);
    QFETCH(int, company);
    QFETCH(QVariantMap, set);
    QFETCH(int, refused);
    Client client = m_fixture->login(user);
    // The rows as an account of both companies reads them: an account sees
    // only its companies' rows, but a change may still name another's.
    Client reader = m_fixture->login(QStringLiteral("ANA"));
    const DataPacket rows = parameterRows(reader);
    const RemoteError error = refusal([&] {
        client.apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind(kind), rows,
                              rowWhere(rows, QStringLiteral("COD_EMPR"), company), set));
    });
    QCOMPARE(error.code(), ErrorCode::Forbidden);
    QCOMPARE(
        error.message(),
        QStringLiteral("No tiene permiso para modificar datos de la empresa %1.").arg(refused));
    // The keys are as before: no company 3 appeared by insert or move, and company 2's row was not
    // deleted.
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT COD_EMPR FROM NM_PARPU ORDER BY COD_EMPR")),
             (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// `message` is only a fragment to look for. An empty `set` means that the test sends a plain
// change of VAL_UTIL, so that the fault lies in the provider, the table or the extra field.
void TestResolver::refusedChanges_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("mainTable");
    QTest::addColumn<QString>("extraField");
    QTest::addColumn<QVariantMap>("set");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("calculated field sent")
        << kParpu << "NM_PARPU"
        << "DtfNmbCodConc" << QVariantMap() << int(ErrorCode::Invalid)
        << "El campo «DtfNmbCodConc» no es una columna de NM_PARPU";
    QTest::newRow("read-only provider")
        << "DtsPNmConse"
        << ""
        << "" << QVariantMap() << int(ErrorCode::Refused) << "es de solo lectura";
    QTest::newRow("other main table")
        << kParpu << "NM_DPAPU"
        << "" << QVariantMap() << int(ErrorCode::Invalid) << "guarda sus cambios en NM_PARPU";
    QTest::newRow("text too long")
        << kParpu << "NM_PARPU"
        << "" << QVariantMap{{"TIP_LIQU", "EG"}} << int(ErrorCode::Invalid) << "como máximo 1";
    // The upper limit of a 16-bit integer is 32767, so 70000 does not fit the column although the
    // client's wider declaration can carry it.
    QTest::newRow("small integer out of range")
        << kParpu << "NM_PARPU"
        << "" << QVariantMap{{"COD_CONC", 70000}} << int(ErrorCode::Invalid)
        << "fuera del rango de un entero de 16 bits";
    QTest::newRow("key left empty") << kParpu << "NM_PARPU"
                                    << "" << QVariantMap{{"ANO_PROC", QVariant()}}
                                    << int(ErrorCode::Invalid) << "forma parte de la llave";
}

void TestResolver::refusedChanges()
{
    QFETCH(QString, provider);
    QFETCH(QString, mainTable);
    QFETCH(QString, extraField);
    QFETCH(QVariantMap, set);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The rows come from NM_PARPU for every data row, also where the change then goes to another
    // provider or table.
    DataPacket rows = parameterRows(*m_ana);
    for (FieldDef &field : rows.fields) {
        if (field.name.compare(QLatin1String("COD_CONC"), Qt::CaseInsensitive) == 0)
            field.type = FieldType::Integer; // as a client declaring it wider would send it
    }
    if (!extraField.isEmpty()) {
        // The field and a value in each row are added together, since fields and values are
        // matched by position and must stay equal in number.
        rows.fields.append(FieldDef{extraField, FieldType::String, 40, false});
        for (QVariantList &row : rows.rows)
            row.append(QStringLiteral("Sueldo"));
    }
    const RemoteError error = refusal([&] {
        // The third argument stays true as in an ordinary save, and the change is an update of row
        // 0 with either the row's own values or the marker 9, which the count at the end looks
        // for.
        m_ana->apply(provider, mainTable, true,
                     changeOf(ChangeKind::Update, rows, 0,
                              set.isEmpty() ? QVariantMap{{"VAL_UTIL", 9.0}} : set));
    });
    QCOMPARE(int(error.code()), code);
    QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE VAL_UTIL = 9")),
             QVariant(0));
}

// Runs the tests on a QCoreApplication, without a display. The generated .moc has to be included
// after the class, because a class with Q_OBJECT is declared here in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestResolver)
#include "tst_resolver.moc"
