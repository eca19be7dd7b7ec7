#include "appserver/db/postgres/postgresreader.h"

#include "appserver/log/serverlog.h"

#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "appserver/db/databasemessage.h"
#include "appserver/db/declaredtype.h"
#include "appserver/db/paramlookup.h"
#include "appserver/db/postgres/pgstatement.h"
#include "appserver/db/postgres/pgvalue.h"
#include "appserver/db/postgres/pgwait.h"
#include "appserver/db/postgres/postgresdialect.h"
#include "appserver/db/statementshape.h"
#include "platform/core/nullvalue.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QHash>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <poll.h>

#include <memory>
#include <optional>
#include <vector>

namespace appserver {

using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::FieldDef;
using platform::remote::FieldType;
using platform::remote::Param;
using platform::remote::ParamList;
using platform::remote::RemoteError;

namespace {

using Result = PgResult;

QString text(const char *s)
{
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

QString sqlState(const PGresult *r)
{
    return text(PQresultErrorField(r, PG_DIAG_SQLSTATE));
}

QString primaryMessage(const PGresult *r, PGconn *conn)
{
    const QString m = text(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    return m.isEmpty() ? text(PQerrorMessage(conn)) : m;
}

[[noreturn]] void connectionLostError()
{
    throw RemoteError(ErrorCode::Database,
                      QStringLiteral("Se perdió la conexión con la base de datos; intente de "
                                     "nuevo."));
}

// Runs statements of the server's own (no client text), checking the outcome.
Result run(PGconn *conn, const char *sql, std::chrono::milliseconds limit)
{
    countPgRoundTrip();
    countPgStatements();
    Result r = pgExec(conn, sql, limit);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (PQstatus(conn) != CONNECTION_OK)
            connectionLostError();
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Error de la base de datos al leer los datos: %1")
                              .arg(primaryMessage(r.get(), conn)));
    }
    return r;
}

// Stops the statement under way on `conn`; its results are still to be read.
void cancel(PGconn *conn)
{
    if (PGcancel *c = PQgetCancel(conn)) {
        char why[256];
        PQcancel(c, why, int(sizeof why));
        PQfreeCancel(c);
    }
}

// A connection whose transactions are read only and whose statements are
// time-limited from the start: these are the session's own values, so the
// reset after each client statement (DISCARD ALL) brings them back
// whatever the statement changed, and nothing needs setting per statement.
PGconn *openReader(QByteArray info, std::chrono::milliseconds timeout)
{
    info += ' ' + pgConnectOptions(info, pgWaitLimit(timeout));
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(info.constData(), &error);
    if (!parsed) {
        PQfreemem(error);
        return PQconnectdb(info.constData()); // says what is wrong with it
    }
    QByteArray options;
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "options") == 0) {
            options = o->val;
        } else if (o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
        }
    }
    options += " -c default_transaction_read_only=on -c statement_timeout=" +
               QByteArray::number(qint64(timeout.count()));
    options = options.trimmed();
    keys.push_back("options");
    values.push_back(options.constData());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    PQconninfoFree(parsed);
    return conn;
}

// PostgreSQL's "permission denied for table app_account" (and "... to set
// role") in Spanish: what the statement may not use, by kind and name. Other
// texts stay as they are.
QString permissionDenied(const QString &message)
{
    static const QRegularExpression denied(QStringLiteral("^permission denied for (\\w+) (.+)$"));
    static const QRegularExpression role(QStringLiteral("^permission denied to set role (.+)$"));
    const QRegularExpressionMatch roleMatch = role.match(message);
    if (roleMatch.hasMatch())
        return QStringLiteral("sin permiso para tomar el rol %1").arg(roleMatch.captured(1));
    const QRegularExpressionMatch match = denied.match(message);
    if (!match.hasMatch())
        return message;
    static const QHash<QString, QString> kinds{
        {QStringLiteral("table"), QStringLiteral("la tabla")},
        {QStringLiteral("relation"), QStringLiteral("la tabla")},
        {QStringLiteral("view"), QStringLiteral("la vista")},
        {QStringLiteral("sequence"), QStringLiteral("la secuencia")},
        {QStringLiteral("function"), QStringLiteral("la función")},
        {QStringLiteral("procedure"), QStringLiteral("el procedimiento")},
        {QStringLiteral("schema"), QStringLiteral("el esquema")},
        {QStringLiteral("column"), QStringLiteral("la columna")},
        {QStringLiteral("database"), QStringLiteral("la base de datos")}};
    const QString kind = kinds.value(match.captured(1), QStringLiteral("el objeto"));
    return QStringLiteral("sin permiso sobre %1 «%2»").arg(kind, match.captured(2));
}

