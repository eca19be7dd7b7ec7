// vandra --pdf: the window's print command for the current company written
// to a PDF file by the program itself, headless, on the demo database.

#include "tests/module/demodatabase.h"
#include "tests/platform/report/pdfcheck.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only standard output comes back. A program that cannot start gives an empty text, so the failure
// shows in the caller's text checks.
QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TstVandraPdf : public QObject
{
    Q_OBJECT

private:
    // Returns the exit code, or -1 for a time-out or a crash. After a time-out `*messages` is left
    // as it was.
    int runVandra(const QString &pdf, QByteArray *messages)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANDRA_PASSWORD"), m_base.password());
        process.setProcessEnvironment(environment);
        // With both channels merged, `messages` also holds what the program writes to standard
        // error.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VANDRA_PATH),
                      {"--offscreen", "--pdf", pdf, "--alias", m_base.alias(), "--user",
                       m_base.user(), "--company", DemoDatabase::company()});
        // A program that reads its standard input gets end of file at once instead of waiting
        // there until the time limit.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *messages = process.readAll();
        // The exit code means something only after a normal exit, so a crash becomes -1 and cannot
        // pass for 0.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    DemoDatabase m_base;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void writesTheReportOfTheCurrentCompany()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // The blanks and the accented letter check that the name reaches the program as one
        // argument, unchanged.
        const QString pdf = m_dir.filePath(QStringLiteral("parámetros de la empresa.pdf"));
        QByteArray messages;
        QCOMPARE(runVandra(pdf, &messages), 0);
        VERIFY_PDF_VALID(pdf);
        const QString info = output(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QStringLiteral("Author:          Vandra")), qPrintable(info));
        QVERIFY(info.contains(
            QStringLiteral("Subject:         Parámetros de Participación de Utilidades")));
        // 612 x 792 points at 72 to the inch is 8.5 x 11 inches.
        QVERIFY(info.contains(QStringLiteral("612 x 792 pts (letter)")));
        const QString text = output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (const QString &s :
             {QStringLiteral("Página: 1"), QStringLiteral("Módulo - Reporte Definición"),
              QStringLiteral("Año Proceso:"), QStringLiteral("Liquida por:"),
              QStringLiteral("Número de Registros de Detalle: "),
              QStringLiteral("Vandra: ZUdIzodi"), QStringLiteral("Usuario: ") + m_base.user()})
            QVERIFY2(text.contains(s), qPrintable(s + u'\n' + text.left(2000)));
        // The tax number, stored as a double, prints as its digits.
        static const QRegularExpression nit(QStringLiteral("NIT: \\d+\\n"));
        // The digits must run up to the line end: "NIT: 800123.0" fails at the point and "NIT:
        // 8.001e+08" at the first one too.
        QVERIFY2(text.contains(nit), qPrintable(text.left(600)));
        QVERIFY(!text.contains(QStringLiteral("e+")));
    }

    void anUnwritableFileIsAnError()
    {
        QByteArray messages;
        // The folder no/existe is never made inside the temporary one, so the file cannot be
        // created.
        const QString pdf = m_dir.filePath(QStringLiteral("no/existe/informe.pdf"));
        QVERIFY(runVandra(pdf, &messages) != 0);
        // A crash or a time-out is also "not 0" above; the text shows that the program itself
        // reported the error.
        QVERIFY2(messages.contains("No se pudo crear el archivo"), messages.constData());
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TstVandraPdf)
#include "tst_vandra_pdf.moc"
