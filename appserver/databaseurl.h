#pragma once

#include <QString>

namespace appserver {

// Where the server's database is. Accepted forms:
//   /path/to/file.sqlite, relative/file.db   an SQLite file
//   sqlite:/path/to/file, sqlite:///path      the same, explicitly
//   postgresql://..., postgres://...          a PostgreSQL connection URL
class DatabaseUrl final
{
public:
    enum class Kind { Sqlite, PostgreSql };

    // Throws RemoteError(Invalid) with a Spanish message for an empty text.
    static DatabaseUrl parse(const QString &text);

    Kind kind() const { return m_kind; }
    // SQLite: the absolute file path. PostgreSQL: the connection URL as given.
    const QString &target() const { return m_target; }
    // For messages: the file path, or the URL without its password.
    QString displayName() const;

private:
    Kind m_kind = Kind::Sqlite;
    QString m_target;
};

} // namespace appserver
