// The change history: the entries each kind of change writes (and a refused
// one does not), the chain that finds an entry altered or removed, who may
// read it, and the operator's commands.

#include "fixture.h"

#include "appserver/db/databaseurl.h"
#include "appserver/db/history.h"
#include "appserver/service/resolver.h"
#include "platform/remote/remoteerror.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <libpq-fe.h>

using namespace platform::remote;
using appserver::History;

namespace {

const QString kParpu = QStringLiteral("DtsPNmParpu");
// rowsOf compares with this name to choose how to read, so a case for any other provider has to
// bring its own statement.
const QString kDpapu = QStringLiteral("DtsPNmDpapu");
const QString kHistorial = QStringLiteral("DtsPHistorial");

// The field type is given beside the value, so a plain int such as 2025 can be sent as a SmallInt
// and a text as a String without converting the QVariant first.
Param param(const char *name, FieldType type, const QVariant &value)
{
    return Param{QString::fromLatin1(name), type, ParamDirection::Input, value};
}

// The command text stays empty: the two parameters alone choose the company and year to read.
DataPacket associated(Client &client, int company, int year)
{
    return client.fetch(kDpapu, QString(),
                        {param("P_COD_EMPR", FieldType::SmallInt, company),
                         param("P_ANO_PROC", FieldType::SmallInt, year)});
}

// For kDpapu the read text is ignored and company 1, year 2025 is used, which is why those cases
// leave it empty.
DataPacket rowsOf(Client &client, const QString &provider, const QString &read)
{
    return provider == kDpapu ? associated(client, 1, 2025) : client.fetch(provider, read);
}

// Turns the first row of a packet into a change, so the packet must hold at least one row. An
// insert carries only the new row, a delete only the old one and an update both. The fields are
// the packet's own, which keeps the positions in both rows in step with them.
RowChange changeOf(ChangeKind kind, const DataPacket &packet, const QVariantMap &set = {})
{
    RowChange change;
    change.kind = kind;
    change.fields = packet.fields;
    if (kind != ChangeKind::Insert)
        change.original = packet.rows[0];
    if (kind != ChangeKind::Delete) {
        change.current = packet.rows[0];
        // Each key must name a field of the packet, since the index found is used unchecked. The
        // row read is the template: {POR_EMPL, 12} on an update leaves every other column equal to
        // the original, and {ANO_PROC, 2026} on an insert keeps company 1 and makes a new key.
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            change.current[fieldIndex(packet, it.key())] = it.value();
    }
    return change;
}

// A null becomes "-", which is how the missing side of an insert or a delete reads in the expected
// lists. A key that is absent altogether is undefined, not null, and gives an empty text, so the
// two stay apart.
QString valueText(const QJsonValue &value)
{
    if (value.isNull())
        return QStringLiteral("-");
    // QString::number keeps six significant digits by default; 2000.25 just fits, and a longer
    // test value would come out rounded.
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

// Every entry, oldest first: kind, table, company, row key, account, then
// each changed column as NAME:old/new.
QStringList entries(ServerFixture &fixture)
{
    QStringList list;
    for (const QString &row :
         fixture.rows(QStringLiteral("SELECT entry FROM app_history ORDER BY seq"))) {
        // Text that does not parse gives an empty object, so a broken entry shows up in the
        // comparison as blanks and company 0 instead of being passed over.
        const QJsonObject o = QJsonDocument::fromJson(row.toUtf8()).object();
        QStringList parts{o.value(QLatin1String("kind")).toString(),
                          o.value(QLatin1String("table")).toString(),
                          QString::number(o.value(QLatin1String("company")).toInt()),
                          o.value(QLatin1String("owner")).toString(),
                          o.value(QLatin1String("account")).toString()};
        // The columns are joined in the order in which they are stored, so the expected lists fix
        // that order as well as the values.
        for (const QJsonValue &c : o.value(QLatin1String("columns")).toArray()) {
            const QJsonObject column = c.toObject();
            parts.append(column.value(QLatin1String("name")).toString() + QLatin1Char(':') +
                         valueText(column.value(QLatin1String("old"))) + QLatin1Char('/') +
                         valueText(column.value(QLatin1String("new"))));
        }
        list.append(parts.join(QLatin1Char(' ')));
    }
    return list;
}

// Runs the server's executable as an operator would, giving it up to 60 seconds, and leaves the
// exit code in *status. Standard error is appended after standard output, not interleaved with it,
// so callers look for fragments and not for the whole text.
QString run(const QStringList &arguments, int *status)
{
    QProcess process;
    process.start(QStringLiteral(VANDRA_APPSERVER_EXE), arguments);
    process.waitForFinished(60000);
    *status = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

// Each test works on its own fixture through ANA's client, and then looks behind the client at the
// stored entries, the chain or the command's output.
class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Under this name Qt Test takes the rows as global data and repeats every test function for
    // each of them. A test that suits only some backends asks m_fixture->backend() and skips
    // itself on the others.
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void eachChangeWritesItsEntry_data();
    void eachChangeWritesItsEntry();
    void anEntryCarriesTheRowsStampAndTheChangeId();
    void theChainFindsAnEntryAlteredOrRemoved_data();
    void theChainFindsAnEntryAlteredOrRemoved();
    void readsKeepToTheAccountsCompanies();
    void clientsCannotWriteIt_data();
    void clientsCannotWriteIt();
    void aWriteOutsideTheServerIsRefused();
    void theReaderRoleOnlyReadsIt();
    void theOperatorVerifiesAndExportsIt();

private:
    // The client is declared after the fixture it is signed on to, so that it is also destroyed
    // before it.
    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<Client> m_ana;
};

void TestHistory::init()
{
    // The fixture has to exist before the login, which runs against its server.
    VANDRA_BACKEND_FIXTURE(m_fixture);
    m_ana = std::make_unique<Client>(m_fixture->login(QStringLiteral("ANA")));
}

void TestHistory::cleanup()
{
    // The client goes first, while the server it is signed on to still exists.
    m_ana.reset();
    m_fixture.reset();
}

// An empty expected list marks a change that must be refused; the test derives the refusal from
// it, so no column says so separately.
void TestHistory::eachChangeWritesItsEntry_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("read");   // the row changed (the first one read)
    QTest::addColumn<QString>("behind"); // another user's change before it
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantMap>("set");
    QTest::addColumn<QStringList>("expected");

    const QString one = QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1");
    // The kind is kept as an int in the table of cases and cast back to ChangeKind where the
    // change is built.
    const int insert = int(ChangeKind::Insert), update = int(ChangeKind::Update),
              remove = int(ChangeKind::Delete);
    // The row read is that of 2025, and the new year makes the key 1|2026. Only three columns are
    // selected, so the entry lists only three.
    QTest::newRow("insert")
        << kParpu
        << QStringLiteral("SELECT COD_EMPR, ANO_PROC, POR_EMPL FROM NM_PARPU WHERE COD_EMPR = 1")
        << QString() << insert << QVariantMap{{"ANO_PROC", 2026}, {"POR_EMPL", 7.5}}
        << QStringList{"insert NM_PARPU 1 1|2026 ANA COD_EMPR:-/1 ANO_PROC:-/2026 "
                       "POR_EMPL:-/7.5"};
    // The packet holds the whole row, but the entry names only the column whose value differs: 10
    // before, 12 after.
    QTest::newRow("update of one field")
        << kParpu << one << QString() << update << QVariantMap{{"POR_EMPL", 12}}
        << QStringList{"update NM_PARPU 1 1|2025 ANA POR_EMPL:10/12"};
    // The map iterates by key and so sets TIP_LIQU before VAL_UTIL, yet the entry has VAL_UTIL
    // first: its order does not follow the order in which the values were set.
    QTest::newRow("update of several fields")
        << kParpu << one << QString() << update
        << QVariantMap{{"POR_EMPL", 12}, {"VAL_UTIL", 2000.25}, {"TIP_LIQU", "E"}}
        << QStringList{"update NM_PARPU 1 1|2025 ANA POR_EMPL:10/12 VAL_UTIL:1000.5/2000.25 "
                       "TIP_LIQU:G/E"};
    QTest::newRow("delete")
        << kParpu
        << QStringLiteral("SELECT COD_EMPR, ANO_PROC, VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 2")
        << QString() << remove << QVariantMap()
        << QStringList{"delete NM_PARPU 2 2|2025 ANA COD_EMPR:2/- ANO_PROC:2025/- "
                       "VAL_UTIL:500/-"};
    // The key written for this table is 1|2025, company and year; the associated company appears
    // only among the columns.
    QTest::newRow("associated company added")
        << kDpapu << QString() << QString() << insert << QVariantMap{{"EMP_ASOC", 3}}
        << QStringList{"insert NM_DPAPU 1 1|2025 ANA COD_EMPR:-/1 EMP_ASOC:-/3 "
                       "ANO_PROC:-/2025"};
    QTest::newRow("associated company removed")
        << kDpapu << QString() << QString() << remove << QVariantMap()
        << QStringList{"delete NM_DPAPU 1 1|2025 ANA COD_EMPR:1/- EMP_ASOC:2/- "
                       "ANO_PROC:2025/-"};
    // The row is read with 10 and becomes 11 behind the client's back, so the original it sends no
    // longer matches what is stored.
    QTest::newRow("refused: changed by another user meanwhile")
        << kParpu << one << QStringLiteral("UPDATE NM_PARPU SET POR_EMPL = 11 WHERE COD_EMPR = 1")
        << update << QVariantMap{{"POR_EMPL", 12}} << QStringList();
    // Company and year stay as read, so the insert repeats the key 1|2025.
    QTest::newRow("refused: a key that exists")
        << kParpu << one << QString() << insert << QVariantMap{{"POR_EMPL", 1}} << QStringList();
    // Both key fields change, so that the refusal cannot come from the existing key as in the case
    // above.
    QTest::newRow("refused: a company not granted")
        << kParpu << one << QString() << insert << QVariantMap{{"COD_EMPR", 3}, {"ANO_PROC", 2026}}
        << QStringList();
    // The same associated company is accepted above for 2025; only the year, 2030, makes this one
    // fail.
    QTest::newRow("refused: an associated company without its parameter row")
        << kDpapu << QString() << QString() << insert
        << QVariantMap{{"EMP_ASOC", 3}, {"ANO_PROC", 2030}} << QStringList();
    QTest::newRow("refused: deleted by another user meanwhile")
        << kDpapu << QString() << QStringLiteral("DELETE FROM NM_DPAPU") << remove << QVariantMap()
        << QStringList();
}

void TestHistory::eachChangeWritesItsEntry()
{
    QFETCH(QString, provider);
    QFETCH(QString, read);
    QFETCH(QString, behind);
    QFETCH(int, kind);
    QFETCH(QVariantMap, set);
    QFETCH(QStringList, expected);

    const DataPacket rows = rowsOf(*m_ana, provider, read);
    // changeOf takes the first row without looking, so an empty read has to end the test here.
    QVERIFY(!rows.rows.isEmpty());
    // This must come after the read, to leave the client holding an outdated row. It goes straight
    // to the database and writes no entry itself: the cases that use it expect an empty history.
    if (!behind.isEmpty())
        m_fixture->db().exec(behind);
    const QString table =
        provider == kDpapu ? QStringLiteral("NM_DPAPU") : QStringLiteral("NM_PARPU");
    // The refusal is noted instead of ending the test, because what matters next is that it left
    // nothing in the history.
    bool refused = false;
    try {
        m_ana->apply(provider, table, true, changeOf(ChangeKind(kind), rows, set));
    } catch (const RemoteError &) {
        refused = true;
    }
    QCOMPARE(refused, expected.isEmpty());
    QCOMPARE(entries(*m_fixture), expected);
    // The chain must also verify when nothing was written, with zero entries, and the count shows
    // that the verification saw as many entries as the test read.
    const History::Verification check = History::verify(m_fixture->db());
    QCOMPARE(check.faults, QStringList());
    QCOMPARE(check.entries, qint64(expected.size()));
}

void TestHistory::anEntryCarriesTheRowsStampAndTheChangeId()
{
    // The resolver is called directly, with a session built by hand, so a run over HTTP would test
    // nothing more.
    if (m_fixture->backend().http)
        QSKIP("the resolver in process");
    appserver::Session session;
    // The row is read by ANA but changed in a session of LUIS, which shows that the entry's
    // account comes from the session.
    session.account.code = QStringLiteral("LUIS");
    session.companies = {CompanyRef{1, QStringLiteral("Empresa Uno")}};
    protocol::ApplyRequest request;
    request.provider = kParpu;
    request.auditFields = true;
    request.change =
        changeOf(ChangeKind::Update,
                 m_ana->fetch(kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1")),
                 {{"TOT_EMPL", 11}});
    // The change identifier is passed beside the request and must reappear unchanged in change_id.
    appserver::Resolver(m_fixture->db())
        .apply(session, request, QStringLiteral("6f1c2a9e-0d4b-4c1e-9a57-3b2d8e7f6a10"));
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT h.account, h.change_id, h.kind FROM "
                                            "app_history h")),
             QStringList{"LUIS|6f1c2a9e-0d4b-4c1e-9a57-3b2d8e7f6a10|update"});
    // The stamp and the row's own ACT_HORA must be the same text; taking the time twice, once for
    // each, could make them differ.
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT h.stamp FROM app_history h")),
             m_fixture->rows(QStringLiteral("SELECT ACT_HORA FROM NM_PARPU WHERE COD_EMPR = 1")));
}

