/*
 * Checks how the command line becomes a HostOptions, and how the two server waits are chosen from
 * it, the environment and a settings file. Bad input is reported by an exception whose whole
 * Spanish message is compared, so a change of wording there must be made here too. serverTimeouts
 * skips the parser: it fills the options directly, sets the process environment and writes a
 * temporary settings file before it calls chosenServerTimeouts. No application object is needed
 * for any of this.
 */
#include "hostapp/hostoptions.h"
#include "hostapp/servertimeouts.h"
#include "platform/core/exception.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TstHostOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const HostOptions o = HostOptions::parse({QStringLiteral("vandra")});
        QVERIFY(o.protocol.isEmpty()); // not given: the sign-on decides
        QVERIFY(o.alias.isEmpty() && o.user.isEmpty() && o.modulePath.isEmpty());
        QVERIFY(!o.offscreen && !o.help && o.screenshot.isEmpty());
    }

    void everyOption()
    {
        // Gives each value as an argument of its own. The text of --params must come through
        // unsplit and with its inner quotes, as it is not for the parser to interpret.
        const HostOptions o = HostOptions::parse({"vandra",
                                                  "--protocol",
                                                  "https",
                                                  "--alias",
                                                  "nomina",
                                                  "--server",
                                                  "srv:8443",
                                                  "--user",
                                                  "DEMO",
                                                  "--company",
                                                  "3",
                                                  "--params",
                                                  "uno \"dos tres\"",
                                                  "--password-file",
                                                  "/tmp/clave",
                                                  "--module",
                                                  "/opt/m.qmdl",
                                                  "--offscreen",
                                                  "--screenshot",
                                                  "v.png",
                                                  "--locale",
                                                  "es_ES"});
        QCOMPARE(o.protocol, QStringLiteral("https"));
        QCOMPARE(o.alias, QStringLiteral("nomina"));
        QCOMPARE(o.server, QStringLiteral("srv:8443"));
        QCOMPARE(o.user, QStringLiteral("DEMO"));
        QCOMPARE(o.company, QStringLiteral("3"));
        QCOMPARE(o.params, QStringLiteral("uno \"dos tres\""));
        QCOMPARE(o.passwordFile, QStringLiteral("/tmp/clave"));
        QCOMPARE(o.modulePath, QStringLiteral("/opt/m.qmdl"));
        QVERIFY(o.offscreen);
        QCOMPARE(o.screenshot, QStringLiteral("v.png"));
        QCOMPARE(o.locale, QStringLiteral("es_ES"));
    }

    void helpIsSpanish()
    {
        // Asking for help is not an error: parse returns normally, with the flag set and the text
        // ready for the caller to print.
        const HostOptions o =
            HostOptions::parse({QStringLiteral("vandra"), QStringLiteral("--help")});
        QVERIFY(o.help);
        QVERIFY(o.helpText.startsWith(QStringLiteral("Uso:")));
        QVERIFY(o.helpText.contains(QStringLiteral("--password-file <archivo>")));
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Both spellings, with a space and with an equals sign, must be refused with the same
        // message, which doesn't repeat the password that was typed.
        QTest::newRow("password as an option")
            << QStringList{"vandra", "--password", "s3cr3t"}
            << "La contraseña no se acepta como opción, pues otros usuarios pueden leerla. Use "
               "--password-file, la variable VANDRA_PASSWORD o escríbala cuando se le pida.";
        QTest::newRow("password with an equals sign")
            << QStringList{"vandra", "--password=s3cr3t"}
            << "La contraseña no se acepta como opción, pues otros usuarios pueden leerla. Use "
               "--password-file, la variable VANDRA_PASSWORD o escríbala cuando se le pida.";
        // The message names the option without its dashes, unlike the one for a missing value,
        // which keeps them.
        QTest::newRow("unknown option")
            << QStringList{"vandra", "--colour"}
            << "Opción desconocida: colour. Use --help para ver las opciones.";
        QTest::newRow("missing value")
            << QStringList{"vandra", "--user"}
            << "Falta el valor de la opción --user. Use --help para ver las opciones.";
        QTest::newRow("unknown protocol") << QStringList{"vandra", "--protocol", "ftp"}
                                          << "Protocolo desconocido: ftp. Use local, http o https.";
        QTest::newRow("locale not Spanish")
            << QStringList{"vandra", "--locale", "en_US"}
            << "Configuración regional desconocida o no española: en_US. Use, por ejemplo, "
               "es_ES o es_CO.";
        QTest::newRow("call timeout not a number")
            << QStringList{"vandra", "--call-timeout", "mucho"}
            << "El tiempo de espera «mucho» de --call-timeout no es válido: escriba los "
               "segundos, un número mayor que 0 y hasta 3600 (por ejemplo 10 o 2,5).";
        // Two hours, twice the 3600 seconds the message gives as the upper limit. The row above
        // covers text that is no number at all.
        QTest::newRow("connect timeout over an hour")
            << QStringList{"vandra", "--connect-timeout", "7200"}
            << "El tiempo de espera «7200» de --connect-timeout no es válido: escriba los "
               "segundos, un número mayor que 0 y hasta 3600 (por ejemplo 10 o 2,5).";
        QTest::newRow("stray argument")
            << QStringList{"vandra", "suelto"}
            << "Argumento no esperado: suelto. Use --help para ver las opciones.";
    }
    void refuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The result of parse is dropped, since only the exception counts. A call that returns
        // reaches QFAIL, so an option accepted by mistake cannot pass unnoticed.
        try {
            HostOptions::parse(arguments);
            QFAIL("no error raised");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // Each wait from the command line, else the environment, else
    // vandra.conf, else its default; a bad value wherever it is given is an
    // error naming where. The same text goes to both waits of a source.
    void serverTimeouts_data()
    {
        // An empty text means that the source gives nothing. Rows with a message carry 0 for both
        // waits, which are not compared because the call has to throw.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("connectMsecs");
        QTest::addColumn<int>("callMsecs");
        QTest::addColumn<QString>("message");
        QTest::newRow("defaults") << ""
                                  << ""
                                  << "" << 10000 << 60000 << "";
        QTest::newRow("vandra.conf") << ""
                                     << ""
                                     << "5" << 5000 << 5000 << "";
        // The text is in seconds and the result in milliseconds: 2,5 with a decimal comma gives
        // 2500. The next row writes 0.25 with a point and expects 250, so both separators must be
        // understood.
        QTest::newRow("environment over vandra.conf") << ""
                                                      << "2,5"
                                                      << "5" << 2500 << 2500 << "";
        QTest::newRow("command line over both") << "0.25"
                                                << "2"
                                                << "5" << 250 << 250 << "";
        // Both keys hold the same bad text, yet the message names connect_timeout, so the
        // connection wait must be the first one reported.
        QTest::newRow("bad key of vandra.conf")
            << ""
            << ""
            << "diez" << 0 << 0
            << "El tiempo de espera «diez» de la clave connect_timeout de vandra.conf no es "
               "válido: escriba los segundos, un número mayor que 0 y hasta 3600 (por ejemplo 10 "
               "o 2,5).";
        // The variable's 3 would win over the file, but the file's -1 must still be reported. A
        // source is therefore checked even when a stronger one makes its value unnecessary;
        // stopping at the first value found would break this row.
        QTest::newRow("bad key of vandra.conf under a good variable")
            << ""
            << "3"
            << "-1" << 0 << 0
            << "El tiempo de espera «-1» de la clave connect_timeout de vandra.conf no es "
               "válido: escriba los segundos, un número mayor que 0 y hasta 3600 (por ejemplo 10 "
               "o 2,5).";
        // Zero is outside the range, which starts above 0. It must raise an error and not fall
        // back to the valid 5 in the file.
        QTest::newRow("bad variable")
            << ""
            << "0"
            << "5" << 0 << 0
            << "El tiempo de espera «0» de VANDRA_CONNECT_TIMEOUT no es válido: escriba los "
               "segundos, un número mayor que 0 y hasta 3600 (por ejemplo 10 o 2,5).";
    }
    void serverTimeouts()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(int, connectMsecs);
        QFETCH(int, callMsecs);
        QFETCH(QString, message);
        HostOptions options;
        options.connectTimeout = option;
        options.callTimeout = option;
        // Both variables are set or removed for every row. Otherwise a value from the shell that
        // started the test, or from the row before, would take precedence over the file.
        for (const char *name : {"VANDRA_CONNECT_TIMEOUT", "VANDRA_CALL_TIMEOUT"}) {
            if (environment.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, environment.toUtf8());
        }
        // A file of its own keeps the settings of whoever runs the test out of the result. The
        // directory is declared before the settings so that it is destroyed after them, when
        // QSettings has finished any writing.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("vandra.conf")), QSettings::IniFormat);
        if (!file.isEmpty()) {
            settings.setValue(QStringLiteral("connect_timeout"), file);
            settings.setValue(QStringLiteral("call_timeout"), file);
        }
        try {
            const Usdcomconnection::TServerTimeouts timeouts =
                chosenServerTimeouts(options, settings);
            // Reached only when no error was raised, so a row that expects a message fails here.
            QVERIFY2(message.isEmpty(), "no error raised");
            QCOMPARE(timeouts.connect.count(), connectMsecs);
            QCOMPARE(timeouts.call.count(), callMsecs);
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(), message);
        }
        qunsetenv("VANDRA_CONNECT_TIMEOUT");
        qunsetenv("VANDRA_CALL_TIMEOUT");
    }
};

// Creates no application object; QSettings can do without one because it is given an explicit path
// and format.
QTEST_APPLESS_MAIN(TstHostOptions)
#include "tst_hostoptions.moc"
