#include "appserver/db/sqlite/sqlitereader.h"

#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "appserver/db/declaredtype.h"
#include "appserver/db/paramlookup.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/db/sqlite/sqlitedialect.h"
#include "appserver/db/statementshape.h"
#include "platform/core/nullvalue.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QCache>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::FieldDef;
using platform::remote::FieldType;
using platform::remote::Param;
using platform::remote::ParamList;
using platform::remote::RemoteError;
using platform::remote::RowForm;

struct SqliteReader::Guard
{
    Trust trust = Trust::Client;
    QString denial; // why the authorizer refused, first reason only
    // When the statement under way is to be interrupted (client statements).
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool late = false;
    bool cancelled = false;

    int deny(const QString &why)
    {
        if (denial.isEmpty())
            denial = refusal(why);
        return SQLITE_DENY;
    }
};

namespace {

std::atomic<quint64> sPrepared{0};

// The cancel flag of the statements this thread runs (StatementCancel).
thread_local const std::atomic<bool> *tCancelled = nullptr;

QString latin(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The companies of the session, one row each, in the connection's own
// temporary schema.
constexpr const char *kScopeTable = "vandra_scope";

const QString kStructure = QStringLiteral(
    "solo se admiten consultas de lectura; no se permite cambiar la estructura ni la "
    "configuración de la base de datos.");

// The hidden view of a company table is named with a byte that never occurs
// in UTF-8 and so in no client statement, which reaches the table only
// through the view of the table's own name.
constexpr char kHiddenMark = '\xff';

QByteArray scopedViewName(const QString &table)
{
    return kHiddenMark + table.toUtf8();
}

// Whether `name` is the hidden view of `table`, or of any table when `table`
// is empty.
bool isScopedView(const char *name, const QString &table)
{
    if (!name || name[0] != kHiddenMark)
        return false;
    return table.isEmpty() || table.compare(QString::fromUtf8(name + 1), Qt::CaseInsensitive) == 0;
}

// Writing the schema table is what CREATE, DROP and ALTER do.
int denyWrite(SqliteReader::Guard *guard, const char *table, const QString &verb)
{
    const QString name = latin(table);
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return guard->deny(kStructure);
    return guard->deny(
        QStringLiteral("solo se admiten consultas de lectura, y la instrucción %1 «%2».")
            .arg(verb, name));
}

// Allows what a SELECT needs and refuses everything else, saying why.
int authorize(void *context, int action, const char *a3, const char *a4, const char *database,
              const char *view)
{
    auto *guard = static_cast<SqliteReader::Guard *>(context);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ: {
        if (guard->trust == ReadOnlyReader::Trust::Server)
            return SQLITE_OK;
        const QString name = latin(a3);
        const TableDef *table = Catalog::table(name);
        const QString schema = latin(database);
        if (table && Catalog::companyTables().contains(table)) {
            // A company table is read only by the hidden view that keeps to the
            // session's companies: SQLite names the innermost view or WITH
            // table a read comes from, and no client text can spell the
            // hidden view's name. The view of the table's own name reads
            // through it.
            if (schema == QLatin1String("temp") ||
                (schema == QLatin1String("main") && view && isScopedView(view, table->name)))
                return SQLITE_OK;
            return guard->deny(QStringLiteral("la tabla «%1» se consulta por su nombre, sin "
                                              "esquema.")
                                   .arg(name));
        }
        if (schema == QLatin1String("temp") && isScopedView(a3, QString()))
            return SQLITE_OK;
        if (table && table->clientReadable)
            return SQLITE_OK;
        if (name == QLatin1String(kScopeTable) && latin(database) == QLatin1String("temp"))
            return SQLITE_OK;
        // count(*) over a WITH table names it without a column; every table of
        // the file is in the catalog but the schema's own.
        const bool ownTable = name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
                              name.compare(QLatin1String("app_schema"), Qt::CaseInsensitive) == 0;
        if (!table && !ownTable && latin(a4).isEmpty())
            return SQLITE_OK;
        return guard->deny(
            QStringLiteral("la tabla «%1» no está disponible para consultas.").arg(name));
    }
    case SQLITE_FUNCTION: {
        // Both can reach into the process: loading code, or handing out and
        // taking raw pointers.
        const QString name = latin(a4).toLower();
        if (name == QLatin1String("load_extension") || name == QLatin1String("fts3_tokenizer"))
            return guard->deny(
                QStringLiteral("la función %1 no está permitida en consultas.").arg(name));
        return SQLITE_OK;
    }
    case SQLITE_INSERT:
        return denyWrite(guard, a3, QStringLiteral("inserta filas en"));
    case SQLITE_UPDATE:
        return denyWrite(guard, a3, QStringLiteral("modifica"));
    case SQLITE_DELETE:
        return denyWrite(guard, a3, QStringLiteral("borra filas de"));
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return guard->deny(QStringLiteral("no se permite adjuntar ni separar bases de datos "
                                          "(ATTACH, DETACH)."));
    case SQLITE_PRAGMA:
        return guard->deny(QStringLiteral("no se permiten instrucciones PRAGMA."));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return guard->deny(QStringLiteral("no se permite controlar transacciones."));
    default:
        return guard->deny(kStructure);
    }
}

// Called every few thousand steps of a statement: a non-zero answer
// interrupts it.
int progress(void *context)
{
    auto *guard = static_cast<SqliteReader::Guard *>(context);
    if (guard->deadline && std::chrono::steady_clock::now() >= *guard->deadline) {
        guard->late = true;
        return 1;
    }
    if (guard->deadline && tCancelled && tCancelled->load(std::memory_order_relaxed)) {
        guard->cancelled = true;
        return 1;
    }
    return 0;
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

[[noreturn]] void refuse(const QString &why)
{
    throw RemoteError(ErrorCode::Refused, refusal(why));
}

void bind(sqlite3_stmt *stmt, int index, const Param &param)
{
    const QVariant &v = param.value;
    if (platform::core::isNullValue(v)) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    FieldType type = param.type;
    if (type == FieldType::Unknown)
        type = platform::remote::wire::fieldTypeOf(v);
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
        sqlite3_bind_int64(stmt, index, n);
        return;
    }
    case FieldType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case FieldType::DateTime: {
        const QByteArray text = Dialect::dateTimeText(v.toDateTime()).toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Blob: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Unknown:
        break;
    }
    const QByteArray text = v.toString().toUtf8();
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *stmt, int c)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
}

