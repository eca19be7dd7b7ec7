#pragma once

#include "platform/core/export.h"

#include <QVariant>

#include <memory>

struct pg_conn;
struct pg_result;

namespace appserver {

// Type identifiers of PostgreSQL's built-in types (pg_type.oid), fixed
// across releases.
namespace pgtype {
enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};
} // namespace pgtype

struct VANDRA_EXPORT PgResultDeleter
{
    void operator()(pg_result *r) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultDeleter>;

// A value as PostgreSQL writes it in text, of type `type`: integers, floats
// (numeric too), 1 or 0 for a truth value, local date-times, bytes; any
// other type as its text.
VANDRA_EXPORT QVariant pgValue(const char *raw, int length, unsigned type);

// Queues a statement without values in a pipeline; false when it could not.
VANDRA_EXPORT bool pgSendCommand(pg_conn *conn, const char *sql);

// Every wait for PostgreSQL's answer to what the server sent (one flight,
// however many statements it holds), counted for the whole process.
VANDRA_EXPORT void countPgRoundTrip();
VANDRA_EXPORT quint64 pgRoundTrips();
// The statements sent to PostgreSQL for requests, process-wide: the
// server's own (BEGIN and COMMIT too), client statements and their resets.
VANDRA_EXPORT void countPgStatements(int n = 1);
VANDRA_EXPORT quint64 pgStatements();

} // namespace appserver