// A failed client statement, said as the client's refusal when it is one.
[[noreturn]] void failed(const PGresult *r, PGconn *conn, ReadOnlyReader::Trust trust,
                         std::chrono::milliseconds timeout)
{
    if (PQstatus(conn) != CONNECTION_OK)
        connectionLostError();
    const QString state = sqlState(r);
    const QString message = primaryMessage(r, conn);
    if (trust == ReadOnlyReader::Trust::Server) {
        throw RemoteError(
            ErrorCode::Database,
            QStringLiteral("Error de la base de datos al leer los datos: %1").arg(message));
    }
    if (state.startsWith(QLatin1String("25"))) {
        throw RemoteError(ErrorCode::Refused,
                          refusal(QStringLiteral("solo se admiten consultas de lectura, y la "
                                                 "instrucción intenta escribir (%1).")
                                      .arg(message)));
    }
    if (state == QLatin1String("42501")) {
        throw RemoteError(ErrorCode::Refused,
                          refusal(QStringLiteral("la consulta usa datos o funciones que no están "
                                                 "disponibles para consultas (%1).")
                                      .arg(permissionDenied(message))));
    }
    if (state == QLatin1String("57014")) {
        throw RemoteError(ErrorCode::Invalid, statementTimedOut(timeout));
    }
    if (state == QLatin1String("42601") && message.contains(QLatin1String("multiple commands")))
        throw RemoteError(ErrorCode::Refused,
                          refusal(QStringLiteral("se admite una sola instrucción, y el texto "
                                                 "tiene más de una.")));
    if (state.startsWith(QLatin1String("42")) || state.startsWith(QLatin1String("22")) ||
        state.startsWith(QLatin1String("0A"))) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("Error en la consulta: %1").arg(message));
    }
    throw RemoteError(
        ErrorCode::Database,
        QStringLiteral("Error de la base de datos al leer los datos: %1").arg(message));
}

Oid paramType(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
        return pgtype::kInt2;
    case FieldType::Integer:
        return pgtype::kInt4;
    case FieldType::Float:
        return pgtype::kFloat8;
    case FieldType::DateTime:
        return pgtype::kTimestamp;
    case FieldType::Blob:
        return pgtype::kBytea;
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Unknown:
        break;
    }
    // Left to the statement, as a quoted literal would be.
    return 0;
}

// The text PostgreSQL reads for a value of `type`; nothing for null.
std::optional<QByteArray> paramText(const Param &param, FieldType type)
{
    const QVariant &v = param.value;
    if (platform::core::isNullValue(v))
        return std::nullopt;
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) {
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("El valor del parámetro «%1» no es un entero.").arg(param.name));
        }
        return QByteArray::number(n);
    }
    case FieldType::Float:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::DateTime:
        return Dialect::dateTimeText(v.toDateTime()).toUtf8();
    case FieldType::Blob:
        return QByteArray("\\x") + v.toByteArray().toHex();
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Unknown:
        break;
    }
    return v.toString().toUtf8();
}

