/*
 * Gives the server one connection object whose work is done by a backend chosen once, at
 * construction, from the kind of URL. The server's own statements pass through a Counted guard
 * that feeds process-wide counters; client reads through select() do not. Transaction is built on
 * exec() and holds a reference to its Database, which must outlive it.
 */
#include "appserver/db/database.h"

#include "appserver/db/backend.h"
#include "appserver/db/databasemessage.h"
#include "appserver/db/history.h"
#include "appserver/db/postgres/pgvalue.h"
#include "appserver/db/postgres/postgresbackend.h"
#include "appserver/db/sqlite/sqlitebackend.h"
#include "platform/remote/remoteerror.h"

#include <atomic>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// Qt registers connections by name for the whole process, so each object needs its own. The atomic
// counter keeps names distinct across threads, starting at appserver-1.
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("appserver-%1").arg(++counter);
}

struct Counters
{
    std::atomic<quint64> executed{0};
    std::atomic<quint64> prepared{0};
};
// Shared by all Database objects on all threads and never reset here, so a count for one request
// is the difference between two readings.
Counters s_counters;

// One statement of the server's own, and its preparation when the backend
// made one (counted even when the statement then fails).
class Counted final
{
public:
    Counted() { ++s_counters.executed; }
    ~Counted()
    {
        if (m_prepared)
            ++s_counters.prepared;
    }
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;
    // Points into a guard on the caller's stack, so it is good only until that call ends. The flag
    // is read when the guard is destroyed.
    bool *prepared() { return &m_prepared; }

private:
    bool m_prepared = false;
};

} // namespace

Database::Database(const DatabaseUrl &url, OpenMode mode, const DatabaseOptions &options)
    : m_url(url), m_connectionName(nextConnectionName())
{
    if (url.kind() == DatabaseUrl::Kind::PostgreSql) {
        m_backend = std::make_unique<PostgresBackend>(url, m_connectionName, options);
    } else {
        // The triggers that append the history call these.
        m_backend = std::make_unique<SqliteBackend>(url, m_connectionName, mode == OpenMode::Create,
                                                    options, &History::registerSqliteFunctions);
    }
}

// Defined here because the header only forward-declares DatabaseBackend, and unique_ptr needs the
// full type to delete it.
Database::~Database() = default;

const Dialect &Database::dialect() const
{
    return m_backend->dialect();
}

bool Database::isReadOnly() const
{
    return m_backend->isReadOnly();
}

void Database::requireWritable() const
{
    if (isReadOnly())
        throw RemoteError(ErrorCode::Database, readOnlyDatabaseMessage());
}

QString Database::readerRole() const
{
    return m_backend->readerRole();
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds, const QString &what)
{
    Counted counted;
    return m_backend->exec(sql, binds, what, counted.prepared());
}

QList<QVariantList> Database::writeReturning(const QString &sql, const QVariantList &binds,
                                             const QString &what)
{
    Counted counted;
    return m_backend->writeReturning(sql, binds, what, counted.prepared());
}

void Database::releaseStatements() noexcept
{
    m_backend->releaseStatements();
}

bool Database::hasDataVersion() const
{
    return m_backend->hasDataVersion();
}

qint64 Database::dataVersion()
{
    // Returns before the guard is made, so a database without data versions adds nothing to the
    // counters.
    if (!m_backend->hasDataVersion())
        return -1;
    Counted counted;
    return m_backend->dataVersion(counted.prepared());
}

Database::StatementCounts Database::statementCounts()
{
    // The values are read one after another; while other threads run statements they need not
    // belong to the same moment.
    return {s_counters.executed.load(), s_counters.prepared.load(), pgRoundTrips(), pgStatements()};
}

void Database::execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                         std::function<void(QSqlQuery &)> verify)
{
    // Counted when handed over, not when it runs, so a statement that dropWaiting() later discards
    // is still in the executed count.
    Counted counted;
    m_backend->execAlong(sql, binds, what, std::move(verify), counted.prepared());
}

void Database::settle()
{
    m_backend->settle();
}

void Database::dropWaiting()
{
    m_backend->dropWaiting();
}

bool Database::hasTable(const QString &name)
{
    QSqlQuery query =
        exec(dialect().tableExistsSql(), {name}, QStringLiteral("buscar la tabla %1").arg(name));
    return query.next();
}

void Database::scopeReads(const QList<int> &companies)
{
    m_backend->reader().setScope(companies);
}

void Database::beginReadSnapshot()
{
    m_backend->reader().beginSnapshot();
}

void Database::endReadSnapshot() noexcept
{
    m_backend->reader().endSnapshot();
}

platform::remote::DataPacket Database::select(const QString &sql,
                                              const platform::remote::ParamList &params,
                                              ReadOnlyReader::Trust trust,
                                              platform::remote::RowForm form)
{
    return m_backend->select(sql, params, trust, form);
}

void Database::connectReader()
{
    m_backend->connectReader();
}

bool Database::connectionLost() const
{
    return m_backend->connectionLost();
}

bool Database::closedWhileIdle()
{
    return m_backend->closedWhileIdle();
}

// If a step here throws, the object was never built and its destructor sends no ROLLBACK. Opening
// and committing count as statements too: an empty committed transaction adds 2 to executed.
Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.requireWritable();
    // A statement left open would keep the snapshot the write starts from.
    m_db.releaseStatements();
    m_db.exec(m_db.dialect().beginWriteSql(), {}, QStringLiteral("iniciar la transacción"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // stack, which would end the process.
    try {
        m_db.exec(QStringLiteral("ROLLBACK"), {}, QStringLiteral("deshacer la transacción"));
    } catch (...) {
        // The connection is gone or the database already rolled back.
    }
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"), {}, QStringLiteral("confirmar la transacción"));
    // Cleared only once COMMIT has succeeded. If it throws, m_open stays true and the destructor
    // still tries to roll back.
    m_open = false;
}

} // namespace appserver