// The cases act on a chain of three entries, which record POR_EMPL going from 10 to 11, 12 and 13.
// Each expects exactly one fault, with its full message.
void TestHistory::theChainFindsAnEntryAlteredOrRemoved_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("fault");
    // Entry 2 holds the change from 11 to 12, so the replacement finds its text there. The columns
    // beside the entry are left alone, and the fault is about the hash.
    QTest::newRow("a value altered")
        << "UPDATE app_history SET entry = replace(entry, '\"new\":12', '\"new\":13') WHERE seq = 2"
        << "La entrada 2 fue alterada: su huella no corresponde a su contenido ni a la entrada "
           "anterior.";
    // Here the entry's text and hash still agree, and only the column copied out beside them
    // differs, which is a fault of its own.
    QTest::newRow("its account altered")
        << "UPDATE app_history SET account = 'LUIS' WHERE seq = 2"
        << "La entrada 2 fue alterada: sus columnas no dicen lo que dice su contenido.";
    QTest::newRow("an entry removed") << "DELETE FROM app_history WHERE seq = 2"
                                      << "Falta la entrada 2.";
    // Entries 1 and 2 still link correctly, so this loss cannot be seen from the remaining entries
    // alone.
    QTest::newRow("the last entry removed") << "DELETE FROM app_history WHERE seq = 3"
                                            << "Falta la entrada 3, la última.";
    // A copy of entry 3 under number 4, hash included: the number goes past the end of the chain.
    QTest::newRow("an entry made up after the last")
        << "INSERT INTO app_history SELECT 4, table_name, cod_empr, row_key, kind, account, "
           "stamp, change_id, entry, hash FROM app_history WHERE seq = 3"
        << "Hay entradas después de la última de la cadena, desde la 4.";
}

