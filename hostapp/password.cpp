/*
 * Obtains the sign-on password from a named file, the environment or the terminal. An empty
 * optional means the source gave none, which differs from an empty password: an empty file yields
 * the latter.
 */
#include "hostapp/password.h"

#include "platform/core/exception.h"
#include "platform/core/terminalprompt.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

namespace {

constexpr char kVariable[] = "VANDRA_PASSWORD";

// Why a file could not be opened, in Spanish (Qt's own text is English).
QString openFailure(const QFile &file)
{
    if (!file.exists())
        return QStringLiteral("no existe.");
    if (file.error() == QFileDevice::PermissionsError)
        return QStringLiteral("no tiene permiso para leerlo.");
    return QStringLiteral("no se pudo abrir.");
}

} // namespace

std::optional<QString> givenPassword(const QString &passwordFile)
{
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::core::Exception(
                QStringLiteral("No se puede leer el archivo de contraseña %1: %2")
                    .arg(passwordFile, openFailure(file)));
        QByteArray line = file.readLine();
        // Only the line ending goes, "\n" before "\r": "abc \r\n" becomes "abc ", its trailing
        // space kept.
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString password = QString::fromUtf8(line);
        line.fill('\0');
        return password;
    }
    // A variable set to an empty text still counts as given.
    if (qEnvironmentVariableIsSet(kVariable)) {
        const QString password = qEnvironmentVariable(kVariable);
        qunsetenv(kVariable);
        return password;
    }
    return std::nullopt;
}

std::optional<QString> promptPassword()
{
    // With redirected input nobody can answer, so no prompt is shown.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    return platform::core::promptWithoutEcho(QStringLiteral("Contraseña: "));
}
