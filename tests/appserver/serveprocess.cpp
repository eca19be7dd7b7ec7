/*
 * Runs the server executable as a child process and learns its port by searching the output for
 * the start line. The constructor blocks until that line fills m_address, the process ends or 20
 * seconds pass; without an address started() is false. Standard output collects in m_output, while
 * the log file is read afresh from its beginning at each look.
 */
#include "serveprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

ServeProcess::ServeProcess(const QString &database, const QStringList &extra)
{
    // The temporary file has no name until it is opened.
    m_log.open();
    m_process.setStandardErrorFile(m_log.fileName());
    m_process.start(QStringLiteral(VANDRA_APPSERVER_EXE),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--db"), database,
                                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                        extra);
    static const QRegularExpression listening(QStringLiteral("escuchando en (https?://[^ ]+)"));
    const QDeadlineTimer deadline(20000);
    // The start line is a line of the log, on standard error.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(50);
        m_output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(output());
        if (match.hasMatch()) {
            m_address = match.captured(1);
            return;
        }
    }
}

ServeProcess::~ServeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServeProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    QFile log(m_log.fileName());
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(m_output + log.readAll());
}

QStringList ServeProcess::logLines()
{
    QFile log(m_log.fileName());
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ServeProcess::hangUp()
{
    // Without a process the id is 0, and kill() would then signal the test's own process group.
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGHUP);
}

QString ServeProcess::waitForLogLine(const QString &text, qsizetype skip, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The log is read at least once, even when `ms` is 0. `skip` counts non-empty lines, as
    // logLines() drops the others.
    do {
        const QStringList lines = logLines();
        for (qsizetype i = skip; i < lines.size(); ++i) {
            if (lines.at(i).contains(text))
                return lines.at(i);
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return QString();
}
