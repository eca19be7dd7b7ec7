#pragma once

// Every PDF a test writes must pass qpdf's structural check: viewers rebuild
// a damaged file silently, strict readers, printers and archives do not.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

// Fails the running test with qpdf's words when the file is damaged.
#define VERIFY_PDF_VALID(path)                                                                     \
    do {                                                                                           \
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())                      \
            QFAIL("qpdf is not installed (scripts/setup installs it)");                            \
        QProcess qpdfCheck;                                                                        \
        qpdfCheck.setProcessChannelMode(QProcess::MergedChannels);                                 \
        qpdfCheck.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), (path)});              \
        QVERIFY(qpdfCheck.waitForFinished(60000));                                                 \
        QVERIFY2(qpdfCheck.exitStatus() == QProcess::NormalExit && qpdfCheck.exitCode() == 0,      \
                 qPrintable(QString::fromLocal8Bit(qpdfCheck.readAll())));                         \
    } while (false)