void TestHistory::theChainFindsAnEntryAlteredOrRemoved()
{
    QFETCH(QString, tamper);
    QFETCH(QString, fault);
    DataPacket rows = m_ana->fetch(kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE "
                                                          "COD_EMPR = 1"));
    // The packet returned by each apply is the starting point of the next change. Reusing the
    // first one would send an outdated original from the second change on and be refused.
    for (int value : {11, 12, 13})
        rows = m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                            changeOf(ChangeKind::Update, rows, {{"POR_EMPL", value}}));
    // The chain must be whole before the tampering, or the fault found afterwards would prove
    // nothing.
    QCOMPARE(History::verify(m_fixture->db()).faults, QStringList());
    m_fixture->db().exec(tamper);
    QCOMPARE(History::verify(m_fixture->db()).faults, QStringList{fault});
}

void TestHistory::readsKeepToTheAccountsCompanies()
{
    // One change in each company, so the history holds two entries that differ in who may see
    // them.
    for (int company : {1, 2}) {
        const DataPacket rows = m_ana->fetch(
            kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = %1").arg(company));
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, rows, {{"TOT_CARG", 20}}));
    }
    // Counts the entries of one record by way of the provider; the key has the form the entries
    // use, such as 1|2025.
    const auto history = [](Client &client, int company) {
        return client
            .fetch(kHistorial, QString(),
                   {param("P_COD_EMPR", FieldType::SmallInt, company),
                    param("P_LLAVE", FieldType::String, QStringLiteral("%1|2025").arg(company))})
            .rows.size();
    };
    Client luis = m_fixture->login(QStringLiteral("LUIS")); // company 1 only
    QCOMPARE(history(*m_ana, 1), 1);
    QCOMPARE(history(*m_ana, 2), 1);
    QCOMPARE(history(luis, 1), 1);
    // Asking for a company that is not granted is no error: the answer is simply empty.
    QCOMPARE(history(luis, 2), 0);
    // The statement names no company, and both accounts send the same text; ANA gets two rows and
    // LUIS one, so the narrowing happens in the server.
    const QString all = QStringLiteral("SELECT cod_empr FROM app_history ORDER BY cod_empr");
    QCOMPARE(m_ana->fetch(QStringLiteral("DtsPTemporal"), all).rows.size(), 2);
    const DataPacket seen = luis.fetch(QStringLiteral("DtsPTemporal"), all);
    QCOMPARE(seen.rows.size(), 1);
    QCOMPARE(seen.rows[0][0].toInt(), 1);
}

