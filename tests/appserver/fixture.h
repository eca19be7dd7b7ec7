#pragma once

#include "appserver/db/database.h"
#include "appserver/http/httpserver.h"
#include "appserver/service/requesthandler.h"
#include "platform/remote/client.h"

#include <QTemporaryDir>

#include <memory>
#include <thread>

// Where a fixture's server runs: its database (an SQLite file in a temporary
// directory, or a schema of its own in the PostgreSQL database VANDRA_TEST_PG
// names) and the way to it (in process, or HTTP to a server on loopback).
struct Backend
{
    bool postgres = false;
    bool http = false;

    // "sqlite, local", "sqlite, http", "postgresql, local", "postgresql, http".
    QString name() const;
    static Backend fromName(const QString &name);
    // Why the backend cannot run here (PostgreSQL without VANDRA_TEST_PG);
    // empty when it can.
    QString unavailable() const;
};

// A schema of its own in the PostgreSQL database VANDRA_TEST_PG names, for
// one fixture or test; dropped with this object.
class PostgresSchema final
{
public:
    PostgresSchema();
    ~PostgresSchema();
    PostgresSchema(const PostgresSchema &) = delete;
    PostgresSchema &operator=(const PostgresSchema &) = delete;

    // VANDRA_TEST_PG working in the schema.
    const QString &url() const { return m_url; }

private:
    QString m_name;
    QString m_url;
};

// A small server database:
//   companies 1 "Empresa Uno", 2 "Empresa Dos", 3 "Empresa Tres";
//   concepts 1 "Sueldo", 2 "Horas extras" (company 1), 1 "Sueldo dos" (company 2);
//   prototypes 1 "Activos" (P), 2 "Liquidados" (L) of company 1;
//   parameter rows (1, 2025, "G") with associated company 2, and (2, 2025, "E");
//   programs VNmConce, VNmBepro, VNmTnomi, VNmTprot (its path has blanks);
//   accounts ANA (type U; companies 1 and 2; every program but VNmTprot),
//   LUIS (type A; company 1; every program) and BAJA (disabled), all with
//   the password kPassword.
class ServerFixture final
{
public:
    static inline const QString kPassword = QStringLiteral("clave de prueba");

    // The global data of a test that runs once per backend: a column
    // "backend" with one row per backend (see VANDRA_BACKEND_FIXTURE).
    static void addBackendRows(bool withHttp = true);
    // The ways the module signs on to a server: "local" (an SQLite file in
    // process), and "http" to a server on either database.
    static void addSignOnRows();

    explicit ServerFixture(Backend backend = {});
    ~ServerFixture();

    const Backend &backend() const { return m_backend; }
    // The database as the server is told it: a file path or a PostgreSQL URL.
    QString databaseUrl() const;
    // SQLite backends: the file (what the "local" sign-on names).
    QString databasePath() const { return m_backend.postgres ? QString() : m_url; }
    appserver::ServerSettings settings() const;
    // A new way to the server, as another client would have: a transport
    // over a handler of its own, or an HTTP connection of its own.
    std::shared_ptr<platform::remote::Transport> transport() const;
    // A client logged in as `user` through a transport of its own.
    platform::remote::Client login(const QString &user) const;
    // HTTP backends: the server's address.
    QString httpAddress() const;
    // HTTP backends: serves HTTPS from now on, with a certificate of its own
    // for 127.0.0.1 (tlsCertificate(), which clients trust as its authority).
    void serveTls();
    QString tlsCertificate() const;

    // SQLite backends: a copy of the file, everything written into it, made
    // read-only (mode 0444) as `path`.
    void readOnlyCopy(const QString &path);

    // Direct access to the database, for checks behind the server's back.
    appserver::Database &db();
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Every row of a statement, its values joined by '|' in the same form on
    // every database: null as "-", numbers as the shortest text, text
    // without trailing blanks, date-times as ISO text.
    QStringList rows(const QString &sql, const QVariantList &binds = {});

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    std::unique_ptr<PostgresSchema> m_schema;
    QString m_url;
    std::unique_ptr<appserver::Database> m_db;
    void startServer(const QString &certificate, const QString &key);
    void stopServer();

    std::unique_ptr<appserver::HttpServer> m_server;
    std::thread m_serving;
    QString m_certificate;
};

// In a test's init(): `member` becomes the fixture of the backend row under
// way, or the row is skipped with the reason.
#define VANDRA_BACKEND_FIXTURE(member)                                                             \
    do {                                                                                           \
        QFETCH_GLOBAL(QString, backend);                                                           \
        const Backend chosen = Backend::fromName(backend);                                         \
        if (!chosen.unavailable().isEmpty())                                                       \
            QSKIP(qPrintable(chosen.unavailable()));                                               \
        member = std::make_unique<ServerFixture>(chosen);                                          \
    } while (false)

// The row of `packet` whose `column` equals `value`, or -1.
int rowWhere(const platform::remote::DataPacket &packet, const QString &column,
             const QVariant &value);
int fieldIndex(const platform::remote::DataPacket &packet, const QString &name);