// The value a column's text gives in the row under way. Rows read together
// often repeat a column's value (a state, a user, a stamp): the text of the
// previous row in the same column is compared first, and its value taken
// again when it is the same. That spares decoding the text, a new string's
// allocation, and for a date-time resolving the local time, which costs far
// more than comparing a few bytes.
class RepeatedText final
{
public:
    // `make` turns the text into its value; `delivered` is cleared when the
    // value is not in the delivered form of `type`.
    template <class Make>
    const QVariant &value(const char *text, int size, FieldType type, bool &delivered, Make make)
    {
        if (!m_any || m_text.size() != size_t(size) ||
            std::memcmp(m_text.data(), text, size_t(size)) != 0) {
            m_text.assign(text, size_t(size)); // keeps its buffer from row to row
            m_value = make(text, size);
            m_delivered = platform::remote::wire::inDeliveredForm(type, m_value);
            m_any = true;
        }
        delivered = delivered && m_delivered;
        return m_value;
    }

private:
    std::string m_text;
    QVariant m_value;
    bool m_any = false;
    bool m_delivered = true;
};

QVariant textValue(const char *text, int size)
{
    return QString::fromUtf8(text, size);
}

// The UTF-8 bytes of a text value. Fixed-width text goes without its
// trailing blanks, trimmed before it is decoded: a blank is one byte in
// UTF-8 and never part of another character. `knownSize`, when not -1, is
// the size of a value stored as text, asked already.
QByteArrayView textBytes(sqlite3_stmt *stmt, int c, FieldType type, qsizetype knownSize = -1)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
    if (!text)
        return QByteArrayView("", 0);
    qsizetype size = knownSize >= 0 ? knownSize : sqlite3_column_bytes(stmt, c);
    if (type == FieldType::FixedChar) {
        while (size > 0 && text[size - 1] == ' ')
            --size;
    }
    return QByteArrayView(text, size);
}

