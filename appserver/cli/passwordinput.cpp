/*
 * Obtains a new password from the terminal or from piped input, and passes both through the same
 * final check for emptiness, so a caller receives either a usable text or an exception.
 */
#include "appserver/cli/passwordinput.h"

#include "platform/core/terminalprompt.h"
#include "platform/remote/remoteerror.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

std::string readLine()
{
    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line.push_back(char(c));
    // Lines ending in CRLF: "abc\r\n" gives "abc". Other spaces are kept as part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

QString takeText(std::string &bytes)
{
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    std::fill(bytes.begin(), bytes.end(), '\0');
    return text;
}

} // namespace

QString readNewPassword(const QString &account)
{
    QString password;
    if (isatty(STDIN_FILENO)) {
        password = platform::core::promptWithoutEcho(
            QStringLiteral("Contraseña nueva de %1: ").arg(account));
        const QString again =
            platform::core::promptWithoutEcho(QStringLiteral("Repita la contraseña: "));
        if (again != password)
            throw RemoteError(ErrorCode::Invalid, QStringLiteral("Las contraseñas no coinciden."));
    } else {
        std::string line = readLine();
        password = takeText(line);
    }
    // Needed for both sources: two empty entries at the terminal match each other, and piped input
    // that ends at once gives an empty line.
    if (password.isEmpty())
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La contraseña no puede estar vacía."));
    return password;
}

} // namespace appserver