void TestHistory::clientsCannotWriteIt_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("delete") << "DELETE FROM app_history";
    QTest::newRow("update") << "UPDATE app_history SET kind = 'insert'";
    QTest::newRow("insert") << "INSERT INTO app_history_head VALUES (2, 0, '')";
    // The statement begins like a read and returns rows, but the DELETE inside it would empty the
    // table.
    QTest::newRow("inside a WITH")
        << "WITH x AS (DELETE FROM app_history RETURNING seq) SELECT * FROM x";
    // A plain read, refused all the same: unlike the entries, the head is not shown to clients.
    QTest::newRow("read its head") << "SELECT * FROM app_history_head";
    // Without a statement the test takes its other branch and sends the deletion as an ordinary
    // change through the history's provider.
    QTest::newRow("through a provider") << "";
}

void TestHistory::clientsCannotWriteIt()
{
    QFETCH(QString, statement);
    // Puts one entry in place, so that a DELETE or UPDATE that did run would have something to act
    // on.
    m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                 changeOf(ChangeKind::Update,
                          m_ana->fetch(kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE "
                                                              "COD_EMPR = 1")),
                          {{"TOT_CARG", 21}}));
    try {
        if (statement.isEmpty()) {
            const DataPacket rows =
                m_ana->fetch(kHistorial, QString(),
                             {param("P_COD_EMPR", FieldType::SmallInt, 1),
                              param("P_LLAVE", FieldType::String, QStringLiteral("1|2025"))});
            m_ana->apply(kHistorial, QString(), true, changeOf(ChangeKind::Delete, rows));
        } else {
            m_ana->fetch(QStringLiteral("DtsPTemporal"), statement);
        }
        QFAIL("the client's statement ran");
    } catch (const RemoteError &e) {
        // SQLite knows no write inside a WITH: a statement it cannot read.
        QVERIFY2(e.code() == ErrorCode::Refused || e.code() == ErrorCode::Invalid,
                 qPrintable(e.message()));
    }
    // The count shows that nothing was added or removed. An UPDATE would leave it at 1, so the
    // chain is verified as well.
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM app_history")).toInt(), 1);
    QCOMPARE(History::verify(m_fixture->db()).faults, QStringList());
}