// Appends one value of the row under way to `row`, built in place;
// `storage` is its SQLite storage class. `delivered` is cleared when the
// value is not in its type's delivered form (wire::inDeliveredForm): the few
// types whose values may fall outside it are checked here, while the value
// is at hand.
void appendValue(QVariantList &row, sqlite3_stmt *stmt, int c, int storage, FieldType type,
                 RepeatedText &repeated, platform::remote::wire::LocalDateTimes &dates,
                 bool &delivered)
{
    if (storage == SQLITE_NULL) {
        row.emplaceBack();
        return;
    }
    switch (type) {
    case FieldType::SmallInt: {
        const int n = int(sqlite3_column_int64(stmt, c));
        delivered = delivered && n >= std::numeric_limits<qint16>::min() &&
                    n <= std::numeric_limits<qint16>::max();
        row.emplaceBack(n);
        return;
    }
    case FieldType::Integer:
        row.emplaceBack(int(sqlite3_column_int64(stmt, c)));
        return;
    case FieldType::Float: {
        const double d = sqlite3_column_double(stmt, c);
        delivered = delivered && std::isfinite(d);
        row.emplaceBack(d);
        return;
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::DateTime: {
        if (storage != SQLITE_TEXT && type == FieldType::DateTime) {
            row.emplaceBack();
            return;
        }
        const QByteArrayView bytes = textBytes(stmt, c, type);
        const char *text = bytes.data();
        const int size = int(bytes.size());
        if (type == FieldType::DateTime) {
            row.emplaceBack(repeated.value(text, size, type, delivered, [&](const char *t, int n) {
                const QDateTime dt = dates.fromText(QByteArrayView(t, n));
                return dt.isValid() ? QVariant(dt) : QVariant();
            }));
        } else {
            row.emplaceBack(repeated.value(text, size, type, delivered, textValue));
        }
        return;
    }
    case FieldType::Blob:
        row.emplaceBack(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                   sqlite3_column_bytes(stmt, c)));
        return;
    case FieldType::Unknown:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER:
        row.emplaceBack(qlonglong(sqlite3_column_int64(stmt, c)));
        return;
    case SQLITE_FLOAT:
        row.emplaceBack(sqlite3_column_double(stmt, c));
        return;
    case SQLITE_BLOB:
        row.emplaceBack(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                   sqlite3_column_bytes(stmt, c)));
        return;
    default:
        row.emplaceBack(columnText(stmt, c));
    }
}

// The storage class of value `c` of the row under way, its raw size added
// to `rawBytes`. A number weighs its fixed size: asking SQLite for its bytes
// would first turn it into text, for every value of an open. The row is
// refused before a value that would pass the limit is converted.
int weigh(sqlite3_stmt *stmt, int c, qint64 &rawBytes, AnswerBudget &budget,
          qsizetype *textSize = nullptr)
{
    const int storage = sqlite3_column_type(stmt, c);
    if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) {
        const int size = sqlite3_column_bytes(stmt, c);
        if (textSize && storage == SQLITE_TEXT)
            *textSize = size;
        rawBytes += size;
        budget.expect(rawBytes);
    } else {
        rawBytes += qint64(sizeof(double));
    }
    return storage;
}

