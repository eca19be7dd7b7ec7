/*
 * Scans the start of an SQL text by hand, without parsing it, and throws a refusal when the first
 * word is not one that opens a query.
 */
#include "appserver/db/statementshape.h"

#include "platform/remote/remoteerror.h"

namespace appserver {

QString firstKeyword(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // Stops on the line break itself, which the next turn skips as a blank.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment swallows the rest, so the keyword comes out empty.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

QString refusal(const QString &why)
{
    return QStringLiteral("Consulta rechazada: %1").arg(why);
}

void requireSelect(const QString &sql)
{
    const QString keyword = firstKeyword(sql);
    if (keyword == QLatin1String("SELECT") || keyword == QLatin1String("WITH"))
        return;
    throw platform::remote::RemoteError(
        platform::remote::ErrorCode::Refused,
        refusal(keyword.isEmpty()
                    ? QStringLiteral("la consulta está vacía.")
                    : QStringLiteral("solo se admiten consultas SELECT, y la instrucción empieza "
                                     "con %1.")
                          .arg(keyword)));
}

} // namespace appserver
