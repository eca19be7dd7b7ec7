/*
 * Prompts for a line with echo switched off and puts the terminal back whether the read ends or a
 * signal cuts it short. promptWithoutEcho shares g_saved and g_echoOff with restoreAndReraise
 * because a signal handler gets only the signal number. Both are file-wide, so one prompt can run
 * at a time.
 */
#include "platform/core/terminalprompt.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace platform::core {

namespace {

// Terminal settings to put back if the user interrupts the prompt, so the
// shell is not left without echo.
termios g_saved;
volatile std::sig_atomic_t g_echoOff = 0;

// Once echo is back, the default action is reinstalled and the signal raised again, so the process
// still ends by that signal.
extern "C" void restoreAndReraise(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

QString promptWithoutEcho(const QString &prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);

    // Fails when standard input is a pipe or file; terminal and signal handlers then stay
    // untouched.
    const bool terminalSettings = tcgetattr(STDIN_FILENO, &g_saved) == 0;
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    if (terminalSettings) {
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        previousInt = std::signal(SIGINT, restoreAndReraise);
        previousTerm = std::signal(SIGTERM, restoreAndReraise);
        g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }

    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line.push_back(char(c));
    // Input ending in CR LF leaves a CR here: "abc\r\n" gives "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_echoOff = 0;
    if (terminalSettings) {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
    // The user's Enter was not echoed, so the line break is written here.
    std::fputs("\n", stderr);

    const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

} // namespace platform::core
