/*
 * Sorts the operator's text into a database kind and its target: the PostgreSQL schemes are tried
 * first, and whatever is left counts as an SQLite path.
 */
#include "appserver/databaseurl.h"

#include "platform/remote/remoteerror.h"

#include <QFileInfo>
#include <QUrl>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

DatabaseUrl DatabaseUrl::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("No se indicó la base de datos."));
    DatabaseUrl url;
    if (trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        url.m_kind = Kind::PostgreSql;
        url.m_target = trimmed;
        return url;
    }
    QString path = trimmed;
    if (path.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        path = path.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2);
    }
    if (path.isEmpty())
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("No se indicó el archivo SQLite."));
    url.m_kind = Kind::Sqlite;
    // Resolved against the working directory now, so a later change of directory cannot make it
    // mean another file.
    url.m_target = QFileInfo(path).absoluteFilePath();
    return url;
}

QString DatabaseUrl::displayName() const
{
    if (m_kind == Kind::Sqlite)
        return m_target;
    QUrl url(m_target);
    return url.toString(QUrl::RemovePassword);
}

} // namespace appserver
