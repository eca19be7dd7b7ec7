/*
 * Reads the text that says where the database is and gives it back in the forms its users need. A
 * text that starts with a PostgreSQL scheme is split into its parts; anything else is taken as an
 * SQLite path. For PostgreSQL, parse() fills the parts once, and connectInfo() and driverOptions()
 * build their strings from them. asUser() changes the parts, the URL and the display name
 * together, so that all three name the same role.
 */
#include "appserver/db/databaseurl.h"

#include "platform/remote/remoteerror.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

[[noreturn]] void badUrl(const QString &why)
{
    throw RemoteError(
        ErrorCode::Invalid,
        QStringLiteral("La dirección de la base de datos PostgreSQL no es válida: %1").arg(why));
}

// libpq's quoting of a value in a connection string.
QByteArray quoted(const QString &value)
{
    // Backslash and single quote are the two characters libpq wants escaped inside quotes: d'oro
    // becomes 'd\'oro'.
    QByteArray out("'");
    for (const char c : value.toUtf8()) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '\'';
}

DatabaseUrl::Postgres parsePostgres(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Not QUrl's own text: it quotes the whole URL, password included.
    if (!url.isValid())
        badUrl(QStringLiteral("se esperaba postgresql://[usuario@][servidor][:puerto]/base"));
    DatabaseUrl::Postgres pg;
    pg.host = url.host(QUrl::FullyDecoded);
    pg.port = url.port(-1);
    pg.user = url.userName(QUrl::FullyDecoded);
    pg.password = url.password(QUrl::FullyDecoded);
    pg.database = url.path(QUrl::FullyDecoded);
    // The path of a URL begins with a slash that is not part of the database name.
    if (pg.database.startsWith(QLatin1Char('/')))
        pg.database = pg.database.mid(1);
    if (pg.database.isEmpty())
        badUrl(QStringLiteral("falta el nombre de la base de datos."));
    // The names are written unquoted into the connection strings, so nothing but lower-case
    // letters and underscores may pass.
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!key.match(name).hasMatch())
            badUrl(QStringLiteral("la opción «%1» no es una opción de PostgreSQL.").arg(name));
        // The Qt driver separates its options with ';'.
        if (value.contains(QLatin1Char(';')))
            badUrl(QStringLiteral("el valor de la opción «%1» no puede llevar «;».").arg(name));
        // Names with a field of their own are stored there and kept out of options; otherwise
        // connectInfo() would write them twice.
        if (name == QLatin1String("host"))
            pg.host = value;
        else if (name == QLatin1String("port"))
            pg.port = value.toInt();
        else if (name == QLatin1String("user"))
            pg.user = value;
        else if (name == QLatin1String("password"))
            pg.password = value;
        else if (name == QLatin1String("dbname"))
            pg.database = value;
        else
            pg.options.append({name, value});
    }
    return pg;
}

// A password can stand before the host or in the query as password=, so both places are cleared.
QString withoutPassword(const QString &target)
{
    QUrl url(target);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString(QUrl::RemovePassword);
}

} // namespace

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
        url.m_postgres = parsePostgres(trimmed);
        url.m_display = withoutPassword(trimmed);
        return url;
    }
    QString path = trimmed;
    static const QLatin1String readOnly("?mode=ro");
    // The suffix is cut before the scheme is looked at, so it works with a plain path and with the
    // sqlite: forms alike.
    if (path.endsWith(readOnly)) {
        url.m_readOnly = true;
        path.chop(readOnly.size());
    }
    if (path.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        path = path.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2);
    }
    if (path.isEmpty())
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("No se indicó el archivo SQLite."));
    url.m_kind = Kind::Sqlite;
    // A relative path is fixed against the current directory now, so a later change of directory
    // does not move it.
    url.m_target = QFileInfo(path).absoluteFilePath();
    url.m_display = url.m_target;
    return url;
}

DatabaseUrl DatabaseUrl::asUser(const QString &user) const
{
    // The password belongs to the old role, so it is cleared in the parts as well as in the URL.
    DatabaseUrl other = *this;
    other.m_postgres.user = user;
    other.m_postgres.password.clear();
    QUrl url(m_target);
    url.setUserName(user);
    url.setPassword(QString());
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    // A user= left in the query would win over the new name if the URL were parsed again.
    query.removeAllQueryItems(QStringLiteral("user"));
    url.setQuery(query);
    other.m_target = url.toString();
    other.m_display = withoutPassword(other.m_target);
    return other;
}

QByteArray DatabaseUrl::connectInfo() const
{
    QByteArray info;
    // An empty value is left out rather than written as '', so libpq applies its own default. A
    // port of -1, meaning none was given, is turned into an empty text for this reason.
    const auto add = [&info](const char *key, const QString &value) {
        if (value.isEmpty())
            return;
        if (!info.isEmpty())
            info += ' ';
        info += key;
        info += '=';
        info += quoted(value);
    };
    add("host", m_postgres.host);
    add("port", m_postgres.port > 0 ? QString::number(m_postgres.port) : QString());
    add("dbname", m_postgres.database);
    add("user", m_postgres.user);
    add("password", m_postgres.password);
    for (const auto &[key, value] : m_postgres.options)
        add(key.toLatin1().constData(), value);
    return info;
}

QString DatabaseUrl::driverOptions() const
{
    // With sslmode=require and connect_timeout=5 the result is
    // sslmode='require';connect_timeout='5'. The semicolon is the separator, which is why
    // parsePostgres refuses it inside a value.
    QStringList parts;
    for (const auto &[key, value] : m_postgres.options)
        parts.append(key + QLatin1Char('=') + QString::fromUtf8(quoted(value)));
    return parts.join(QLatin1Char(';'));
}

} // namespace appserver
