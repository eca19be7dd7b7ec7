#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of vandra-appserver as an administrator types it: its exit code
// and what it printed, standard output and error together. The test's
// target defines VANDRA_APPSERVER_EXE.
struct AppserverRun
{
    int exitCode = -1;
    QString output;
};

inline AppserverRun appserverCommand(const QStringList &args, const QString &input = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VANDRA_APPSERVER_EXE), args);
    process.write(input.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        process.kill();
    return AppserverRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                        QString::fromUtf8(process.readAll())};
}
