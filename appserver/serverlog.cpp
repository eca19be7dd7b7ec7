// The server's log stream: one writer, whole lines, time and level on each.
#include "appserver/serverlog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace appserver::serverlog {

namespace {

// Made at the first call, so a line logged while other files' statics are being built already
// finds it.
std::mutex &logMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString levelWord(Level level)
{
    switch (level) {
    case Level::Info:
        return QStringLiteral("info");
    case Level::Warning:
        return QStringLiteral("aviso");
    case Level::Error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("info");
}

void qtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Level level = Level::Warning;
    if (type == QtDebugMsg || type == QtInfoMsg)
        level = Level::Info;
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        level = Level::Error;
    const QString category = context.category && qstrcmp(context.category, "default") != 0
                                 ? QString::fromLatin1(context.category)
                                 : QStringLiteral("qt");
    write(level, category + QStringLiteral(": ") + message);
    // write() has returned by now, and it writes on the calling thread, so the message is already
    // out when the process aborts.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QString trimmed = text.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A run of breaks gives a single separator: "uno  \n\n\tdos" becomes "uno | dos". The trim
        // above means no separator opens or closes the line.
        if (c == u'\n') {
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            out += QStringLiteral(" | ");
            while (i + 1 < trimmed.size() && trimmed.at(i + 1).isSpace())
                ++i;
        } else if (c.category() == QChar::Other_Control) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // Held until the whole line is out, also when it takes several write() calls. The conversion
    // to bytes is done before it, so threads do not wait for that. The mutex is not recursive:
    // nothing below may log, through Qt included, or the thread would wait for itself.
    std::lock_guard lock(logMutex());
    // One write call, so lines of several threads or processes never mix.
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    // Goes on after a partial write from the first byte not taken; a result of 0 or less drops
    // what is left of the line.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0)
            break;
        data += n;
        left -= size_t(n);
    }
}

void write(Level level, const QString &text)
{
    // Read before waiting for the mutex, so the time is that of the call; lines of different
    // threads may thus come out slightly out of order.
    const QDateTime now = QDateTime::currentDateTime();
    writeLine(now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) + u' ' +
              levelWord(level) + u' ' + oneLine(text));
}

void installQtMessageHandler()
{
    // From here qtMessage() may be called on whichever thread logs through Qt.
    qInstallMessageHandler(qtMessage);
}

void postgresNotice(void *, const char *message)
{
    // libpq ends its notices with a line break, which the trim in oneLine() takes off.
    write(Level::Warning, QStringLiteral("postgresql: ") + QString::fromUtf8(message));
}

} // namespace appserver::serverlog
