#pragma once

#include "platform/core/export.h"

#include "appserver/db/dialect.h"
#include "appserver/db/readonlyreader.h"

#include <QSqlQuery>
#include <QVariantList>

#include <functional>

namespace appserver {

// One connection to one kind of database, as Database uses it: one
// implementation per database (db/sqlite, db/postgres), chosen by the URL,
// so that Database itself asks no question of which one it holds. Where a
// call says `prepared`, the implementation tells whether it prepared a
// statement for it now (Database counts them). Failures are SqlFailures or
// RemoteErrors (code Database), as Database documents them.
class VANDRA_EXPORT DatabaseBackend
{
public:
    virtual ~DatabaseBackend() = default;

    virtual const Dialect &dialect() const = 0;
    // The reader of client statements, on connections of its own.
    virtual ReadOnlyReader &reader() = 0;
    // Changes are refused (see Database::isReadOnly).
    virtual bool isReadOnly() const { return false; }
    // The role client statements run as, where the database has roles.
    virtual QString readerRole() const { return QString(); }

    virtual QSqlQuery exec(const QString &sql, const QVariantList &binds, const QString &what,
                           bool *prepared) = 0;
    // A self-committing write run to its end, its RETURNING rows.
    virtual QList<QVariantList> writeReturning(const QString &sql, const QVariantList &binds,
                                               const QString &what, bool *prepared) = 0;
    // A query judged by `verify` (see Database::execAlong); without an
    // override it runs now.
    virtual void execAlong(const QString &sql, const QVariantList &binds, const QString &what,
                           std::function<void(QSqlQuery &)> verify, bool *prepared)
    {
        QSqlQuery query = exec(sql, binds, what, prepared);
        verify(query);
    }
    virtual void settle() {}
    virtual void dropWaiting() {}
    virtual void releaseStatements() noexcept {}

    // Whether dataVersion() tells of changes committed elsewhere (its value
    // belongs to this connection); where it does not, the database tells
    // of them otherwise (see sessionwatch).
    virtual bool hasDataVersion() const { return false; }
    virtual qint64 dataVersion(bool *prepared)
    {
        *prepared = false;
        return -1;
    }

    virtual platform::remote::DataPacket select(const QString &sql,
                                                const platform::remote::ParamList &params,
                                                ReadOnlyReader::Trust trust,
                                                platform::remote::RowForm form) = 0;
    virtual void connectReader() {}

    // See Database::connectionLost() and closedWhileIdle().
    virtual bool connectionLost() const { return false; }
    virtual bool closedWhileIdle() { return false; }
};

} // namespace appserver