FieldDef fieldOf(const QString &name, Oid type, int modifier)
{
    FieldDef field;
    field.name = name;
    switch (type) {
    case pgtype::kInt2:
        field.type = FieldType::SmallInt;
        break;
    case pgtype::kInt4:
        field.type = FieldType::Integer;
        break;
    case pgtype::kFloat4:
    case pgtype::kFloat8:
        field.type = FieldType::Float;
        break;
    case pgtype::kBpchar:
        // CHAR(n) of a column; an unsized one is an expression's text.
        if (modifier > 4) {
            field.type = FieldType::FixedChar;
            field.size = modifier - 4;
        } else {
            field.type = FieldType::String;
        }
        break;
    case pgtype::kVarchar:
        field.type = FieldType::String;
        field.size = modifier > 4 ? modifier - 4 : 0;
        break;
    case pgtype::kText:
    case pgtype::kName:
        field.type = FieldType::String;
        break;
    case pgtype::kTimestamp:
    case pgtype::kTimestampTz:
    case pgtype::kDate:
        field.type = FieldType::DateTime;
        break;
    case pgtype::kBytea:
        field.type = FieldType::Blob;
        break;
    default:
        // Counts, sums, truth values and the like take the type of their
        // values, as expressions do on SQLite.
        field.type = FieldType::Unknown;
        break;
    }
    return field;
}

QVariant valueOf(const char *raw, int length, Oid type, const FieldDef &field)
{
    QVariant value = pgValue(raw, length, type);
    if (field.type == FieldType::FixedChar)
        value = rightTrimmed(value.toString());
    return value;
}

} // namespace

PostgresReader::PostgresReader(pg_conn *owner, DatabaseUrl readerUrl,
                               std::chrono::milliseconds statementTimeout,
                               const AnswerLimits &limits)
    : m_owner(owner), m_readerUrl(std::move(readerUrl)), m_statementTimeout(statementTimeout),
      m_limit(pgWaitLimit(statementTimeout)), m_limits(limits)
{
}

PostgresReader::~PostgresReader()
{
    if (m_reader)
        PQfinish(m_reader);
}

QString PostgresReader::defaultRole()
{
    return QStringLiteral("vandra_lector");
}

bool PostgresReader::connectionLost() const
{
    return m_reader && PQstatus(m_reader) != CONNECTION_OK;
}