// Another program writing the SQLite file (a sqlite3 shell) cannot change
// the rows the history keeps without the server's functions.
void TestHistory::aWriteOutsideTheServerIsRefused()
{
    if (m_fixture->backend().postgres)
        QSKIP("an SQLite file");
    // Both results are declared outside the block because the query and the connection must be
    // gone before the connection's name is removed below.
    bool stored = true;
    QString why;
    {
        // A second connection under its own name, opened by plain Qt: it lacks the functions that
        // the server registers on its own.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(m_fixture->databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        stored = query.exec(QStringLiteral("UPDATE NM_PARPU SET POR_EMPL = 99"));
        why = query.lastError().databaseText();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    QVERIFY(!stored);
    // The message has to name the function, which tells this refusal from a locked file or a
    // mistyped statement.
    QVERIFY2(why.contains(QLatin1String("vandra_history_pending")), qPrintable(why));
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE POR_EMPL = 99"))
                 .toInt(),
             0);
}

// On PostgreSQL, what client statements run as may read the history (its
// companies' rows) and change nothing of it, whatever the statement.
void TestHistory::theReaderRoleOnlyReadsIt()
{
    if (!m_fixture->backend().postgres || m_fixture->backend().http)
        QSKIP("the PostgreSQL roles, once");
    // The connection goes straight to PostgreSQL as the reader role, with none of the server's own
    // checks of statements in between.
    const appserver::DatabaseUrl reader = appserver::DatabaseUrl::parse(m_fixture->databaseUrl())
                                              .asUser(m_fixture->db().readerRole());
    PGconn *conn = PQconnectdb(reader.connectInfo().constData());
    QCOMPARE(PQstatus(conn), CONNECTION_OK);
    // Past the read-only default a statement may lift: the grants alone.
    PQclear(PQexec(conn, "SET default_transaction_read_only = off"));
    // Outside an explicit transaction each statement stands alone, so the failure of one does not
    // make the next fail for that reason.
    for (const char *sql :
         {"DELETE FROM app_history", "UPDATE app_history SET account = 'X'",
          "INSERT INTO app_history SELECT * FROM app_history",
          "UPDATE app_history_head SET seq = 0", "SELECT * FROM app_history_head"}) {
        PGresult *r = PQexec(conn, sql);
        // The state is copied before PQclear frees the result it points into. A statement that
        // succeeded has no state, and the empty text then fails the check.
        const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        PQclear(r);
        QVERIFY2(state == "42501", sql); // insufficient privilege
    }
    PQfinish(conn);
}

