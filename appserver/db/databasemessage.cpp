/*
 * Turns a QSqlError into two things: a Spanish message for the user and a line with the driver's
 * text for the server log. The message functions log first, then classify the error and look up
 * the fixed text for its class. The log line goes to the server log, or to the innermost
 * HeldFailureLog alive on the same thread. Those holders form a stack through a thread-local
 * pointer, so they must end in the reverse order of their creation.
 */
#include "appserver/db/databasemessage.h"

#include "appserver/log/serverlog.h"

#include <cstdio>

namespace appserver {

namespace {

// Innermost holder of this thread, null when there is none; the older ones are reached through
// m_outer.
thread_local HeldFailureLog *tHeld = nullptr;

enum class Known { None, NotADatabase, ReadOnly, CannotOpen, NoPermission, Unreachable };

// SQLite names its failures by primary result code (the low byte of the
// native code), PostgreSQL by SQLSTATE; the texts cover drivers that give
// neither.
Known classify(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText() + u' ' + error.driverText();
    bool numeric = false;
    // Extended codes keep the primary code in the low byte: 1032 is 4 * 256 + 8, so the mask gives
    // 8 and the failure counts as ReadOnly.
    const int sqlite = code.toInt(&numeric) & 0xff;
    if ((numeric && sqlite == 26) || text.contains(QLatin1String("file is not a database")))
        return Known::NotADatabase;
    if ((numeric && sqlite == 8) || text.contains(QLatin1String("readonly database")))
        return Known::ReadOnly;
    if ((numeric && sqlite == 14) || text.contains(QLatin1String("unable to open database")))
        return Known::CannotOpen;
    if (code == QLatin1String("42501") || text.contains(QLatin1String("permission denied")))
        return Known::NoPermission;
    // SQLSTATE classes are prefixes: 08 is a connection failure, 28 a refused sign-on, and 57P
    // covers states such as 57P01, a shutdown by the administrator.
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("28")) ||
        code.startsWith(QLatin1String("57P")) ||
        text.contains(QLatin1String("Connection refused")) ||
        text.contains(QLatin1String("could not connect")) ||
        text.contains(QLatin1String("server closed the connection")) ||
        text.contains(QLatin1String("no connection to the server")) ||
        text.contains(QLatin1String("could not translate host name")) ||
        text.contains(QLatin1String("authentication failed")))
        return Known::Unreachable;
    // The name of the database stands between the two parts of this message, so each part is
    // looked for separately.
    if (text.contains(QLatin1String("database")) && text.contains(QLatin1String("does not exist")))
        return Known::Unreachable;
    return Known::None;
}

// Gives an empty text for None; databaseMessage relies on that to fall back to its general
// message.
QString knownMessage(Known known)
{
    switch (known) {
    case Known::NotADatabase:
        return QStringLiteral("El archivo no es una base de datos de Vandra. Elija el archivo de "
                              "la base de datos de la nómina.");
    case Known::ReadOnly:
        return QStringLiteral("La base de datos es de solo lectura: los cambios no se pueden "
                              "guardar. Pida al administrador permiso de escritura sobre el "
                              "archivo y su carpeta.");
    case Known::CannotOpen:
        return QStringLiteral("No se pudo abrir el archivo de la base de datos. Compruebe que "
                              "existe y que tiene permiso para leerlo y escribirlo.");
    case Known::NoPermission:
        return QStringLiteral("La cuenta con la que el servidor de aplicaciones entra en su base "
                              "de datos no tiene los permisos necesarios. Avise al "
                              "administrador.");
    case Known::Unreachable:
        return QStringLiteral("El servidor de aplicaciones no puede comunicarse con su base de "
                              "datos. Intente de nuevo más tarde o avise al administrador.");
    case Known::None:
        break;
    }
    return QString();
}

} // namespace

QString readOnlyDatabaseMessage()
{
    return knownMessage(Known::ReadOnly);
}

void logDatabaseFailure(const QString &what, const QSqlError &error)
{
    // Some errors carry no database text; error.text() then keeps the log line from ending without
    // a reason.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString line = QStringLiteral("error de la base de datos al %1: %2").arg(what, text);
    if (tHeld)
        tHeld->m_lines.append(line);
    else
        serverlog::write(serverlog::Level::Error, line);
}

HeldFailureLog::HeldFailureLog() : m_outer(tHeld)
{
    tHeld = this;
}

HeldFailureLog::~HeldFailureLog()
{
    // The outer holder becomes current again before the lines are passed on. They go to it when
    // there is one, so its drop() can still forget them; only the outermost holder writes to the
    // log.
    tHeld = m_outer;
    for (const QString &line : std::as_const(m_lines)) {
        if (m_outer)
            m_outer->m_lines.append(line);
        else
            serverlog::write(serverlog::Level::Error, line);
    }
}

QString databaseMessage(const QString &what, const QSqlError &error)
{
    logDatabaseFailure(what, error);
    const QString known = knownMessage(classify(error));
    if (!known.isEmpty())
        return known;
    return QStringLiteral("Error de la base de datos al %1. El detalle quedó en el registro del "
                          "servidor de aplicaciones.")
        .arg(what);
}

QString openFailureMessage(const QString &displayName, const QSqlError &error)
{
    // The name goes into the log line alone; the returned text does not contain it.
    logDatabaseFailure(QStringLiteral("abrir «%1»").arg(displayName), error);
    const Known known = classify(error);
    if (known != Known::None)
        return knownMessage(known);
    // An unrecognised failure to open is told as an unreachable database, where databaseMessage
    // would give its general text.
    return knownMessage(Known::Unreachable);
}

} // namespace appserver
