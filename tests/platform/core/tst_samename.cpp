/*
 * Compares sameName() with QString's case-insensitive compare() on pairs of names. The rows hold
 * no expected answer, since the test works it out from Qt.
 */
#include "platform/core/samename.h"

#include <QTest>

// sameName() must answer exactly as the case-insensitive comparison it
// stands in for, ASCII or not.
class TestSameName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asTheComparisonSays_data();
    void asTheComparisonSays();
};

void TestSameName::asTheComparisonSays_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    QTest::newRow("same") << QStringLiteral("COD_EMPR") << QStringLiteral("COD_EMPR");
    QTest::newRow("case") << QStringLiteral("COD_EMPR") << QStringLiteral("cod_Empr");
    QTest::newRow("same length, other name")
        << QStringLiteral("COD_EMPR") << QStringLiteral("COD_CONC");
    QTest::newRow("prefix") << QStringLiteral("COD") << QStringLiteral("COD_EMPR");
    // These pairs lie 0x20 apart, just like A and a, so a shortcut that ignores that bit would
    // wrongly match them.
    QTest::newRow("not letters a case apart") << QStringLiteral("A@[") << QStringLiteral("a`{");
    QTest::newRow("accents") << QStringLiteral("AÑO_ÉPOCA") << QStringLiteral("año_época");
    QTest::newRow("kelvin sign folds to k") << QStringLiteral("\u212AEY") << QStringLiteral("key");
    QTest::newRow("sharp s is not ss") << QStringLiteral("STRAßE") << QStringLiteral("strasse");
    // Each of these letters takes two UTF-16 units, so folding unit by unit would miss the match.
    QTest::newRow("beyond the first plane")
        << QString::fromUcs4(U"\U00010400X") << QString::fromUcs4(U"\U00010428x");
    // A null and an empty name count as the same.
    QTest::newRow("empty") << QString() << QStringLiteral("");
}

void TestSameName::asTheComparisonSays()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const bool expected = a.compare(b, Qt::CaseInsensitive) == 0;
    QCOMPARE(platform::core::sameName(a, b), expected);
    // The answer must not depend on the order of the arguments.
    QCOMPARE(platform::core::sameName(b, a), expected);
}

QTEST_APPLESS_MAIN(TestSameName)
#include "tst_samename.moc"