// The typed form's read of a number column's value that is not zero: only
// a null reads as zero, so such a value needs no question about its
// storage class, and it is what the rows' read makes of it whatever that
// class is (a text or a float in a column of whole numbers included). It
// weighs what a number weighs: that is what the answer carries. False,
// with nothing appended, for a zero and for columns of other types; SQLite
// reads a number out of a stored text without converting the value, so its
// storage class is asked after a zero as before any read.
bool appendNonZero(platform::remote::ColumnRows &rows, sqlite3_stmt *stmt, int c, FieldType type,
                   bool &delivered)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const sqlite3_int64 raw = sqlite3_column_int64(stmt, c);
        if (raw == 0)
            return false;
        const int n = int(raw);
        if (type == FieldType::SmallInt)
            delivered = delivered && n >= std::numeric_limits<qint16>::min() &&
                        n <= std::numeric_limits<qint16>::max();
        rows.appendInt(c, n);
        return true;
    }
    case FieldType::Float: {
        const double d = sqlite3_column_double(stmt, c);
        if (d == 0)
            return false;
        delivered = delivered && std::isfinite(d);
        rows.appendDouble(c, d);
        return true;
    }
    default:
        return false;
    }
}

// What the previous row of a column held, for the typed form: a repeated
// text shares the previous row's string, a repeated stamp its instant.
struct RepeatedCell
{
    std::string text;
    bool any = false;
    bool instant = false; // a date-time: `msecs` holds it, else `value`
    qint64 msecs = 0;
    QString string;
    QVariant value;
};

// appendValue for the typed form: the value goes into `rows`, column `c`,
// without a QVariant; `textSize` grows by its size in the answer's text
// (AnswerBudget). `storedTextSize` is the size of a value stored as text,
// or -1. Only for columns of a known type.
void appendTyped(platform::remote::ColumnRows &rows, sqlite3_stmt *stmt, int c, int storage,
                 qsizetype storedTextSize, FieldType type, RepeatedCell &repeated,
                 platform::remote::wire::LocalDateTimes &dates, bool &delivered, qint64 &textSize)
{
    if (storage == SQLITE_NULL) {
        rows.appendNull(c);
        textSize += AnswerBudget::kNullSize;
        return;
    }
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const int n = int(sqlite3_column_int64(stmt, c));
        if (type == FieldType::SmallInt)
            delivered = delivered && n >= std::numeric_limits<qint16>::min() &&
                        n <= std::numeric_limits<qint16>::max();
        rows.appendInt(c, n);
        textSize += AnswerBudget::kNumberSize;
        return;
    }
    case FieldType::Float: {
        const double d = sqlite3_column_double(stmt, c);
        delivered = delivered && std::isfinite(d);
        rows.appendDouble(c, d);
        textSize += AnswerBudget::kNumberSize;
        return;
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::DateTime: {
        if (storage != SQLITE_TEXT && type == FieldType::DateTime) {
            rows.appendNull(c);
            textSize += AnswerBudget::kNullSize;
            return;
        }
        const QByteArrayView bytes = textBytes(stmt, c, type, storedTextSize);
        const char *text = bytes.data();
        const int size = int(bytes.size());
        const bool same = repeated.any && repeated.text.size() == size_t(size) &&
                          std::memcmp(repeated.text.data(), text, size_t(size)) == 0;
        if (!same) {
            repeated.text.assign(text, size_t(size));
            repeated.any = true;
            if (type == FieldType::DateTime) {
                QDateTime otherwise;
                repeated.instant =
                    dates.instantFromText(QByteArrayView(text, size), repeated.msecs, otherwise);
                repeated.value = otherwise.isValid() ? QVariant(otherwise) : QVariant();
            } else {
                repeated.string = QString::fromUtf8(text, size);
            }
        }
        if (type != FieldType::DateTime) {
            rows.appendText(c, repeated.string);
            textSize += AnswerBudget::textSize(repeated.string.size());
        } else if (repeated.instant) {
            rows.appendStamp(c, repeated.msecs);
            textSize += AnswerBudget::kNumberSize;
        } else {
            // A date-time outside the day's plain offsets, or a bad text
            // (null), as the rows would hold it.
            delivered = delivered && platform::remote::wire::inDeliveredForm(type, repeated.value);
            rows.appendValue(c, repeated.value);
            textSize +=
                repeated.value.isValid() ? AnswerBudget::kNumberSize : AnswerBudget::kNullSize;
        }
        return;
    }
    case FieldType::Blob: {
        const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                               sqlite3_column_bytes(stmt, c));
        rows.appendBytes(c, bytes);
        textSize += AnswerBudget::bytesSize(bytes.size());
        return;
    }
    case FieldType::Unknown:
        break;
    }
    rows.appendNull(c); // never reached: such columns are read as rows
}

} // namespace

