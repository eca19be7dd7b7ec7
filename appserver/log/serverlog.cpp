// The server's log stream: one writer, whole lines, time and level on each.
#include "appserver/log/serverlog.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace appserver::serverlog {

namespace {

// One write call per line, so lines of several processes never mix.
void writeToStandardError(const QString &line)
{
    // toUtf8() comes first because a character may take several bytes; the loop below counts
    // bytes, not characters.
    const QByteArray bytes = line.toUtf8() + '\n';
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    // write() may take only part of the bytes, as a pipe can, so the loop goes on from the first
    // byte not yet taken. A result of 0 or less gives up the rest of this line.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0)
            break;
        data += n;
        left -= size_t(n);
    }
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
    return QStringLiteral("info");
}

void qtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Level level = Level::Warning;
    if (type == QtDebugMsg || type == QtInfoMsg)
        level = Level::Info;
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        level = Level::Error;
    // A missing category and Qt's own "default" both become "qt", so a plain qWarning("x") is
    // logged as "qt: x".
    const QString category = context.category && qstrcmp(context.category, "default") != 0
                                 ? QString::fromLatin1(context.category)
                                 : QStringLiteral("qt");
    write(level, category + QStringLiteral(": ") + message);
    if (type == QtFatalMsg) {
        // The line is still in the queue here, and abort() runs no destructors, so without this
        // wait the reason for the end could be lost.
        flush();
        std::abort();
    }
}

std::atomic<bool> &started()
{
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

std::shared_ptr<LogQueue> queue()
{
    // Never destroyed: what Qt says while the process tears its statics
    // down still finds the stream (main() flushes it before that).
    static const auto *stream = [] {
        auto *made =
            new std::shared_ptr<LogQueue>(std::make_shared<LogQueue>(writeToStandardError));
        // Set once the queue exists, so that flush() can tell whether there is one without calling
        // queue(), which would start a writer thread.
        started().store(true);
        return made;
    }();
    return *stream;
}

void flush()
{
    // A process that never logged has no writer to wait for.
    if (started().load())
        queue()->flush();
}

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QString trimmed = text.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // Blanks before the break are cut and white space after it is skipped, so "a \r\n\n  b"
        // becomes "a | b": the \r has already turned into a blank and goes with the others.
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

void write(Level level, const QString &text)
{
    // Taken on the caller's thread: the lambda may run much later, and the line must carry the
    // time of the event.
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    queue()->post([at, level, text] {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
        // A local QDateTime prints no offset in ISO form; fixing it to its own offset from UTC
        // adds the "+01:00".
        return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODateWithMs) + u' ' +
               levelWord(level) + u' ' + oneLine(text);
    });
}

void installQtMessageHandler()
{
    qInstallMessageHandler(qtMessage);
}

void postgresNotice(void *, const char *message)
{
    write(Level::Warning, QStringLiteral("postgresql: ") + QString::fromUtf8(message));
}

} // namespace appserver::serverlog
