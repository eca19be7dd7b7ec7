/*
 * Reads a new password from standard input. At a terminal it is asked for twice with the echo off,
 * and the two must match; from a pipe or file one line is taken without a prompt. The terminal's
 * settings are kept in globals while the echo is off, because the signal handler needs them to put
 * the terminal back. An empty password is refused either way.
 */
#include "appserver/passwordinput.h"

#include "platform/remote/remoteerror.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The terminal as it was, to put back when the prompt is interrupted.
termios g_terminal;
volatile std::sig_atomic_t g_quiet = 0;

// Puts the echo back, then raises the signal again under its default action, so that the process
// still ends by that signal.
extern "C" void restoreTerminal(int signal)
{
    if (g_quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string readLine()
{
    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line.push_back(char(c));
    // Input with Windows line ends leaves a \r before the \n, which would otherwise become part of
    // the password.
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

QString promptQuietly(const QString &prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // g_terminal must be filled before the handlers are installed, as they write it back. When the
    // settings cannot be read, the prompt goes on with the terminal unchanged.
    if (tcgetattr(STDIN_FILENO, &g_terminal) == 0) {
        termios quiet = g_terminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        std::signal(SIGINT, restoreTerminal);
        std::signal(SIGTERM, restoreTerminal);
        g_quiet = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::string line = readLine();
    if (g_quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminal);
    g_quiet = 0;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::fputs("\n", stderr);
    return takeText(line);
}

} // namespace

QString readNewPassword(const QString &account)
{
    QString password;
    if (isatty(STDIN_FILENO)) {
        password = promptQuietly(QStringLiteral("Contraseña nueva de %1: ").arg(account));
        const QString again = promptQuietly(QStringLiteral("Repita la contraseña: "));
        if (again != password)
            throw RemoteError(ErrorCode::Invalid, QStringLiteral("Las contraseñas no coinciden."));
    } else {
        std::string line = readLine();
        password = takeText(line);
    }
    // End of input without a line arrives here too, since readLine() then returns an empty string.
    if (password.isEmpty())
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La contraseña no puede estar vacía."));
    return password;
}

} // namespace appserver
