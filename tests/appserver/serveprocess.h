#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// A vandra-appserver serving a database on loopback (any free port), started
// as the operator starts it; stopped with SIGKILL if still running at the end.
// Its log (standard error) goes to a file, so that a test that does not read
// it never holds the server up.
class ServeProcess final
{
public:
    explicit ServeProcess(const QString &database, const QStringList &extra = {});
    ~ServeProcess();

    bool started() const { return !m_address.isEmpty(); }
    // "http://127.0.0.1:PORT"
    const QString &address() const { return m_address; }
    // The standard output and the log so far (for failure messages).
    QString output();
    QStringList logLines();
    // The first line of the log after the first `skip` ones that contains
    // `text`, waiting up to `ms` for it; empty when none came.
    QString waitForLogLine(const QString &text, qsizetype skip, int ms);

    void terminate() { m_process.terminate(); }
    // SIGHUP, as `systemctl reload` sends it.
    void hangUp();
    void kill() { m_process.kill(); }
    // True when it ended within `ms`; exitCode() then tells how.
    // waitForFinished answers false for a process that has already ended.
    bool waitForExit(int ms)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QTemporaryFile m_log;
    QProcess m_process;
    QString m_address;
    QByteArray m_output;
};
