/*
 * Runs SignOnRetry with three lambdas in place of a dialog, a database and a message box, and so
 * needs no window. They share counters and lists by reference, from which the test then tells how
 * often each was called and with what. The data rows set how many loads fail and whether the user
 * gives up after that.
 */
#include "hostapp/signonretry.h"
#include "platform/core/exception.h"

#include <QtTest>

// A refused sign-on brings the dialog back with the texts typed, until the
// sign-on works or the user cancels.
class TstSignOnRetry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("cancelAfter");
        QTest::newRow("first try works") << 0 << false;
        QTest::newRow("wrong password, then right") << 1 << false;
        QTest::newRow("two errors, then right") << 2 << false;
        QTest::newRow("wrong password, then cancel") << 1 << true;
    }
    void retries()
    {
        QFETCH(int, failures);
        QFETCH(bool, cancelAfter);
        SignOn typed;
        typed.protocol = QStringLiteral("local");
        typed.alias = QStringLiteral("/srv/nomina.db");
        typed.user = QStringLiteral("ANA");
        typed.company = QStringLiteral("1");
        typed.password = QStringLiteral("mala");

        QList<SignOn> shown;
        int loads = 0;
        QStringList errors;
        SignOnRetry retry;
        retry.ask = [&](const SignOn &prefilled) -> std::optional<SignOn> {
            shown << prefilled;
            // The current call is already in shown. With one failure the first call gives 1 > 1,
            // so typed is returned; the second gives 2 > 1 and cancels.
            if (cancelAfter && shown.size() > failures)
                return std::nullopt;
            return typed;
        };
        retry.load = [&](const SignOn &) {
            // Counting comes before comparing: with two failures, loads 1 and 2 throw and load 3
            // works.
            if (++loads <= failures)
                throw platform::core::Exception(
                    QStringLiteral("Usuario o contraseña incorrectos."));
        };
        retry.showError = [&] {
            try {
                // Rethrows the exception being handled, so run() has to call showError from inside
                // its catch block. Elsewhere this would end the program.
                throw;
            } catch (const platform::core::Exception &error) {
                errors << error.message();
            }
        };
        SignOn first = typed;
        first.password.clear();
        const std::optional<SignOn> result = retry.run(first);

        QCOMPARE(bool(result), !cancelAfter);
        QCOMPARE(errors.size(), failures);
        QCOMPARE(shown.size(), failures + 1);
        // Starts at 1, since the first call gets the texts handed to run().
        for (qsizetype i = 1; i < shown.size(); ++i) {
            // Everything kept but the password.
            QCOMPARE(shown.at(i).alias, typed.alias);
            QCOMPARE(shown.at(i).user, typed.user);
            QCOMPARE(shown.at(i).company, typed.company);
            QVERIFY(shown.at(i).password.isEmpty());
        }
        if (result)
            QCOMPARE(result->password, QStringLiteral("mala"));
    }
};

QTEST_APPLESS_MAIN(TstSignOnRetry)
#include "tst_signonretry.moc"
