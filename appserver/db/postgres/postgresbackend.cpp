/*
 * Runs the server's statements and client reads against PostgreSQL. The constructor opens a
 * connection through Qt's driver, takes the libpq handle out of it and builds the statement runner
 * on that handle, then a reader for the reader role. Statements go to the runner, which may hold
 * back a check queued by execAlong(); select() sends that check beside a client read and judges it
 * before the rows are handed out. The driver owns the shared handle, so both helpers must be gone
 * before close() removes the connection.
 */
#include "appserver/db/postgres/postgresbackend.h"

#include "appserver/db/databasemessage.h"
#include "appserver/db/databaseoptions.h"
#include "appserver/db/postgres/pgwait.h"
#include "appserver/db/postgres/postgresconnection.h"
#include "appserver/db/postgres/postgresdialect.h"
#include "appserver/db/postgres/postgresreader.h"
#include "appserver/db/sqlfailure.h"
#include "platform/remote/remoteerror.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <libpq-fe.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

PostgresBackend::PostgresBackend(const DatabaseUrl &url, const QString &connectionName,
                                 const DatabaseOptions &options)
    : m_connectionName(connectionName), m_dialect(std::make_unique<PostgresDialect>())
{
    const DatabaseUrl::Postgres &pg = url.postgres();
    {
        // The name must be unique to this object: addDatabase() replaces a connection already
        // registered under it. The inner block ends this handle before close() can run below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        db.setHostName(pg.host);
        if (pg.port > 0)
            db.setPort(pg.port);
        db.setDatabaseName(pg.database);
        db.setUserName(pg.user);
        db.setPassword(pg.password);
        // Making the connection has a limit too, and a peer that goes
        // silent is noticed (see pgwait.h).
        const std::chrono::milliseconds limit = pgWaitLimit(options.statementTimeout);
        QString connectOptions = url.driverOptions();
        // The bounds come separated by spaces while Qt's driver wants semicolons: "a=1 b=2"
        // becomes "a=1;b=2". No value among them may therefore contain a space.
        const QString bounds = QString::fromUtf8(pgConnectOptions(url.connectInfo(), limit))
                                   .replace(QLatin1Char(' '), QLatin1Char(';'));
        if (!bounds.isEmpty())
            connectOptions += (connectOptions.isEmpty() ? QString() : QStringLiteral(";")) + bounds;
        db.setConnectOptions(connectOptions);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            // Qt wants no handle left on a connection being removed, so this one is emptied first;
            // the error was copied out before that.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            // The URL names the server and account: for the log, not the user.
            throw RemoteError(ErrorCode::Database, openFailureMessage(url.displayName(), error));
        }
        const QVariant handle = db.driver()->handle();
        // The variant holds a pointer to the handle, under either spelling of its type. The name
        // is checked first because the cast itself checks nothing.
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 ||
                                 qstrcmp(handle.typeName(), "pg_conn*") == 0))
            m_conn = *static_cast<PGconn *const *>(handle.constData());
        if (m_conn)
            m_pg = std::make_unique<PostgresConnection>(m_conn, db.driver(),
                                                        pgWaitLimit(options.statementTimeout));
    }
    if (!m_conn) {
        close();
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("El controlador de PostgreSQL no da acceso a su "
                                         "conexión."));
    }
    // A constructor that throws never reaches the destructor, so the connection has to be removed
    // by hand here.
    try {
        // Notices (a cascade, a transaction already open) are no news to the
        // server and would only fill its output.
        bool prepared = false;
        m_pg->exec(QStringLiteral("SET client_min_messages = warning"), {},
                   QStringLiteral("ejecutar una instrucción"), &prepared);
        const QString role =
            options.readerRole.isEmpty() ? PostgresReader::defaultRole() : options.readerRole;
        m_reader = std::make_unique<PostgresReader>(m_conn, url.asUser(role),
                                                    options.statementTimeout, options.answerLimits);
        // The hook keeps a plain pointer to the runner, so the reader must not be used once m_pg
        // is gone.
        m_reader->setBeforeOwnerUse([connection = m_pg.get()] { connection->settle(); });
    } catch (...) {
        m_pg.reset();
        close();
        throw;
    }
}

PostgresBackend::~PostgresBackend()
{
    m_reader.reset();
    m_pg.reset();
    close();
}

void PostgresBackend::close() noexcept
{
    {
        // With false, a closed connection is not reopened merely to be closed again.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

const Dialect &PostgresBackend::dialect() const
{
    return *m_dialect;
}

ReadOnlyReader &PostgresBackend::reader()
{
    return *m_reader;
}

QString PostgresBackend::readerRole() const
{
    return m_reader->readerUrlUser();
}

QSqlQuery PostgresBackend::exec(const QString &sql, const QVariantList &binds, const QString &what,
                                bool *prepared)
{
    return m_pg->exec(sql, binds, what, prepared);
}

QList<QVariantList> PostgresBackend::writeReturning(const QString &sql, const QVariantList &binds,
                                                    const QString &what, bool *prepared)
{
    QSqlQuery query = m_pg->exec(sql, binds, what, prepared);
    QList<QVariantList> rows;
    // A statement that returns no rows has an empty record, and the result is an empty list.
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        rows.append(std::move(row));
    }
    return rows;
}

void PostgresBackend::execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                                std::function<void(QSqlQuery &)> verify, bool *prepared)
{
    // Normally this only queues the check. An earlier one still waiting is settled first and may
    // throw here; this one's failure surfaces from whichever later call judges it.
    m_pg->along(sql, binds, what, std::move(verify), prepared);
}

void PostgresBackend::settle()
{
    m_pg->settle();
}

void PostgresBackend::dropWaiting()
{
    // A check not yet sent is forgotten; one already sent still has its answer read and judged, so
    // this can throw.
    m_pg->dropCheck();
}

platform::remote::DataPacket PostgresBackend::select(const QString &sql,
                                                     const platform::remote::ParamList &params,
                                                     ReadOnlyReader::Trust trust,
                                                     platform::remote::RowForm /*form*/)
{
    // No check is sent beside such a read: that would leave the server's connection in pipeline
    // mode until collect().
    if (trust == ReadOnlyReader::Trust::Server)
        return m_reader->select(sql, params, trust);
    // What waits on the server's connection goes beside the read: one
    // round trip for both.
    m_pg->sendAlong();
    platform::remote::DataPacket packet;
    try {
        packet = m_reader->select(sql, params, trust);
    } catch (...) {
        // A check that does not hold says more than the read's failure;
        // but when the read's connection broke or went silent, the check's
        // (to the same server) is given up rather than waited for again.
        if (m_reader->connectionLost())
            m_pg->giveUp();
        else
            m_pg->collect();
        throw;
    }
    // Throws if the check does not hold, and the packet already read is then discarded.
    m_pg->collect();
    return packet;
}

void PostgresBackend::connectReader()
{
    m_reader->connectReader();
}

bool PostgresBackend::connectionLost() const
{
    // PQstatus() reports what libpq already knows, without a round trip.
    return PQstatus(m_conn) != CONNECTION_OK || m_reader->connectionLost();
}

bool PostgresBackend::closedWhileIdle()
{
    return PostgresReader::closedWhileIdle(m_conn) || m_reader->readerClosedWhileIdle();
}

} // namespace appserver
