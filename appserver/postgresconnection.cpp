/*
 * Runs SQL over libpq and hands the rows back as a QSqlQuery. A text without values goes through
 * PQexec; one with values is prepared under a name kept in m_names and run by that name from then
 * on. A plain BEGIN is not sent but noted in m_beginWaits, and the next statement takes it along,
 * in front of its text or in the same pipeline. Whoever uses the connection by another way must
 * call settle() first, or that work runs outside the transaction.
 */
#include "appserver/postgresconnection.h"

#include "appserver/dialect.h"
#include "appserver/pgstatement.h"
#include "appserver/pgvalue.h"
#include "appserver/sqlfailure.h"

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
    // Starts active and before the first row, so the caller's first next() lands on row 0. A
    // command without rows passes select as false.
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
    // The row comes from at(), which fetch() sets only to positions within m_rows; a column out of
    // range gives an invalid QVariant.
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
    // With no rows this asks for row -1, which fetch() refuses.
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

// Takes the server's primary message, or the connection's own when the result has none, as when r
// is null. A connection no longer OK makes it a ConnectionError, which lets callers tell a lost
// link from a bad statement.
[[noreturn]] void fail(const QString &what, const PGresult *r, PGconn *conn)
{
    QString message = text(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = text(PQerrorMessage(conn));
    const bool lost = PQstatus(conn) != CONNECTION_OK;
    throw SqlFailure(what, QSqlError(QStringLiteral("Unable to execute statement"), message,
                                     lost ? QSqlError::ConnectionError : QSqlError::StatementError,
                                     text(PQresultErrorField(r, PG_DIAG_SQLSTATE))));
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
        // The fewest digits that read back as the same double: 0.1 goes as "0.1", with nothing
        // lost to rounding.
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

// Leaves pipeline mode after a flight that could not be sent whole.
void leavePipeline(PGconn *conn)
{
    // The sync gives the part already queued an end; without it the results read below might never
    // finish. A null result only separates two commands, so the loop stops on one only if the
    // connection is lost. If pipeline mode was never entered, the loop does not run.
    PQpipelineSync(conn);
    while (PQpipelineStatus(conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(conn)) {
        PGresult *r = PQgetResult(conn);
        if (r)
            PQclear(r);
        else if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
}

} // namespace

PostgresConnection::PostgresConnection(pg_conn *conn, const QSqlDriver *driver)
    : m_conn(conn), m_driver(driver)
{
}

void PostgresConnection::settle()
{
    if (!m_beginWaits)
        return;
    // Cleared before sending, so a BEGIN that fails is not sent again with the next statement.
    m_beginWaits = false;
    countPgRoundTrip();
    const PgResult r(PQexec(m_conn, "BEGIN"));
    if (!succeeded(r.get()))
        fail(QStringLiteral("iniciar la transacción"), r.get(), m_conn);
}

QSqlQuery PostgresConnection::exec(const QString &sql, const QVariantList &binds,
                                   const QString &what, bool *prepared)
{
    *prepared = false;
    // What a reader left unread on the connection goes, as PQexec would
    // drop it.
    while (PGresult *left = PQgetResult(m_conn))
        PQclear(left);
    PgResult outcome;
    if (binds.isEmpty()) {
        const QString command = sql.trimmed();
        // Just the bare word counts, in either case and with blanks around it: " begin " waits,
        // while "BEGIN;" or a BEGIN with options is sent as it stands.
        if (!m_beginWaits && command.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0) {
            m_beginWaits = true;
            return QSqlQuery(new Rows(m_driver, {}, {}, 0, false));
        }
        // The server has not heard of this transaction, so dropping the flag ends it without a
        // round trip.
        if (m_beginWaits &&
            (command.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0 ||
             command.compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0)) {
            m_beginWaits = false;
            return QSqlQuery(new Rows(m_driver, {}, {}, 0, false));
        }
        // A text without values may hold several statements; the BEGIN
        // goes in front of them.
        QByteArray utf8 = sql.toUtf8();
        // "DELETE FROM t" goes as "BEGIN; DELETE FROM t". PQexec returns the result of the last
        // command it ran, so the caller sees its own statement's outcome and not that of BEGIN.
        if (m_beginWaits)
            utf8.prepend("BEGIN; ");
        m_beginWaits = false;
        countPgRoundTrip();
        outcome.reset(PQexec(m_conn, utf8.constData()));
    } else {
        // Looked up by the caller's text as given, so two texts that differ in a single blank are
        // prepared separately.
        QByteArray name = m_names.value(sql);
        const bool fresh = name.isEmpty();
        if (fresh) {
            // Keeps texts built on the fly from piling up prepared statements in the server's
            // session. After 1024 they are dropped together, and m_names with them, since a name
            // left there would point to nothing.
            if (m_names.size() >= 1024) {
                settle();
                countPgRoundTrip();
                PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
                m_names.clear();
            }
            // The object's address and a running number: with 2 names stored, the next ends in
            // "_3". A preparation that fails is not stored, so the next new text takes the same
            // number.
            name = "vandra_" + QByteArray::number(quintptr(this), 16) + '_' +
                   QByteArray::number(m_names.size() + 1);
        }
        // Owns the bytes that values points into, so it must live until the statement has been
        // sent.
        std::vector<std::optional<QByteArray>> texts;
        std::vector<const char *> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        texts.reserve(size_t(binds.size()));
        for (const QVariant &value : binds) {
            bool binary = false;
            texts.push_back(boundText(value, &binary));
            // A null pointer is how libpq is told of an SQL NULL; an empty text has a pointer and
            // length 0.
            values.push_back(texts.back() ? texts.back()->constData() : nullptr);
            lengths.push_back(texts.back() ? int(texts.back()->size()) : 0);
            formats.push_back(binary ? 1 : 0);
        }
        const int count = int(binds.size());
        const auto execute = [&] {
            return PQsendQueryPrepared(m_conn, name.constData(), count, values.data(),
                                       lengths.data(), formats.data(), 0) != 0;
        };
        // One count serves both branches, since the pipeline travels as a single flight.
        countPgRoundTrip();
        // Already prepared and no BEGIN to carry: a single command needs no pipeline.
        if (!fresh && !m_beginWaits) {
            outcome.reset(PQexecPrepared(m_conn, name.constData(), count, values.data(),
                                         lengths.data(), formats.data(), 0));
        } else {
            // The waiting BEGIN, the preparation and the statement in one
            // flight.
            const bool began = m_beginWaits;
            m_beginWaits = false;
            const QByteArray numbered = numberedPlaceholders(sql).toUtf8();
            const bool sent =
                PQenterPipelineMode(m_conn) && (!began || pgSendCommand(m_conn, "BEGIN")) &&
                (!fresh ||
                 PQsendPrepare(m_conn, name.constData(), numbered.constData(), count, nullptr)) &&
                execute() && PQpipelineSync(m_conn);
            if (!sent) {
                const QString why = text(PQerrorMessage(m_conn));
                leavePipeline(m_conn);
                throw SqlFailure(what, QSqlError(QStringLiteral("Unable to execute statement"), why,
                                                 QSqlError::ConnectionError));
            }
            // Keeps the earliest failure. Results come in the order sent: BEGIN if it waited, the
            // preparation if the text is new, then the statement.
            PgResult first;
            if (began)
                first = pgNextOutcome(m_conn);
            if (fresh) {
                PgResult made = pgNextOutcome(m_conn);
                // Stored even if the statement itself then fails, because a prepared statement
                // outlives a rollback in PostgreSQL.
                if (PQresultStatus(made.get()) == PGRES_COMMAND_OK) {
                    m_names.insert(sql, name);
                    *prepared = true;
                } else if (!first || succeeded(first.get())) {
                    first = std::move(made);
                }
            }
            outcome = pgNextOutcome(m_conn);
            // Pipeline mode can be left only once the sync's result has been read.
            PQclear(PQgetResult(m_conn)); // the end of the flight
            PQexitPipelineMode(m_conn);
            // After a failure the server skips the rest of the flight, and the statement's own
            // result says just that it was aborted; the earlier one holds the real message.
            if (first && !succeeded(first.get()))
                outcome = std::move(first);
        }
    }
    const PGresult *r = outcome.get();
    // r may be null, when libpq could not make a result; fail() then uses the connection's
    // message.
    if (!r || !succeeded(r))
        fail(what, r, m_conn);
    // PQcmdTuples gives "3" for an UPDATE of three rows and an empty text for a CREATE TABLE,
    // which toInt() turns into 0. An INSERT with RETURNING brings rows and goes on below, with -1
    // as its affected count.
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        return QSqlQuery(
            new Rows(m_driver, {}, {}, QByteArray(PQcmdTuples(outcome.get())).toInt(), false));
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
            // Checked apart from the value, because PQgetvalue gives an empty string for NULL as
            // well.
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