void TestHistory::theOperatorVerifiesAndExportsIt()
{
    if (m_fixture->backend().http)
        QSKIP("the commands once per database");
    for (int company : {1, 2}) {
        const DataPacket rows = m_ana->fetch(
            kParpu, QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = %1").arg(company));
        m_ana->apply(kParpu, QStringLiteral("NM_PARPU"), true,
                     changeOf(ChangeKind::Update, rows, {{"VAL_UTIL", -12.5}, {"TOT_EMPL", 9}}));
    }
    const QString db = m_fixture->databaseUrl();
    // The exit codes expected below are 0 for success, 1 for a damaged history or an export that
    // would overwrite, and 2 for a malformed argument.
    int status = -1;
    QString output = run(
        {QStringLiteral("history"), QStringLiteral("verify"), QStringLiteral("--db"), db}, &status);
    QCOMPARE(status, 0);
    QVERIFY2(output.contains(QStringLiteral("Historial íntegro: 2 entradas")), qPrintable(output));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("historial.csv"));
    // The same day is given as both ends of the range, so the range must include its ends for the
    // entries just written to appear.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    output = run({QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--from"),
                  today, QStringLiteral("--to"), today, QStringLiteral("--company"),
                  QStringLiteral("2"), file, QStringLiteral("--db"), db},
                 &status);
    QCOMPARE(status, 0);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and one line for each changed column: the entry of company 2 changed two, and
    // that of company 1 is left out by --company.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QLatin1String("entrada,fecha,usuario,empresa,tabla,registro")));
    QVERIFY2(lines[1].contains(QLatin1String(",ANA,2,NM_PARPU,2|2025,")), qPrintable(lines[1]));
    // The fragment demands the negative number between bare commas, with no quote or prefix added
    // to it.
    QVERIFY2(lines[1].contains(QStringLiteral(",modificación,VAL_UTIL,500,-12.5,")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral(",modificación,TOT_EMPL,4,9,")),
             qPrintable(lines[2]));

    // An existing file is never overwritten; a bad date is refused.
    output = run({QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--from"),
                  today, QStringLiteral("--to"), today, file, QStringLiteral("--db"), db},
                 &status);
    QCOMPARE(status, 1);
    QVERIFY2(output.contains(QLatin1String("ya existe")), qPrintable(output));
    output = run({QStringLiteral("history"), QStringLiteral("export"), QStringLiteral("--from"),
                  QStringLiteral("31/12/2026"), QStringLiteral("--to"), today,
                  dir.filePath(QStringLiteral("otro.csv")), QStringLiteral("--db"), db},
                 &status);
    // The day comes first in this date, and the file name is a new one, so only the date can be
    // the reason for the refusal.
    QCOMPARE(status, 2);
    QVERIFY2(output.contains(QLatin1String("AAAA-MM-DD")), qPrintable(output));

    // Removing the first entry shows that the command reports damage by its exit code as well as
    // in its text.
    m_fixture->db().exec(QStringLiteral("DELETE FROM app_history WHERE seq = 1"));
    output = run({QStringLiteral("history"), QStringLiteral("verify"), QStringLiteral("--db"), db},
                 &status);
    QCOMPARE(status, 1);
    QVERIFY2(output.contains(QLatin1String("Falta la entrada 1.")), qPrintable(output));
}

// No window is needed, so a QCoreApplication is enough. The .moc file is included because a
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
