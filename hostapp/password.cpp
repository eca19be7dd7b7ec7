#include "hostapp/password.h"

#include "platform/ui/exception.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kVariable[] = "VANDRA_PASSWORD";

// Terminal settings to put back if the user interrupts the prompt, so the
// shell is not left without echo.
struct termios g_saved;
volatile std::sig_atomic_t g_echoOff = 0;

extern "C" void restoreAndReraise(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

QString promptWithoutEcho()
{
    std::fputs("Contraseña: ", stderr);
    std::fflush(stderr);

    const bool terminalSettings = tcgetattr(STDIN_FILENO, &g_saved) == 0;
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    if (terminalSettings) {
        struct termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        previousInt = std::signal(SIGINT, restoreAndReraise);
        previousTerm = std::signal(SIGTERM, restoreAndReraise);
        g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }

    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line.push_back(char(c));

    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_echoOff = 0;
    if (terminalSettings) {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
    std::fputs("\n", stderr);

    const QString password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    line.assign(line.size(), '\0');
    return password;
}

} // namespace

std::optional<QString> givenPassword(const QString &passwordFile)
{
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::ui::Exception(
                QStringLiteral("No se puede leer el archivo de contraseña %1: %2")
                    .arg(passwordFile, file.errorString()));
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString password = QString::fromUtf8(line);
        line.fill('\0');
        return password;
    }
    if (qEnvironmentVariableIsSet(kVariable)) {
        const QString password = qEnvironmentVariable(kVariable);
        qunsetenv(kVariable);
        return password;
    }
    return std::nullopt;
}

std::optional<QString> promptPassword()
{
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    return promptWithoutEcho();
}
