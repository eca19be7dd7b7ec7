/*
 * Exercises the sign-on logic that needs no window: checking the texts, filling them in from
 * options and remembered values, and storing them in QSettings. The checks and the prefilling run
 * from data rows that pair input texts with the outcome wanted. Problems are compared as strings
 * made by two helpers with one common format, which must stay alike. The storing test writes real
 * settings, so it relies on initTestCase() having moved them to a test location first.
 */
#include "hostapp/hostoptions.h"
#include "hostapp/signon.h"
#include "tests/hostapp/signontexts.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Turns the problems into "field number: message" strings, in the order received. QCOMPARE on the
// resulting list therefore checks field, wording and order together, and can print the strings
// when they differ.
QStringList described(const QList<SignOnProblem> &problems)
{
    QStringList out;
    for (const SignOnProblem &p : problems)
        out << QStringLiteral("%1: %2").arg(int(p.field)).arg(p.message);
    return out;
}

// Builds an expected entry in the format of described(). The message passes through fromUtf8()
// because the literals hold accented letters.
QString problem(SignOnField field, const char *message)
{
    return QStringLiteral("%1: %2").arg(int(field)).arg(QString::fromUtf8(message));
}

} // namespace

class TstSignOn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Settings go to a test location, never the user's own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void problems_data()
    {
        QTest::addColumn<SignOn>("signOn");
        QTest::addColumn<QStringList>("expected");
        const QString noNumber =
            problem(SignOnField::Company, "La empresa debe ser un código numérico entre -32768 y "
                                          "32767.");
        // An empty server is no problem here, since the local protocol works on a file.
        QTest::newRow("local with its file")
            << signOnTexts("local", "", "/d/demo.sqlite", "DEMO", "1") << QStringList{};
        QTest::newRow("remote needs no file")
            << signOnTexts("https", "srv:8443", "", "DEMO", "1") << QStringList{};
        // The alias is a single blank, which counts as missing. The server given beside it is not
        // reported, although local has no use for it.
        QTest::newRow("local without its file")
            << signOnTexts("local", "srv", " ", "DEMO", "1")
            << QStringList{
                   problem(SignOnField::Alias, "Falta el archivo de la base de datos SQLite.")};
        QTest::newRow("http without server")
            << signOnTexts("http", "  ", "nomina", "DEMO", "1")
            << QStringList{problem(SignOnField::Server, "Falta el servidor.")};
        QTest::newRow("blank user") << signOnTexts("local", "", "a.sqlite", " \t", "1")
                                    << QStringList{problem(SignOnField::User, "Falta el usuario.")};
        QTest::newRow("no company")
            << signOnTexts("local", "", "a.sqlite", "DEMO", "")
            << QStringList{problem(SignOnField::Company, "Falta el código de la empresa.")};
        QTest::newRow("company a word")
            << signOnTexts("local", "", "a.sqlite", "DEMO", "uno") << QStringList{noNumber};
        QTest::newRow("company with a decimal point")
            << signOnTexts("local", "", "a.sqlite", "DEMO", "1.5") << QStringList{noNumber};
        // One above 32767, the largest qint16, so the number is well formed but does not fit.
        QTest::newRow("company beyond 16 bits")
            << signOnTexts("local", "", "a.sqlite", "DEMO", "32768") << QStringList{noNumber};
        // The lowest qint16 is still accepted. With no problem expected, problems() also requires
        // companyCode() to turn it into a number.
        QTest::newRow("company at the lower 16-bit limit")
            << signOnTexts("local", "", "a.sqlite", "DEMO", "-32768") << QStringList{};
        QTest::newRow("unknown protocol")
            << signOnTexts("ftp", "srv", "a", "DEMO", "1")
            << QStringList{problem(SignOnField::Protocol, "El protocolo debe ser local, http o "
                                                          "https.")};
        // The server is empty too but stays out of the list because the protocol is local. The
        // three problems must come as alias, user, company; another order fails the comparison.
        QTest::newRow("everything missing, in field order")
            << signOnTexts("local", "", "", "", "")
            << QStringList{
                   problem(SignOnField::Alias, "Falta el archivo de la base de datos SQLite."),
                   problem(SignOnField::User, "Falta el usuario."),
                   problem(SignOnField::Company, "Falta el código de la empresa.")};
    }
    void problems()
    {
        QFETCH(SignOn, signOn);
        QFETCH(QStringList, expected);
        QCOMPARE(described(signOnProblems(signOn)), expected);
        // The two functions must agree: a company that passes signOnProblems() has to yield a code
        // from companyCode() as well.
        if (expected.isEmpty())
            QVERIFY(companyCode(signOn.company).has_value());
    }

    // Both ends of the 16-bit range convert, and a leading plus sign is accepted.
    void companyCodes()
    {
        QCOMPARE(companyCode(QStringLiteral("-32768")), std::optional<qint16>(-32768));
        QCOMPARE(companyCode(QStringLiteral("+32767")), std::optional<qint16>(32767));
    }

    void prefilling_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<SignOn>("remembered");
        QTest::addColumn<SignOn>("expected");
        const SignOn remembered = signOnTexts("https", "srv:8443", "nomina", "ANA", "2");
        // The remembered protocol is empty here, and the result must still name one: local.
        QTest::newRow("nothing remembered, no options")
            << QStringList{} << SignOn{} << signOnTexts("local", "", "", "", "");
        // ANA gives way to DEMO from the option, while the other four texts come from the
        // remembered sign-on.
        QTest::newRow("remembered texts fill what options leave out")
            << QStringList{"--user", "DEMO"} << remembered
            << signOnTexts("https", "srv:8443", "nomina", "DEMO", "2");
        QTest::newRow("options win over every remembered text")
            << QStringList{"--protocol",     "local",  "--server", "otro",      "--alias",
                           "/d/demo.sqlite", "--user", "DEMO",     "--company", "1"}
            << remembered << signOnTexts("local", "otro", "/d/demo.sqlite", "DEMO", "1");
        QTest::newRow("an unknown remembered protocol gives way to local")
            << QStringList{} << signOnTexts("gopher", "", "", "", "")
            << signOnTexts("local", "", "", "", "");
    }
    void prefilling()
    {
        QFETCH(QStringList, arguments);
        QFETCH(SignOn, remembered);
        QFETCH(SignOn, expected);
        // The program's name leads the list, as it does in argv, and the row's options follow it.
        const HostOptions options = HostOptions::parse(QStringList{"vandra"} + arguments);
        const SignOn s = prefilledSignOn(options, remembered);
        // Compared text by text, so a failure points to the one that differs. Password and params
        // take no part.
        QCOMPARE(s.protocol, expected.protocol);
        QCOMPARE(s.server, expected.server);
        QCOMPARE(s.alias, expected.alias);
        QCOMPARE(s.user, expected.user);
        QCOMPARE(s.company, expected.company);
    }

    void optionsSignOnLocallyUnlessTold()
    {
        const HostOptions options = HostOptions::parse({"vandra", "--user", "DEMO"});
        QCOMPARE(signOnFromOptions(options).protocol, QStringLiteral("local"));
    }

    void rememberedRoundTripWithoutThePassword()
    {
        QString fileName;
        {
            // Lives just in this block: its destructor writes pending changes to disk, so the file
            // read as raw bytes below has its contents.
            QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
            // Drops what an earlier, interrupted run may have left.
            settings.clear();
            fileName = settings.fileName();
            SignOn s = signOnTexts("http", "srv:8080", "nómina", "DEMO", "-7");
            s.password = QString::fromLatin1(kSecret);
            rememberSignOn(settings, s);
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        // The path shows that the test mode set in initTestCase() is in effect.
        QVERIFY2(fileName.contains(QStringLiteral(".qttest")), qPrintable(fileName));

        QSettings again(QStringLiteral("Vandra"), QStringLiteral("vandra"));
        const SignOn back = rememberedSignOn(again);
        QCOMPARE(back.protocol, QStringLiteral("http"));
        QCOMPARE(back.server, QStringLiteral("srv:8080"));
        QCOMPARE(back.alias, QStringLiteral("nómina"));
        QCOMPARE(back.user, QStringLiteral("DEMO"));
        QCOMPARE(back.company, QStringLiteral("-7"));
        QVERIFY(back.password.isEmpty());

        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // Finding the user first proves that the file was really written; on an empty file the two
        // checks below would pass without showing anything.
        QVERIFY(stored.contains("DEMO"));
        QVERIFY(!stored.contains(kSecret));
        // Lower case catches a key such as "Password" too, so not even an empty entry for it may
        // be stored.
        QVERIFY(!stored.toLower().contains("password"));
        again.clear();
    }
};

QTEST_APPLESS_MAIN(TstSignOn)
#include "tst_signon.moc"