bool PostgresReader::closedWhileIdle(PGconn *conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return conn != nullptr;
    pollfd p{PQsocket(conn), POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    // A backend that is ending says why, then closes: either tells.
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || PQconsumeInput(conn) == 0 ||
           PQstatus(conn) != CONNECTION_OK;
}

bool PostgresReader::readerClosedWhileIdle()
{
    return closedWhileIdle(m_reader);
}

void PostgresReader::connectReader()
{
    if (m_reader && PQstatus(m_reader) == CONNECTION_OK && !m_readerSpoiled)
        return;
    if (m_reader) {
        PQfinish(m_reader);
        m_reader = nullptr;
    }
    m_readerSpoiled = false;
    PGconn *conn = openReader(m_readerUrl.connectInfo(), m_statementTimeout);
    // The server's notices join the log rather than being printed raw.
    PQsetNoticeProcessor(conn, serverlog::postgresNotice, nullptr);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString why = text(PQerrorMessage(conn));
        PQfinish(conn);
        throw RemoteError(
            ErrorCode::Database,
            openFailureMessage(
                QStringLiteral("el rol de las consultas «%1»").arg(m_readerUrl.postgres().user),
                QSqlError(why, why, QSqlError::ConnectionError)));
    }
    PQsetClientEncoding(conn, "UTF8");
    pgNonBlocking(conn);
    // Client statements may read the business tables and nothing else; a
    // role that may do more is a configuration fault, not something to
    // serve with.
    countPgRoundTrip();
    countPgStatements();
    Result check;
    try {
        check = pgExec(conn,
                       "SELECT r.rolsuper OR r.rolbypassrls, "
                       "has_table_privilege('app_account', 'SELECT'), "
                       "has_table_privilege('app_session', 'SELECT'), "
                       "has_table_privilege('nm_conce', 'SELECT') AND "
                       "coalesce(has_function_privilege("
                       "to_regprocedure('app_reader_companies()'), 'EXECUTE'), false) "
                       "FROM pg_catalog.pg_roles r WHERE r.rolname = current_user",
                       m_limit);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    const bool ok = PQresultStatus(check.get()) == PGRES_TUPLES_OK && PQntuples(check.get()) == 1;
    const QString why = ok ? QString() : primaryMessage(check.get(), conn);
    const auto flag = [&](int column) {
        return ok && PQgetvalue(check.get(), 0, column)[0] == 't';
    };
    const bool tooMuch = flag(0) || flag(1) || flag(2);
    const bool canRead = flag(3);
    check.reset();
    if (!ok || tooMuch || !canRead) {
        PQfinish(conn);
        const QString role = m_readerUrl.postgres().user;
        if (!ok) {
            throw RemoteError(ErrorCode::Database,
                              QStringLiteral("No se pudo comprobar el rol «%1» de las consultas de "
                                             "los clientes: %2")
                                  .arg(role, why));
        }
        throw RemoteError(
            ErrorCode::Database,
            tooMuch ? QStringLiteral("El rol «%1» de las consultas de los clientes puede más de lo "
                                     "que debe (es superusuario o lee las tablas del servidor); "
                                     "use un rol que solo lea las tablas de datos.")
                          .arg(role)
                    : QStringLiteral("El rol «%1» de las consultas de los clientes no puede leer "
                                     "las tablas de datos; ejecute «vandra-appserver init» para "
                                     "darle permiso.")
                          .arg(role));
    }
    m_reader = conn;
    m_scopePid = 0;
}

// After a flight that did not end as it should: the reset runs again.
void PostgresReader::resetReader()
{
    if (PQstatus(m_reader) != CONNECTION_OK)
        return;
    if (PQpipelineStatus(m_reader) != PQ_PIPELINE_OFF) {
        // Not read to its end: a new connection comes with the next
        // statement.
        m_readerSpoiled = true;
        return;
    }
    try {
        if (PQtransactionStatus(m_reader) != PQTRANS_IDLE)
            run(m_reader, "ROLLBACK", m_limit);
        run(m_reader, "DISCARD ALL", m_limit);
    } catch (const RemoteError &) {
        // Whatever the statement left might stay: a new connection comes
        // with the next statement.
        m_readerSpoiled = true;
        throw;
    }
}

void PostgresReader::setScope(const QList<int> &companies)
{
    m_scope = companies;
}

// The row-level security of the company tables lets the reader see the
// companies the scope table holds for its backend; only the owner writes
// that table, so a client statement cannot widen its own scope.
void PostgresReader::writeScope()
{
    const int pid = PQbackendPID(m_reader);
    if (pid == m_scopePid && m_scope == m_scopeWritten)
        return;
    if (m_beforeOwnerUse)
        m_beforeOwnerUse();
    pgDrain(m_owner, m_limit);
    if (pid != m_scopePid) {
        // Rows of backends that are gone (another process's, a connection
        // lost), before a new backend could take their number.
        run(m_owner,
            "DELETE FROM app_reader_scope WHERE pid NOT IN "
            "(SELECT pid FROM pg_catalog.pg_stat_activity)",
            m_limit);
    }
    QStringList codes;
    for (const int code : m_scope)
        codes.append(QString::number(code));
    const QByteArray pidText = QByteArray::number(pid);
    const QByteArray array = ('{' + codes.join(QLatin1Char(',')) + '}').toLatin1();
    const char *values[] = {pidText.constData(), array.constData()};
    countPgRoundTrip();
    countPgStatements();
    Result r = pgExecParams(m_owner,
                            "INSERT INTO app_reader_scope (pid, companies) VALUES ($1::integer, "
                            "$2::integer[]) ON CONFLICT (pid) DO UPDATE SET companies = "
                            "EXCLUDED.companies",
                            2, nullptr, values, nullptr, nullptr, m_limit);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (PQstatus(m_owner) != CONNECTION_OK)
            connectionLostError();
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Error de la base de datos al preparar la lectura: %1")
                              .arg(primaryMessage(r.get(), m_owner)));
    }
    m_scopePid = pid;
    m_scopeWritten = m_scope;
}

