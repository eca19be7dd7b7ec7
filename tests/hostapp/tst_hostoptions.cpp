/*
 * Checks how HostOptions::parse turns the command line into option values. The first tests read
 * the fields of the returned object: what stays empty by default, what each option fills and what
 * help gives. The table in refuses_data lists command lines that must raise an exception, with the
 * exact Spanish message for each.
 */
#include "hostapp/hostoptions.h"
#include "platform/core/exception.h"

#include <QtTest>

class TstHostOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        // The first argument is the program name, as in argv, and must not be taken for a stray
        // argument.
        const HostOptions o = HostOptions::parse({QStringLiteral("vandra")});
        QVERIFY(o.protocol.isEmpty()); // not given: the sign-on decides
        QVERIFY(o.alias.isEmpty() && o.user.isEmpty() && o.modulePath.isEmpty());
        QVERIFY(!o.offscreen && !o.help && o.screenshot.isEmpty());
    }

    void everyOption()
    {
        // Each value is an argument of its own after its option. The text for --params holds a
        // space and quotes but is a single argument, and it must come back unchanged, quotes
        // included; parse does not split it.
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
        const HostOptions o =
            HostOptions::parse({QStringLiteral("vandra"), QStringLiteral("--help")});
        // Asking for help is no error: parse returns normally with the flag set and the text ready
        // for the caller to show.
        QVERIFY(o.help);
        QVERIFY(o.helpText.startsWith(QStringLiteral("Uso:")));
        QVERIFY(o.helpText.contains(QStringLiteral("--password-file <archivo>")));
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Arguments of a running program can be read by others on the same machine, so the option
        // is refused outright. The expected message does not repeat the password typed.
        QTest::newRow("password as an option")
            << QStringList{"vandra", "--password", "s3cr3t"}
            << "La contraseña no se acepta como opción, pues otros usuarios pueden leerla. Use "
               "--password-file, la variable VANDRA_PASSWORD o escríbala cuando se le pida.";
        // The joined form must be recognised as the same option. Handled as an unknown option, it
        // would give another message and not point to the accepted ways.
        QTest::newRow("password with an equals sign")
            << QStringList{"vandra", "--password=s3cr3t"}
            << "La contraseña no se acepta como opción, pues otros usuarios pueden leerla. Use "
               "--password-file, la variable VANDRA_PASSWORD o escríbala cuando se le pida.";
        // The message names the option without its dashes, while the one for a missing value keeps
        // them.
        QTest::newRow("unknown option")
            << QStringList{"vandra", "--colour"}
            << "Opción desconocida: colour. Use --help para ver las opciones.";
        // The option stands last, so no argument follows that could serve as its value.
        QTest::newRow("missing value")
            << QStringList{"vandra", "--user"}
            << "Falta el valor de la opción --user. Use --help para ver las opciones.";
        QTest::newRow("unknown protocol") << QStringList{"vandra", "--protocol", "ftp"}
                                          << "Protocolo desconocido: ftp. Use local, http o https.";
        // en_US is a well-formed locale name; it is refused for its language, and the message
        // offers es_ES and es_CO as examples.
        QTest::newRow("locale not Spanish")
            << QStringList{"vandra", "--locale", "en_US"}
            << "Configuración regional desconocida o no española: en_US. Use, por ejemplo, "
               "es_ES o es_CO.";
        QTest::newRow("stray argument")
            << QStringList{"vandra", "suelto"}
            << "Argumento no esperado: suelto. Use --help para ver las opciones.";
    }
    void refuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        try {
            HostOptions::parse(arguments);
            // Reached only if parse accepted the arguments. Without it, a row that raises nothing
            // would pass.
            QFAIL("no error raised");
        } catch (const platform::core::Exception &error) {
            // The whole message is compared, so any change to the wording in the parser has to be
            // made in the table too.
            QCOMPARE(error.message(), message);
        }
    }
};

// No application object is created, so parse has to work from its arguments alone, before one
// exists.
QTEST_APPLESS_MAIN(TstHostOptions)
#include "tst_hostoptions.moc"
