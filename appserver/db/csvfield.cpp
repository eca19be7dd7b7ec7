/*
 * Builds CSV output in two steps: csvField guards and quotes each text, and writeCsvLine joins the
 * results without quoting anything itself.
 */
#include "appserver/db/csvfield.h"

#include "platform/remote/remoteerror.h"

#include <QIODevice>

namespace appserver {

QString csvField(const QString &text, bool number)
{
    QString value = text;
    if (!number && !value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    // The apostrophe is among the triggers, so a guarded text is quoted as well: =A1 becomes
    // "'=A1".
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
        value.contains(QLatin1Char('\''))) {
        // Inner quotes are doubled before the outer pair is added, which must stay single.
        value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

void writeCsvLine(QIODevice &out, const QStringList &fields)
{
    const QByteArray line = (fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    if (out.write(line) != line.size()) {
        throw platform::remote::RemoteError(
            platform::remote::ErrorCode::Internal,
            QStringLiteral("No se pudo escribir el archivo: %1").arg(out.errorString()));
    }
}

} // namespace appserver