// A statement that passed every check, kept prepared for the next call with
// the same text and trust: the checks and the column declarations give the
// same answer every time until the schema changes, and SQLite prepares a
// statement again (through the authorizer) when it does.
struct SqliteReader::Kept
{
    Statement stmt;
    QStringList paramNames; // by position; empty: a parameter without a name
    QList<FieldDef> fields;
    int reprepared = 0;     // SQLite's count when the fields were read
    qsizetype rowsRead = 0; // by the last typed read: the room the next one takes
};

// The statements kept, by text, one cache for each trust; a statement
// reset holds no lock and no snapshot between calls.
struct SqliteReader::KeptStatements
{
    static constexpr int kSize = 64;
    QCache<QString, Kept> client{kSize};
    QCache<QString, Kept> server{kSize};

    QCache<QString, Kept> &of(Trust trust) { return trust == Trust::Client ? client : server; }
};

SqliteReader::SqliteReader(const QString &path, const QString &connectionName,
                           std::chrono::milliseconds statementTimeout, const AnswerLimits &limits,
                           bool uri)
    : m_connectionName(connectionName), m_guard(std::make_unique<Guard>()),
      m_statementTimeout(statementTimeout), m_limits(limits),
      m_kept(std::make_unique<KeptStatements>())
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000") +
                             (uri ? QStringLiteral(";QSQLITE_OPEN_URI") : QString()));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw SqlFailure(QStringLiteral("abrir «%1» para lectura").arg(path), error);
        }
        m_handle = sqliteHandleOf(db);
    }
    if (!m_handle) {
        QSqlDatabase::removeDatabase(m_connectionName);
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("El controlador de SQLite no da acceso a su conexión."));
    }
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Each company table gets a temporary view of the same name, which
    // unqualified names find first: client statements see through it only
    // the rows of the companies in the scope. It reads a hidden view, the
    // only one the authorizer lets read the table.
    QList<QByteArray> setup{QStringLiteral("CREATE TEMP TABLE %1 (cod_empr INTEGER PRIMARY KEY)")
                                .arg(QLatin1String(kScopeTable))
                                .toUtf8()};
    for (const TableDef *table : Catalog::companyTables()) {
        const QByteArray hidden = '"' + scopedViewName(table->name) + '"';
        setup.append("CREATE TEMP VIEW " + hidden + " AS SELECT * FROM main." +
                     table->name.toUtf8() + " WHERE " + Catalog::kCompanyColumn.toUtf8() +
                     " IN (SELECT cod_empr FROM temp." + kScopeTable + ")");
        setup.append("CREATE TEMP VIEW " + table->name.toUtf8() + " AS SELECT * FROM temp." +
                     hidden);
    }
    execute(setup);
    sqlite3_set_authorizer(m_handle, authorize, m_guard.get());
    sqlite3_progress_handler(m_handle, 10000, progress, m_guard.get());
}

