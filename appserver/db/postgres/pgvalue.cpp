/*
 * Turns PostgreSQL's text results into Qt values, choosing the conversion by type identifier, and
 * keeps two process-wide counters, one for round trips and one for statements. Sending a command
 * here raises only the statement count; waits are counted through a separate call.
 */
#include "appserver/db/postgres/pgvalue.h"

#include "appserver/db/postgres/postgresdialect.h"

#include <QDateTime>

#include <libpq-fe.h>

#include <atomic>

namespace appserver {

namespace {
// Atomic, so threads can count without a lock.
std::atomic<quint64> s_roundTrips{0};
std::atomic<quint64> s_statements{0};
} // namespace

void PgResultDeleter::operator()(pg_result *r) const
{
    PQclear(r);
}

QVariant pgValue(const char *raw, int length, unsigned type)
{
    // Only a view of raw, which must outlive this call; what is returned holds its own data.
    const QByteArray bytes = QByteArray::fromRawData(raw, length);
    switch (type) {
    case pgtype::kInt2:
    case pgtype::kInt4:
        return bytes.toInt();
    case pgtype::kInt8:
        return bytes.toLongLong();
    case pgtype::kFloat4:
    case pgtype::kFloat8:
    case pgtype::kNumeric:
        return bytes.toDouble();
    case pgtype::kBool:
        return bytes == "t" ? 1 : 0;
    case pgtype::kTimestamp:
    case pgtype::kTimestampTz:
    case pgtype::kDate: {
        const QDateTime dt = PostgresDialect::dateTimeFromText(QString::fromLatin1(bytes));
        // Text that gives no valid date-time becomes a null value, not an error.
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case pgtype::kBytea: {
        // Hex or escape format, as the connection's bytea_output says (the Qt
        // driver sets its own connection to escape).
        size_t decodedLength = 0;
        // The length is not passed on, so raw must be zero-terminated; the decoded buffer is
        // copied before it is freed.
        unsigned char *decoded =
            PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &decodedLength);
        const QByteArray out(reinterpret_cast<const char *>(decoded), qsizetype(decodedLength));
        PQfreemem(decoded);
        return out;
    }
    default:
        break;
    }
    return QString::fromUtf8(raw, length);
}

bool pgSendCommand(pg_conn *conn, const char *sql)
{
    // Counted before sending, so a command that could not be queued is included. PQsendQueryParams
    // is used even without values because libpq refuses PQsendQuery in pipeline mode.
    countPgStatements();
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

void countPgRoundTrip()
{
    ++s_roundTrips;
}

quint64 pgRoundTrips()
{
    return s_roundTrips.load();
}

void countPgStatements(int n)
{
    s_statements += quint64(n);
}

quint64 pgStatements()
{
    return s_statements.load();
}

} // namespace appserver
