/*
 * Checks query parameters: finding them by name, the text they show and the type they take on.
 * Params creates and hands out pointers to its Param objects, which the tests change in place and
 * then read back through toList. Texts depend on the shared format settings, set once before the
 * first test, so a test that changes them has to put them back.
 */
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/db/params.h"

#include <QtTest>

using namespace platform::db;

class TstParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class, not before each test. The expected texts further down rely on
    // these three formats.
    void initTestCase()
    {
        auto &settings = platform::core::formatSettings();
        settings.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        settings.longTimeFormat = QStringLiteral("HH:mm:ss");
        settings.decimalSeparator = u'.';
    }

    // Names match whatever their case. For a missing name findParam returns null, while
    // paramByName throws, so only the first suits a name that may be absent.
    void lookupByName()
    {
        Params params;
        Param *year = params.add(QStringLiteral("P_ANO_PROC"), FieldType::SmallInt);
        QCOMPARE(params.findParam(QStringLiteral("p_ano_proc")), year);
        QCOMPARE(params.paramByName(QStringLiteral("P_ANO_PROC")), year);
        QCOMPARE(params.findParam(QStringLiteral("P_FEC_INIC")), nullptr);
        try {
            params.paramByName(QStringLiteral("P_FEC_INIC"));
            QFAIL("no error raised");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(), QStringLiteral("Parámetro 'P_FEC_INIC' no encontrado"));
        }
        // Declaring it again keeps one parameter.
        QCOMPARE(params.add(QStringLiteral("p_ano_proc"), FieldType::Integer), year);
        QCOMPARE(params.count(), 1);
        // The repeated declaration returns the same object, but its type replaces the earlier
        // SmallInt.
        QCOMPARE(year->dataType(), FieldType::Integer);
    }

    void text_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no value") << QVariant() << QString();
        // A date and time at midnight is shown as a date only; the next row, at 14:07:09, shows
        // both parts.
        QTest::newRow("date at midnight")
            << QVariant(QDateTime(QDate(2026, 3, 5), QTime(0, 0))) << "05/03/2026";
        QTest::newRow("date with a time")
            << QVariant(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))) << "05/03/2026 14:07:09";
        QTest::newRow("plain date") << QVariant(QDate(2026, 12, 31)) << "31/12/2026";
        QTest::newRow("integer") << QVariant(-12) << "-12";
        QTest::newRow("float") << QVariant(2.5) << "2.5";
        QTest::newRow("text") << QVariant(QStringLiteral("Ñandú")) << "Ñandú";
    }
    void text()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        Param param(QStringLiteral("P_FEC_INIC"));
        param.setValue(value);
        QCOMPARE(param.text(), text);
    }

    void textFollowsTheShortDateFormat()
    {
        auto &settings = platform::core::formatSettings();
        // Saved because later tests share these settings and initTestCase will not run again.
        const QString saved = settings.shortDateFormat;
        settings.shortDateFormat = QStringLiteral("yyyy-MM-dd");
        Param param(QStringLiteral("P_FEC_FINA"));
        param.setAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        QCOMPARE(param.text(), QStringLiteral("2026-01-02"));
        settings.shortDateFormat = saved;
    }

    void typedAssignmentsSetTheType()
    {
        Params params;
        Param *code = params.add(QStringLiteral("P_COD_TNOM")); // declared without type
        QCOMPARE(code->dataType(), FieldType::Unknown);
        // A typed setter also fixes the type, so a parameter declared without one becomes Integer
        // here.
        code->setAsInteger(7);
        QCOMPARE(code->dataType(), FieldType::Integer);
        Param *company = params.add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt);
        company->setAsSmallInt(3);
        // Clearing drops the value but not the parameter, which still takes its place in the list
        // below with a null value.
        code->clear();
        QVERIFY(code->isNull());
        QCOMPARE(code->text(), QString());

        // The list follows the order of declaration, so index 0 is the cleared code and index 1
        // the company.
        const auto list = params.toList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name, QStringLiteral("P_COD_TNOM"));
        QVERIFY(list.at(0).value.isNull());
        QCOMPARE(list.at(1).type, FieldType::SmallInt);
        QCOMPARE(list.at(1).value, QVariant(3));
    }
};

QTEST_GUILESS_MAIN(TstParams)
#include "tst_params.moc"