void SqliteReader::execute(const QList<QByteArray> &statements)
{
    for (const QByteArray &sql : statements) {
        char *error = nullptr;
        if (sqlite3_exec(m_handle, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString why = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            throw RemoteError(
                ErrorCode::Database,
                QStringLiteral("No se pudo preparar la conexión de lectura: %1").arg(why));
        }
    }
}

void SqliteReader::setScope(const QList<int> &companies)
{
    if (m_scoped && companies == m_scope)
        return;
    QList<QByteArray> statements{QByteArray("DELETE FROM temp.") + kScopeTable};
    for (const int code : companies) {
        statements.append(QByteArray("INSERT OR IGNORE INTO temp.") + kScopeTable + " VALUES (" +
                          QByteArray::number(code) + ")");
    }
    sqlite3_set_authorizer(m_handle, nullptr, nullptr);
    try {
        execute(statements);
    } catch (...) {
        sqlite3_set_authorizer(m_handle, authorize, m_guard.get());
        m_scoped = false;
        throw;
    }
    sqlite3_set_authorizer(m_handle, authorize, m_guard.get());
    m_scope = companies;
    m_scoped = true;
}

// A deferred transaction on the reading connection: its first read takes
// the snapshot the later ones see. It writes nothing and takes no lock a
// writer of another connection waits for beyond that of a single read.
void SqliteReader::beginSnapshot()
{
    if (!sqlite3_get_autocommit(m_handle))
        return;
    sqlite3_set_authorizer(m_handle, nullptr, nullptr);
    const auto guard =
        qScopeGuard([this] { sqlite3_set_authorizer(m_handle, authorize, m_guard.get()); });
    execute({QByteArrayLiteral("BEGIN")});
}

void SqliteReader::endSnapshot() noexcept
{
    // A statement cancelled by its time limit may have ended it already.
    if (sqlite3_get_autocommit(m_handle))
        return;
    sqlite3_set_authorizer(m_handle, nullptr, nullptr);
    sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(m_handle))
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(m_handle, authorize, m_guard.get());
}

