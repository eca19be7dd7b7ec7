#pragma once

#include "platform/core/export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace appserver {

// Where the server's database is. Accepted forms:
//   /path/to/file.sqlite, relative/file.db   an SQLite file
//   sqlite:/path/to/file, sqlite:///path      the same, explicitly
//   ...?mode=ro after an SQLite file          the file opened read-only
//                                             (browsing an archived copy)
//   postgresql://[user[:password]@][host][:port]/database[?key=value&...]
//   postgres://...                            a PostgreSQL connection URL; the
//                                             keys are libpq's (sslmode,
//                                             options, connect_timeout, ...)
// A password is better kept in the PostgreSQL password file (~/.pgpass or
// PGPASSFILE) than in the URL, where other users of the machine may see it.
class VANDRA_EXPORT DatabaseUrl final
{
public:
    enum class Kind { Sqlite, PostgreSql };

    // The parts of a PostgreSQL URL; empty parts take libpq's defaults.
    struct Postgres
    {
        QString host;
        int port = -1;
        QString database;
        QString user;
        QString password;
        QList<std::pair<QString, QString>> options;
    };

    // Throws RemoteError(Invalid) with a Spanish message for an empty text or
    // a PostgreSQL URL that cannot be read.
    static DatabaseUrl parse(const QString &text);

    Kind kind() const { return m_kind; }
    // SQLite: the absolute file path. PostgreSQL: the connection URL as given.
    const QString &target() const { return m_target; }
    // SQLite: whether "?mode=ro" asked for the file read-only.
    bool readOnlyRequested() const { return m_readOnly; }
    // For messages and logs: the file path, or the URL without its password.
    // Worked out once: sessions are looked up under it at every request.
    const QString &displayName() const { return m_display; }

    // PostgreSQL only.
    const Postgres &postgres() const { return m_postgres; }
    // The same database reached as another role (no password: libpq takes it
    // from the password file or the server trusts the role).
    DatabaseUrl asUser(const QString &user) const;
    // A libpq connection string with every value quoted.
    QByteArray connectInfo() const;
    // The options beyond host, port, database, user and password as the Qt
    // driver takes them ("key='value';...").
    QString driverOptions() const;

private:
    Kind m_kind = Kind::Sqlite;
    QString m_target;
    QString m_display;
    bool m_readOnly = false;
    Postgres m_postgres;
};

} // namespace appserver
