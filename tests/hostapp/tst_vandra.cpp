/*
 * Runs the real program as a child process and judges it from outside, by its exit code, its
 * output and the picture it saves. The tests build an argument list and an environment, pass both
 * to runVandra, and compare the returned Run. Variables that could change the outcome are set or
 * removed in a copy of the environment, so the test's own process stays as it was. Several tests
 * also search the output for the password, which must not appear there whether the run succeeds or
 * fails.
 */
#include "platform/ui/forms/mainmenu.h"
#include "platform/ui/forms/menuitem.h"
#include "tests/module/demodatabase.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Serves as the password in the runs that are meant to fail. It has to be a text that none of the
// expected messages contains, or the search for it in the output would find a false match.
constexpr char kSecret[] = "Zq7-secreto-no-visible";

struct Run
{
    // Stays -1 when the program could not start, hung or crashed, which sets those cases apart
    // from the codes 0, 1 and 2 the tests expect.
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

Run runVandra(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // With the two streams merged, a single search of the output covers both, for the expected
    // message as well as for the password.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VANDRA_PATH), arguments);
    // Closes the child's standard input, so a read from it meets the end of the input instead of
    // waiting for someone to type.
    process.closeWriteChannel();
    Run run;
    // Also false when the program never started. After 60 seconds it is killed and waited for, so
    // that no child is left running when QProcess is destroyed, and the Run goes back with -1 and
    // no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so only a normal exit passes its code on.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

} // namespace

class TstVandra : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the data functions, which already read the account and the alias from m_base to
    // build their rows.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_base.emplace();
    }

    void screenshotOfTheEmbeddedWindow_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("password from the environment") << false;
        QTest::newRow("password from a file") << true;
    }
    void screenshotOfTheEmbeddedWindow()
    {
        QFETCH(bool, fromFile);
        // Each row writes to its own file, so the picture left by the first cannot make the second
        // pass.
        const QString picture = m_dir.filePath(QStringLiteral("ventana-%1.png").arg(fromFile));
        QStringList arguments{"--offscreen",  "--screenshot",     picture,
                              "--alias",      m_base->alias(),    "--user",
                              m_base->user(), "--company",        DemoDatabase::company(),
                              "--params",     "uno \"AND X = 1\""};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // --offscreen must do it
        if (fromFile) {
            const QString path = m_dir.filePath(QStringLiteral("clave"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file ends in a newline, as a text editor would leave it. The sign-on succeeds
            // only if that newline is not taken as part of the password.
            file.write(m_base->password().toUtf8() + '\n');
            // Closing flushes the file, which the child is about to read.
            file.close();
            arguments << "--password-file" << path;
        } else {
            environment.insert(QStringLiteral("VANDRA_PASSWORD"), m_base->password());
        }

        const Run run = runVandra(arguments, environment);
        QVERIFY2(run.exitCode == 0, run.output.constData());
        QVERIFY(!run.output.contains(m_base->password().toUtf8()));
        const QImage image(picture);
        QVERIFY(!image.isNull());
        // The host's window takes the size of the module's window it embeds:
        // its 725 × 563 client area under its menu bar.
        QWidget moduleWindow;
        // The height of a menu bar depends on the font and the style, so a bar like the module's
        // is built here and measured. If it came to 22 pixels, the picture would have to be 563 +
        // 22 = 585 high.
        platform::ui::MainMenu menu(&moduleWindow);
        auto *archivo = new platform::ui::MenuItem(&moduleWindow);
        archivo->setCaption(QStringLiteral("&Archivo"));
        archivo->add(new platform::ui::MenuItem(&moduleWindow));
        menu.add(archivo);
        QCOMPARE(image.size(), QSize(725, 563 + menu.sizeHint().height()));
    }

    // The codes fall into two groups: 2 when the options or the sign-on texts are not acceptable,
    // and 1 when they are but the work then fails, as with a module that can't be loaded or
    // servers that don't answer.
    void failuresAreReportedWithoutThePassword_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // All that a sign-on needs except the password, which each row adds or leaves out through
        // its `password` column.
        const QStringList complete{"--offscreen",  "--alias",   m_base->alias(),        "--user",
                                   m_base->user(), "--company", DemoDatabase::company()};
        QTest::newRow("password as an option")
            << QStringList{"--offscreen", "--password", kSecret} << true << 2
            << QByteArray("La contraseña no se acepta como opción");
        QTest::newRow("module that does not exist")
            << complete + QStringList{"--module", m_dir.filePath("no-existe.qmdl")} << true << 1
            << QByteArray("No se pudo cargar el módulo");
        QTest::newRow("company that is not a number")
            << QStringList{"--offscreen", "--alias", "demo", "--user", "DEMO", "--company", "uno"}
            << true << 2
            << QByteArray("vandra: La empresa debe ser un código numérico entre -32768 y 32767. "
                          "Use --company.");
        // Without a screen no dialog asks for what is missing.
        QTest::newRow("texts missing") << QStringList{"--offscreen"} << true << 2
                                       << QByteArray("vandra: Falta el archivo de la base de datos "
                                                     "SQLite. Use --alias.\n"
                                                     "vandra: Falta el usuario. Use --user.\n"
                                                     "vandra: Falta el código de la empresa. Use "
                                                     "--company.\n");
        QTest::newRow("https without server")
            << QStringList{"--offscreen", "--protocol", "https", "--user", "DEMO", "--company", "1"}
            << true << 2 << QByteArray("vandra: Falta el servidor. Use --server.\n");
        // One text names two servers, loopback ports 1 and 2, where nothing is expected to listen.
        // The message must list both with the protocol put before them, which shows that the text
        // was split at the comma and neither server was left out.
        QTest::newRow("no server of the list answers")
            << QStringList{"--offscreen",
                           "--protocol",
                           "http",
                           "--server",
                           "127.0.0.1:1, 127.0.0.1:2",
                           "--alias",
                           "demo",
                           "--user",
                           "DEMO",
                           "--company",
                           "1"}
            << true << 1
            << QByteArray("No se pudo conectar con ninguno de los servidores de aplicaciones "
                          "(http://127.0.0.1:1, http://127.0.0.1:2); compruebe que estén en "
                          "marcha y que las direcciones sean correctas.");
        QTest::newRow("password missing")
            << complete << false << 2
            << QByteArray("vandra: Falta la contraseña. Use --password-file o la variable "
                          "VANDRA_PASSWORD.\n");
    }
    void failuresAreReportedWithoutThePassword()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, password);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed first, or a password set in the tester's shell would supply the one that the
        // last row needs to be missing.
        environment.remove(QStringLiteral("VANDRA_PASSWORD"));
        if (password)
            environment.insert(QStringLiteral("VANDRA_PASSWORD"), QString::fromLatin1(kSecret));
        const Run run = runVandra(arguments, environment);
        QCOMPARE(run.exitCode, exitCode);
        // Looks for the message inside the output, as some rows give only its beginning.
        QVERIFY2(run.output.contains(message), run.output.constData());
        // Holds for every row, including the one that passes the secret on the command line as
        // well.
        QVERIFY(!run.output.contains(kSecret));
    }

    // A bad wait for the servers stops vandra before it signs on, wherever
    // it was given.
    void badServerTimeouts_data()
    {
        // Each row gives the bad value in one place and leaves the other empty, so the message
        // must name the right source.
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("variable") << "2 minutos"
                                  << ""
                                  << QByteArray("vandra: El tiempo de espera «2 minutos» de "
                                                "VANDRA_CALL_TIMEOUT no es válido");
        QTest::newRow("key of vandra.conf")
            << ""
            << "0"
            << QByteArray("vandra: El tiempo de espera «0» de la clave call_timeout "
                          "de vandra.conf no es válido");
    }
    void badServerTimeouts()
    {
        QFETCH(QString, variable);
        QFETCH(QString, key);
        QFETCH(QByteArray, message);
        QTemporaryDir config;
        QSettings settings(config.filePath(QStringLiteral("Vandra/vandra.conf")),
                           QSettings::IniFormat);
        if (!key.isEmpty())
            settings.setValue(QStringLiteral("call_timeout"), key);
        // Writes the file now. QSettings could otherwise keep the key in memory until after the
        // child had looked for it.
        settings.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Leads the child to the temporary settings file and away from the tester's own.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("VANDRA_PASSWORD"), QString::fromLatin1(kSecret));
        environment.remove(QStringLiteral("VANDRA_CONNECT_TIMEOUT"));
        environment.remove(QStringLiteral("VANDRA_CALL_TIMEOUT"));
        if (!variable.isEmpty())
            environment.insert(QStringLiteral("VANDRA_CALL_TIMEOUT"), variable);
        const Run run = runVandra({"--offscreen", "--protocol", "http", "--server", "127.0.0.1:1",
                                   "--alias", "demo", "--user", "DEMO", "--company", "1"},
                                  environment);
        // Nothing is expected to answer at this server, and an attempt to reach it would end with
        // code 1, as in the table of failures above. Code 2 shows that the program stopped before
        // trying.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.output.contains(message), run.output.constData());
    }

    // Without any screen: answered before a window system is chosen.
    void commandLineWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Uso:");
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("vandra ");
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << 2
            << QByteArray("vandra: Opción desconocida: colour. Use --help para ver las opciones.");
        // A run that does need a window must end with the program's own message and code 2, not
        // with an abort inside Qt.
        QTest::newRow("no screen and no --offscreen")
            << QStringList{"--user", "DEMO"} << 2 << QByteArray("vandra: No hay pantalla");
    }
    void commandLineWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables the child is told neither which platform plugin to use nor where
        // a display is, even when the test itself runs on a desktop.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        const Run run = runVandra(arguments, environment);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.output.contains(message), run.output.constData());
        // Qt logs trouble with its platform plugins under categories that begin with this text.
        // Finding it would mean that a window system had been tried before the command line was
        // answered.
        QVERIFY2(!run.output.contains("qt.qpa"), run.output.constData());
    }

private:
    // Holds the pictures and the password file, and removes them with itself when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    std::optional<DemoDatabase> m_base;
};

// An application with widgets: the demo data draw their logos, and a menu
// bar measures the module's.
QTEST_MAIN(TstVandra)
#include "tst_vandra.moc"