SqliteReader::~SqliteReader()
{
    m_kept.reset(); // finalized while the connection is open
    if (m_handle) {
        sqlite3_set_authorizer(m_handle, nullptr, nullptr);
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

DataPacket SqliteReader::select(const QString &sql, const ParamList &params, Trust trust)
{
    return selectAs(sql, params, trust, RowForm::Rows);
}

DataPacket SqliteReader::selectColumns(const QString &sql, const ParamList &params, Trust trust)
{
    return selectAs(sql, params, trust, RowForm::Columns);
}

DataPacket SqliteReader::selectAs(const QString &sql, const ParamList &params, Trust trust,
                                  RowForm form)
{
    // Checked and limited as a client's: SQLite keeps nothing of a
    // statement to reset either way.
    if (trust == Trust::Provider)
        trust = Trust::Client;
    m_guard->trust = trust;
    m_guard->denial.clear();
    QCache<QString, Kept> &kept = m_kept->of(trust);
    // A statement SQLite had to prepare again (the schema changed) is
    // prepared and checked afresh, and its fields read again.
    for (int attempt = 0;; ++attempt) {
        Kept *statement = kept.object(sql);
        const bool wasKept = statement != nullptr;
        if (!statement) {
            std::unique_ptr<Kept> fresh = prepare(sql);
            statement = fresh.get();
            kept.insert(sql, fresh.release());
        }
        if (std::optional<DataPacket> packet = run(*statement, params, wasKept, attempt < 2, form))
            return std::move(*packet);
        kept.remove(sql);
        m_guard->denial.clear();
    }
}

quint64 SqliteReader::statementsPrepared()
{
    return sPrepared.load();
}

std::unique_ptr<SqliteReader::Kept> SqliteReader::prepare(const QString &sql)
{
    ++sPrepared;
    const QByteArray utf8 = sql.toUtf8();
    const char *const end = utf8.constData() + utf8.size();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) {
        if (!m_guard->denial.isEmpty())
            throw RemoteError(ErrorCode::Refused, m_guard->denial);
        // A company table is a view to client statements, which SQLite
        // refuses to change before asking the authorizer.
        static const QRegularExpression view(
            QStringLiteral("^cannot modify (\\w+) because it is a view$"));
        const QRegularExpressionMatch written =
            view.match(QString::fromUtf8(sqlite3_errmsg(m_handle)));
        if (written.hasMatch()) {
            static const QRegularExpression deletes(QStringLiteral("\\bDELETE\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            refuse(QStringLiteral("solo se admiten consultas de lectura, y la instrucción %1 «%2».")
                       .arg(deletes.match(sql).hasMatch() ? QStringLiteral("borra filas de")
                                                          : QStringLiteral("modifica"),
                            written.captured(1)));
        }
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("Error en la consulta: %1")
                              .arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
    }
    if (!stmt)
        refuse(QStringLiteral("la consulta está vacía."));

    // Whatever follows the first statement must be blanks or comments.
    while (tail && tail < end) {
        sqlite3_stmt *next = nullptr;
        const char *after = nullptr;
        rc = sqlite3_prepare_v2(m_handle, tail, int(end - tail), &next, &after);
        if (next)
            sqlite3_finalize(next);
        if (rc != SQLITE_OK || next)
            refuse(QStringLiteral("se admite una sola instrucción, y el texto tiene más de una."));
        if (!after || after <= tail)
            break;
        tail = after;
    }
    m_guard->denial.clear();

    if (sqlite3_stmt_isexplain(stmt.get()))
        refuse(QStringLiteral("no se admite EXPLAIN."));
    requireSelect(sql);
    if (!sqlite3_stmt_readonly(stmt.get()))
        refuse(QStringLiteral("la instrucción no es de solo lectura."));

    auto kept = std::make_unique<Kept>();
    const int paramCount = sqlite3_bind_parameter_count(stmt.get());
    for (int i = 1; i <= paramCount; ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt.get(), i);
        kept->paramNames.append(!name || name[0] == '?' ? QString() : QString::fromUtf8(name + 1));
    }
    const int columns = sqlite3_column_count(stmt.get());
    kept->fields.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
        FieldDef field = fieldFromDeclaredType(name, latin(sqlite3_column_decltype(stmt.get(), c)));
        if (const TableDef *table =
                Catalog::table(latin(sqlite3_column_table_name(stmt.get(), c)))) {
            if (const ColumnDef *column =
                    table->column(latin(sqlite3_column_origin_name(stmt.get(), c))))
                field.required = column->notNull;
        }
        kept->fields.append(field);
    }
    kept->reprepared = sqlite3_stmt_status(stmt.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
    kept->stmt = std::move(stmt);
    return kept;
}

std::optional<DataPacket> SqliteReader::run(Kept &kept, const ParamList &params, bool wasKept,
                                            bool mayRetry, RowForm form)
{
    const Statement &stmt = kept.stmt;
    // Back to its start and without values, kept for the next call.
    const auto reset = qScopeGuard([&stmt] {
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
    });
    for (qsizetype i = 0; i < kept.paramNames.size(); ++i) {
        const QString &paramName = kept.paramNames[i];
        if (paramName.isEmpty()) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("La consulta usa un parámetro sin nombre; nombre cada "
                                             "parámetro como :NOMBRE."));
        }
        const Param *param = findParam(params, paramName);
        if (!param) {
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("Falta el valor del parámetro «%1» de la consulta.").arg(paramName));
        }
        bind(stmt.get(), int(i) + 1, *param);
    }

    DataPacket packet;
    packet.fields = kept.fields;
    const int columns = int(kept.fields.size());
    const Trust trust = m_guard->trust;
    int rc = SQLITE_OK;

    m_guard->late = false;
    m_guard->cancelled = false;
    if (trust == Trust::Client)
        m_guard->deadline = std::chrono::steady_clock::now() + m_statementTimeout;
    else
        m_guard->deadline.reset();
    AnswerBudget budget(m_limits);
    try {
        std::vector<RepeatedText> repeated(static_cast<size_t>(columns));
        platform::remote::wire::LocalDateTimes dates;
        std::vector<FieldType> types;
        types.reserve(size_t(columns));
        bool delivered = true;
        for (const FieldDef &field : std::as_const(packet.fields)) {
            types.push_back(field.type);
            delivered = delivered && field.type != FieldType::Unknown;
        }
        // Typed columns need every type known beforehand; a column of
        // unknown type is settled from all its values (settleFieldTypes).
        if (form == RowForm::Columns && delivered) {
            auto rows = std::make_shared<platform::remote::ColumnRows>(columns, kept.rowsRead);
            std::vector<RepeatedCell> cells(static_cast<size_t>(columns));
            while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
                qint64 rawBytes = 0;
                qint64 textSize = 0;
                for (int c = 0; c < columns; ++c) {
                    const FieldType type = types[size_t(c)];
                    if (appendNonZero(*rows, stmt.get(), c, type, delivered)) {
                        rawBytes += qint64(sizeof(double));
                        textSize += AnswerBudget::kNumberSize;
                        continue;
                    }
                    qsizetype storedTextSize = -1;
                    const int storage = weigh(stmt.get(), c, rawBytes, budget, &storedTextSize);
                    appendTyped(*rows, stmt.get(), c, storage, storedTextSize, type,
                                cells[size_t(c)], dates, delivered, textSize);
                }
                rows->endRow();
                budget.expect(rawBytes);
                budget.take(textSize);
            }
            kept.rowsRead = rows->rowCount();
            rows->squeeze();
            packet.columns = std::move(rows);
            packet.delivered = delivered;
        }
        while (!packet.columns && (rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(columns);
            qint64 rawBytes = 0;
            for (int c = 0; c < columns; ++c) {
                const int storage = weigh(stmt.get(), c, rawBytes, budget);
                appendValue(row, stmt.get(), c, storage, types[size_t(c)], repeated[size_t(c)],
                            dates, delivered);
            }
            budget.expect(rawBytes);
            budget.take(row);
            packet.rows.append(std::move(row));
        }
        if (!packet.columns)
            packet.delivered = delivered;
    } catch (...) {
        m_guard->deadline.reset();
        throw;
    }
    m_guard->deadline.reset();
    if (rc == SQLITE_INTERRUPT && m_guard->late) {
        throw RemoteError(ErrorCode::Invalid, statementTimedOut(m_statementTimeout));
    }
    if (rc == SQLITE_INTERRUPT && m_guard->cancelled)
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("Se canceló la consulta."));
    // Prepared again by SQLite since its fields were read, or, kept from
    // an earlier call, failing to be (a changed schema): the caller starts
    // afresh.
    const bool preparedAgain =
        sqlite3_stmt_status(stmt.get(), SQLITE_STMTSTATUS_REPREPARE, 0) != kept.reprepared;
    const bool failedAgain =
        wasKept && (rc == SQLITE_SCHEMA || rc == SQLITE_AUTH || rc == SQLITE_ERROR);
    if (mayRetry && (preparedAgain || failedAgain))
        return std::nullopt;
    if (rc != SQLITE_DONE) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("Error al leer los datos: %1")
                              .arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
    }
    if (packet.columns && !packet.delivered) {
        // A value out of its type's range (a small integer too large, an
        // infinite float) takes the trip the rows take.
        packet = platform::remote::withRows(std::move(packet));
    }
    settleFieldTypes(packet);
    return packet;
}

StatementCancel::StatementCancel(const std::atomic<bool> &cancelled) : m_previous(tCancelled)
{
    tCancelled = &cancelled;
}

StatementCancel::~StatementCancel()
{
    tCancelled = m_previous;
}

} // namespace appserver
