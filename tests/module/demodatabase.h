#pragma once

#include <QString>
#include <QTemporaryDir>

// The app server's demo database, made afresh in a temporary directory for
// one test run, and the texts a host signs on to it with: the "local"
// protocol, the file as the alias, and the demo account as the demo data
// state it (demoSignOn), in company 1.
class DemoDatabase final
{
public:
    // `fileName` is the file's name in the directory; any text a file name
    // may hold, blanks included.
    explicit DemoDatabase(const QString &fileName = QStringLiteral("demo.sqlite"));

    static QString protocol() { return QStringLiteral("local"); }
    // The database file, as the alias names it.
    const QString &alias() const { return m_alias; }
    const QString &user() const { return m_user; }
    const QString &password() const { return m_password; }
    static QString company() { return QStringLiteral("1"); }
    // The directory the file is in, for other files of the test.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_alias;
    QString m_user;
    QString m_password;
};