const PostgresReader::TableColumns &PostgresReader::tableOf(pg_conn *conn, unsigned oid)
{
    auto found = m_tables.find(oid);
    if (found != m_tables.end())
        return *found;
    TableColumns entry;
    const QByteArray id = QByteArray::number(oid);
    const char *values[] = {id.constData()};
    countPgRoundTrip();
    countPgStatements();
    Result r = pgExecParams(conn,
                            "SELECT c.relname, a.attnum, a.attname FROM pg_catalog.pg_class c "
                            "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                            "WHERE c.oid = $1::oid AND a.attnum > 0",
                            1, nullptr, values, nullptr, nullptr, m_limit);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            entry.table = QString::fromUtf8(PQgetvalue(r.get(), row, 0));
            entry.columns.insert(QByteArray(PQgetvalue(r.get(), row, 1)).toInt(),
                                 QString::fromUtf8(PQgetvalue(r.get(), row, 2)));
        }
    }
    return *m_tables.insert(oid, entry);
}

DataPacket PostgresReader::select(const QString &sql, const ParamList &params, Trust trust)
{
    requireSelect(sql);
    const PgStatement statement = toPgStatement(sql);
    if (statement.moreThanOne)
        throw RemoteError(ErrorCode::Refused,
                          refusal(QStringLiteral("se admite una sola instrucción, y el texto tiene "
                                                 "más de una.")));

    std::vector<Oid> types;
    std::vector<std::optional<QByteArray>> texts;
    for (const QString &name : statement.params) {
        const Param *param = findParam(params, name);
        if (!param) {
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("Falta el valor del parámetro «%1» de la consulta.").arg(name));
        }
        FieldType type = param->type;
        if (type == FieldType::Unknown && !param->value.isNull())
            type = platform::remote::wire::fieldTypeOf(param->value);
        types.push_back(paramType(type));
        texts.push_back(paramText(*param, type));
    }
    std::vector<const char *> values;
    for (const auto &t : texts)
        values.push_back(t ? t->constData() : nullptr);

    // Both read as the reader role, within the session's companies; only a
    // client's own text may leave something on the connection to reset.
    const bool client = trust != Trust::Server;
    const bool reset = trust == Trust::Client;
    PGconn *conn = m_owner;
    if (client) {
        connectReader();
        writeScope();
        conn = m_reader;
    } else if (m_beforeOwnerUse) {
        m_beforeOwnerUse();
    }

    // What a query of the server's own left unread on its connection goes,
    // as PQexec would drop it.
    pgDrain(conn, m_limit);
    const QByteArray utf8 = statement.sql.toUtf8();
    const auto sendSelect = [&] {
        countPgStatements();
        return PQsendQueryParams(conn, utf8.constData(), int(values.size()), types.data(),
                                 values.data(), nullptr, nullptr, 0) != 0;
    };
    // A client's statement travels in one flight with the reset of whatever
    // it left on the connection (settings, advisory locks, prepared
    // statements, cursors, temporary state), which runs in a transaction of
    // its own after the statement's.
    const bool sent = reset ? PQenterPipelineMode(conn) && sendSelect() && PQpipelineSync(conn) &&
                                  pgSendCommand(conn, "DISCARD ALL") && PQpipelineSync(conn)
                            : sendSelect();
    countPgRoundTrip();
    if (!sent) {
        if (PQstatus(conn) != CONNECTION_OK)
            connectionLostError();
        const QString why = text(PQerrorMessage(conn));
        if (client)
            resetReader();
        // A statement of the server's own left as it was.
        throw RemoteError(
            ErrorCode::Database,
            QStringLiteral("Error de la base de datos al leer los datos: %1").arg(why));
    }
    Result failure;
    // Rows come one at a time, so that a statement that returns too much is
    // stopped at the answer's limits instead of being held whole.
    PQsetSingleRowMode(conn);

    DataPacket packet;
    std::vector<Oid> columnTypes;
    // Where each column comes from (table, column number), looked up once
    // the rows are read: the connection runs nothing else meanwhile.
    std::vector<std::pair<Oid, int>> origins;
    bool described = false;
    AnswerBudget budget(m_limits);
    QString overLimit;
    while (PGresult *raw = pgGetResult(conn, m_limit)) {
        Result r(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (!overLimit.isEmpty() || failure)
            continue; // what is left after a cancel or an error
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            failure = std::move(r);
            continue;
        }
        const int columns = PQnfields(raw);
        if (!described) {
            described = true;
            columnTypes.assign(size_t(columns), 0);
            packet.fields.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                columnTypes[size_t(c)] = PQftype(raw, c);
                packet.fields.append(fieldOf(QString::fromUtf8(PQfname(raw, c)),
                                             columnTypes[size_t(c)], PQfmod(raw, c)));
                origins.emplace_back(PQftable(raw, c), PQftablecol(raw, c));
            }
        }
        for (int row = 0; row < PQntuples(raw); ++row) {
            QVariantList rowValues;
            try {
                qint64 rawBytes = 0;
                for (int c = 0; c < columns; ++c)
                    rawBytes += PQgetlength(raw, row, c);
                budget.expect(rawBytes);
                rowValues.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(raw, row, c))
                        rowValues.append(QVariant());
                    else
                        rowValues.append(valueOf(PQgetvalue(raw, row, c), PQgetlength(raw, row, c),
                                                 columnTypes[size_t(c)], packet.fields[c]));
                }
                budget.take(rowValues);
            } catch (const RemoteError &e) {
                overLimit = e.message();
                cancel(conn);
                break;
            }
            packet.rows.append(std::move(rowValues));
        }
    }
    Result closing;
    if (reset) {
        Result synced(pgGetResult(conn, m_limit));
        closing = pgNextOutcome(conn, m_limit);
        synced.reset(pgGetResult(conn, m_limit));
        PQexitPipelineMode(conn);
    }
    const bool closed = !reset || PQresultStatus(closing.get()) == PGRES_COMMAND_OK;
    if (!overLimit.isEmpty() || failure || !closed) {
        packet = DataPacket();
        if (client) {
            try {
                resetReader();
            } catch (const RemoteError &) {
                // The statement's own failure says more.
            }
        }
        if (!overLimit.isEmpty())
            throw RemoteError(ErrorCode::Refused, overLimit);
        if (failure) {
            if (PQresultStatus(failure.get()) == PGRES_COMMAND_OK)
                throw RemoteError(ErrorCode::Refused,
                                  refusal(QStringLiteral("la instrucción no devuelve filas.")));
            failed(failure.get(), conn, trust, m_statementTimeout);
        }
        if (PQstatus(conn) != CONNECTION_OK)
            connectionLostError();
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Error de la base de datos al leer los datos: %1")
                              .arg(primaryMessage(closing.get(), conn)));
    }

    for (int c = 0; c < packet.fields.size(); ++c) {
        const auto [table, number] = origins[size_t(c)];
        if (table == InvalidOid)
            continue;
        FieldDef &field = packet.fields[c];
        const TableColumns &origin = tableOf(conn, table);
        if (const TableDef *def = Catalog::table(origin.table)) {
            if (const ColumnDef *column = def->column(origin.columns.value(number))) {
                field.required = column->notNull;
                // PostgreSQL folds the names to lower case; a column
                // returned under its own name keeps the declared one, as
                // on SQLite ("SELECT *" gives COD_EMPR, not cod_empr).
                if (field.name.compare(column->name, Qt::CaseInsensitive) == 0)
                    field.name = column->name;
            }
        }
    }
    settleFieldTypes(packet);
    return packet;
}

} // namespace appserver
