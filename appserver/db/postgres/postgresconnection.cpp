#include "appserver/db/postgres/postgresconnection.h"

#include "appserver/db/dialect.h"
#include "appserver/db/postgres/pgstatement.h"
#include "appserver/db/postgres/pgvalue.h"
#include "appserver/db/postgres/pgwait.h"
#include "appserver/db/sqlfailure.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <optional>
#include <vector>

namespace appserver {

namespace {

// A statement's rows, read whole (PostgreSQL sends them at once), behind
// the QSqlQuery callers read them through.
class Rows final : public QSqlResult
{
public:
    Rows(const QSqlDriver *driver, QSqlRecord record, QList<QVariantList> rows, int affected,
         bool select)
        : QSqlResult(driver), m_record(std::move(record)), m_rows(std::move(rows)),
          m_affected(affected)
    {
        setSelect(select);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override { return m_rows.at(at()).value(i); }
    bool isNull(int i) override { return m_rows.at(at()).value(i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || i >= m_rows.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(m_rows.size()) - 1); }
    int size() override { return isSelect() ? int(m_rows.size()) : -1; }
    int numRowsAffected() override { return m_affected; }
    QSqlRecord record() const override { return m_record; }

private:
    QSqlRecord m_record;
    QList<QVariantList> m_rows;
    int m_affected;
};

QString text(const char *s)
{
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

bool succeeded(const PGresult *r)
{
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The text PostgreSQL reads for a bound value, whose type the statement
// decides, as for a quoted literal; bytes go as they are. Nothing for null.
std::optional<QByteArray> boundText(const QVariant &value, bool *binary)
{
    *binary = false;
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        *binary = true;
        return value.toByteArray();
    case QMetaType::Bool:
        return QByteArray(value.toBool() ? "true" : "false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return Dialect::dateTimeText(value.toDateTime()).toUtf8();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    default:
        break;
    }
    return value.toString().toUtf8();
}

// The outcome of the next statement of a pipeline, its rows in one result.
// libpq keeps single-row mode on after a read that used it (the reader's of
// a provider's own statement, on this connection) until a statement is sent
// outside a pipeline, so the first statement of a pipeline after such a read
// may come one row at a time, ending with an empty result.
PgResult pgWholeOutcome(PGconn *conn, std::chrono::milliseconds limit)
{
    PgResult whole;
    bool gathering = false;
    while (PGresult *r = pgGetResult(conn, limit)) {
        PgResult part(r);
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            if (!gathering) {
                // A copy is a plain result (PGRES_TUPLES_OK) that can grow.
                whole.reset(PQcopyResult(r, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES));
                gathering = whole != nullptr;
                continue;
            }
            const int row = PQntuples(whole.get());
            for (int c = 0; c < PQnfields(r); ++c) {
                const bool null = PQgetisnull(r, 0, c);
                PQsetvalue(whole.get(), row, c, null ? nullptr : PQgetvalue(r, 0, c),
                           null ? -1 : PQgetlength(r, 0, c));
            }
            continue;
        }
        // The empty result that ends the rows; anything else (an error
        // after some rows) stands.
        if (gathering && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 0)
            continue;
        gathering = false;
        whole = std::move(part);
    }
    return whole;
}

// Leaves pipeline mode after a flight that could not be sent whole.
void leavePipeline(PGconn *conn, std::chrono::milliseconds limit)
{
    PQpipelineSync(conn);
    while (PQpipelineStatus(conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(conn)) {
        PGresult *r = pgGetResult(conn, limit);
        if (r)
            PQclear(r);
        else if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
}

} // namespace

// One statement of a flight: prepared in it when new, then run.
struct PostgresConnection::Part
{
    QString sql;
    QByteArray name;
    bool fresh = false;
    std::vector<std::optional<QByteArray>> texts;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

PostgresConnection::PostgresConnection(pg_conn *conn, const QSqlDriver *driver,
                                       std::chrono::milliseconds waitLimit)
    : m_conn(conn), m_driver(driver), m_limit(waitLimit)
{
    pgNonBlocking(m_conn);
}

PostgresConnection::~PostgresConnection() = default;

void PostgresConnection::fail(const QString &what, const PGresult *r) const
{
    QString message = text(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = text(PQerrorMessage(m_conn));
    const bool lost = PQstatus(m_conn) != CONNECTION_OK;
    throw SqlFailure(what, QSqlError(QStringLiteral("Unable to execute statement"), message,
                                     lost ? QSqlError::ConnectionError : QSqlError::StatementError,
                                     text(PQresultErrorField(r, PG_DIAG_SQLSTATE))));
}

PostgresConnection::Part PostgresConnection::part(const QString &sql,
                                                  const QVariantList &binds) const
{
    Part p;
    p.sql = sql;
    p.name = m_names.value(sql);
    p.fresh = p.name.isEmpty();
    if (p.fresh)
        p.name = "vandra_" + QByteArray::number(++m_serial);
    p.texts.reserve(size_t(binds.size()));
    for (const QVariant &value : binds) {
        bool binary = false;
        p.texts.push_back(boundText(value, &binary));
        p.values.push_back(p.texts.back() ? p.texts.back()->constData() : nullptr);
        p.lengths.push_back(p.texts.back() ? int(p.texts.back()->size()) : 0);
        p.formats.push_back(binary ? 1 : 0);
    }
    return p;
}

bool PostgresConnection::send(const Part &p)
{
    const int count = int(p.values.size());
    if (p.fresh) {
        const QByteArray numbered = numberedPlaceholders(p.sql).toUtf8();
        if (!PQsendPrepare(m_conn, p.name.constData(), numbered.constData(), count, nullptr))
            return false;
    }
    countPgStatements();
    return PQsendQueryPrepared(m_conn, p.name.constData(), count, p.values.data(), p.lengths.data(),
                               p.formats.data(), 0) != 0;
}

PgResult PostgresConnection::receive(const Part &p, bool *prepared)
{
    PgResult failure;
    if (p.fresh) {
        PgResult made = pgNextOutcome(m_conn, m_limit);
        if (PQresultStatus(made.get()) == PGRES_COMMAND_OK) {
            m_names.insert(p.sql, p.name);
            if (prepared)
                *prepared = true;
        } else {
            failure = std::move(made);
        }
    }
    PgResult outcome = pgWholeOutcome(m_conn, m_limit);
    return failure ? std::move(failure) : std::move(outcome);
}

void PostgresConnection::judge(const Check &check, const PGresult *r) const
{
    if (!r || !succeeded(r))
        fail(check.what, r);
    QSqlQuery rows = toQuery(r);
    check.verify(rows);
}

void PostgresConnection::along(const QString &sql, const QVariantList &binds, const QString &what,
                               std::function<void(QSqlQuery &)> verify, bool *prepared)
{
    *prepared = false;
    // One check waits at a time: an earlier one goes first.
    if (m_check)
        settle();
    m_check = Check{sql, binds, what, std::move(verify)};
    if (!m_names.contains(sql))
        *prepared = true;
}

void PostgresConnection::sendAlong()
{
    collect();
    if (!m_check)
        return;
    auto p = std::make_unique<Part>(part(m_check->sql, m_check->binds));
    if (!PQenterPipelineMode(m_conn) || !send(*p) || !PQpipelineSync(m_conn)) {
        leavePipeline(m_conn, m_limit);
        // Left waiting: the next use of the connection says what is wrong.
        return;
    }
    m_sent = std::move(p);
}

void PostgresConnection::collect()
{
    if (!m_sent)
        return;
    const std::unique_ptr<Part> p = std::move(m_sent);
    const Check check = std::move(*m_check);
    m_check.reset();
    const PgResult outcome = receive(*p, nullptr);
    PQclear(pgGetResult(m_conn, m_limit)); // the end of the flight
    PQexitPipelineMode(m_conn);
    judge(check, outcome.get());
}

void PostgresConnection::settle()
{
    collect();
    if (!m_check && !m_beginWaits)
        return;
    const QString what = QStringLiteral("iniciar la transacción");
    const PgResult begun = flight(nullptr, what, nullptr);
    if (begun && !succeeded(begun.get()))
        fail(what, begun.get());
}

PgResult PostgresConnection::flight(const Part *statement, const QString &what, bool *prepared)
{
    const bool began = m_beginWaits;
    m_beginWaits = false;
    std::optional<Check> check = std::move(m_check);
    m_check.reset();
    std::optional<Part> checkPart;
    if (check)
        checkPart = part(check->sql, check->binds);
    countPgRoundTrip();
    const bool sent = PQenterPipelineMode(m_conn) && (!checkPart || send(*checkPart)) &&
                      (!began || pgSendCommand(m_conn, "BEGIN")) &&
                      (!statement || send(*statement)) && PQpipelineSync(m_conn);
    if (!sent) {
        const QString why = text(PQerrorMessage(m_conn));
        leavePipeline(m_conn, m_limit);
        throw SqlFailure(check && !statement ? check->what : what,
                         QSqlError(QStringLiteral("Unable to execute statement"), why,
                                   QSqlError::ConnectionError));
    }
    PgResult checked;
    if (checkPart)
        checked = receive(*checkPart, nullptr);
    PgResult begun;
    if (began)
        begun = pgNextOutcome(m_conn, m_limit);
    PgResult outcome;
    if (statement)
        outcome = receive(*statement, prepared);
    PQclear(pgGetResult(m_conn, m_limit)); // the end of the flight
    PQexitPipelineMode(m_conn);
    // The check speaks first: what ran after it counts only if it holds.
    if (check)
        judge(*check, checked.get());
    if (began && !succeeded(begun.get()))
        return begun;
    return outcome;
}

void PostgresConnection::dropCheck()
{
    if (m_sent)
        collect();
    m_check.reset();
}

void PostgresConnection::giveUp()
{
    pgGiveUp(m_conn);
    m_sent.reset();
    m_check.reset();
    m_beginWaits = false;
}

QSqlQuery PostgresConnection::exec(const QString &sql, const QVariantList &binds,
                                   const QString &what, bool *prepared)
{
    *prepared = false;
    collect();
    // What a reader left unread on the connection goes, as PQexec would
    // drop it.
    pgDrain(m_conn, m_limit);
    PgResult outcome;
    if (binds.isEmpty()) {
        const QString command = sql.trimmed();
        if (!m_beginWaits && command.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0) {
            m_beginWaits = true;
            return QSqlQuery(new Rows(m_driver, {}, {}, 0, false));
        }
        if (m_beginWaits &&
            (command.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0 ||
             command.compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0)) {
            m_beginWaits = false;
            return QSqlQuery(new Rows(m_driver, {}, {}, 0, false));
        }
        // A text without values may hold several statements: what waits
        // goes first on its own.
        if (m_check)
            settle();
        QByteArray utf8 = sql.toUtf8();
        if (m_beginWaits) {
            utf8.prepend("BEGIN; ");
            countPgStatements();
        }
        m_beginWaits = false;
        countPgRoundTrip();
        countPgStatements();
        outcome = pgExec(m_conn, utf8.constData(), m_limit);
    } else {
        if (m_names.size() >= 1024) {
            settle();
            countPgRoundTrip();
            countPgStatements();
            pgExec(m_conn, "DEALLOCATE ALL", m_limit);
            m_names.clear();
        }
        // The check rides only with a statement of a transaction, whose
        // effects stay uncommitted until the check was judged; a statement
        // that commits by itself waits for it.
        if (m_check && !m_beginWaits && PQtransactionStatus(m_conn) != PQTRANS_INTRANS)
            settle();
        const Part p = part(sql, binds);
        if (!p.fresh && !m_beginWaits && !m_check) {
            countPgRoundTrip();
            countPgStatements();
            outcome = pgExecPrepared(m_conn, p.name.constData(), int(p.values.size()),
                                     p.values.data(), p.lengths.data(), p.formats.data(), m_limit);
        } else {
            // The waiting check and BEGIN, the preparation and the statement
            // in one flight.
            outcome = flight(&p, what, prepared);
        }
    }
    const PGresult *r = outcome.get();
    if (!r || !succeeded(r))
        fail(what, r);
    return toQuery(r);
}

QSqlQuery PostgresConnection::toQuery(const PGresult *r) const
{
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        return QSqlQuery(new Rows(
            m_driver, {}, {}, QByteArray(PQcmdTuples(const_cast<PGresult *>(r))).toInt(), false));
    }
    QSqlRecord record;
    const int columns = PQnfields(r);
    std::vector<Oid> types(size_t(columns), 0);
    for (int c = 0; c < columns; ++c) {
        types[size_t(c)] = PQftype(r, c);
        record.append(QSqlField(QString::fromUtf8(PQfname(r, c))));
    }
    QList<QVariantList> rows;
    rows.reserve(PQntuples(r));
    for (int row = 0; row < PQntuples(r); ++row) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r, row, c))
                values.append(QVariant());
            else
                values.append(
                    pgValue(PQgetvalue(r, row, c), PQgetlength(r, row, c), types[size_t(c)]));
        }
        rows.append(std::move(values));
    }
    return QSqlQuery(new Rows(m_driver, std::move(record), std::move(rows), -1, true));
}

} // namespace appserver
