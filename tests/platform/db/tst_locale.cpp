/*
 * Checks which format settings are chosen for a locale and what dates, amounts and numbers look
 * like under them. FormatSettings::choose takes the process's locale and a fallback setting and
 * may return nothing. One test installs its result as the shared settings and follows it through
 * the fields of a Row and a Param; the other inspects only the result. Since the shared settings
 * are replaced along the way, cleanup restores them after each run.
 */
#include "memoryprovider.h"

#include "platform/core/formatsettings.h"
#include "platform/db/datetimefield.h"
#include "platform/db/floatfield.h"
#include "platform/db/param.h"

#include <QtTest>

#include <memory>

using namespace platform::db;
using platform::core::FormatSettings;
using platform::remote::FieldDef;

namespace {

// A dataset with an audit date, an amount shown as currency and a number,
// open and inserting.
struct Row
{
    // Must outlive the dataset that is given its address, so it is declared first and destroyed
    // last.
    MemoryProvider provider;
    std::unique_ptr<MemoryDataSet> dataSet;
    DateTimeField *fecha = nullptr;
    FloatField *valor = nullptr;
    FloatField *numero = nullptr;

    // The provider's columns have to be filled in before the dataset opens, and the insert at the
    // end makes the fields writable.
    Row()
    {
        dataSet = std::make_unique<MemoryDataSet>(&provider);
        fecha = new DateTimeField(dataSet.get());
        fecha->setFieldName(QStringLiteral("ACT_HORA"));
        valor = new FloatField(dataSet.get());
        valor->setFieldName(QStringLiteral("VAL_UTIL"));
        // The only difference in setup between the two float fields besides the name: this one
        // shows a currency symbol, while the other shows the bare number.
        valor->setCurrency(true);
        numero = new FloatField(dataSet.get());
        numero->setFieldName(QStringLiteral("POR_EMPL"));
        provider.fields = {FieldDef{QStringLiteral("ACT_HORA"), FieldType::DateTime, 0},
                           FieldDef{QStringLiteral("VAL_UTIL"), FieldType::Float, 0},
                           FieldDef{QStringLiteral("POR_EMPL"), FieldType::Float, 0}};
        dataSet->open();
        dataSet->insert();
    }
};

// Day, month and hour have one digit, so the expected texts reveal whether a format pads with
// zeros.
const QDateTime kAudit(QDate(2026, 1, 5), QTime(8, 30, 0));
// After noon, to tell 24-hour formats from 12-hour ones: es_CO shows 8:05:07 with a p.m. mark
// where the others show 20:05:07.
const QDateTime kEvening(QDate(2026, 1, 5), QTime(20, 5, 7));

} // namespace

// The texts a Spanish user reads and types, whatever the machine's locale:
// under C.UTF-8 the suite's own Spanish default applies.
class TstLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each row, even a failed one, so the settings of one locale do not
    // carry over.
    void cleanup() { platform::core::formatSettings() = FormatSettings::fromSystemLocale(); }

    void texts_data()
    {
        QTest::addColumn<QString>("processLocale");
        QTest::addColumn<QString>("audit");
        QTest::addColumn<QString>("evening");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("negative");
        QTest::addColumn<QString>("dateParam");
        QTest::addColumn<QString>("typedDecimal");

        QTest::newRow("C.UTF-8") << "C"
                                 << "05/01/2026 08:30:00"
                                 << "05/01/2026 20:05:07"
                                 << "$455.800,00"
                                 << "-$455.800,00"
                                 << "05/01/2026"
                                 << "2,5";
        // The year has two digits here, yet texts reads these strings back and compares them with
        // 2026, so 26 has to be taken as this century. The currency symbol follows the amount.
        QTest::newRow("es_ES") << "es_ES"
                               << "5/1/26 8:30:00"
                               << "5/1/26 20:05:07"
                               << "455.800,00 €"
                               << "-455.800,00 €"
                               << "5/1/26"
                               << "2,5";
        // The day-period mark contains a no-break space, U+00A0, which is what the read-back with
        // an ordinary space is about.
        QTest::newRow("es_CO") << "es_CO"
                               << "5/01/26 8:30:00 a.\u00A0m."
                               << "5/01/26 8:05:07 p.\u00A0m."
                               << "$455.800,00"
                               << "-$455.800,00"
                               << "5/01/26"
                               << "2,5";
        // A real locale, but not a Spanish one, so it must give exactly the same texts as the C
        // row.
        QTest::newRow("en_US falls back") << "en_US"
                                          << "05/01/2026 08:30:00"
                                          << "05/01/2026 20:05:07"
                                          << "$455.800,00"
                                          << "-$455.800,00"
                                          << "05/01/2026"
                                          << "2,5";
    }
    void texts()
    {
        QFETCH(QString, processLocale);
        QFETCH(QString, audit);
        QFETCH(QString, evening);
        QFETCH(QString, amount);
        QFETCH(QString, negative);
        QFETCH(QString, dateParam);
        QFETCH(QString, typedDecimal);
        // Checked before it is dereferenced, since choose can come back empty, as the refused rows
        // of fallbackSetting show.
        const auto settings = FormatSettings::choose(QLocale(processLocale), QString());
        QVERIFY(settings);
        // Has to be in place before the fields below format or parse anything.
        platform::core::formatSettings() = *settings;

        Row row;
        row.fecha->setValue(kAudit);
        QCOMPARE(row.fecha->displayText(), audit);
        row.fecha->setValue(kEvening);
        QCOMPARE(row.fecha->displayText(), evening);
        // The text shown is accepted back.
        row.fecha->setAsString(evening);
        QCOMPARE(row.fecha->value().toDateTime(), kEvening);
        // The replacement works on a copy. Only the es_CO text contains a no-break space; for the
        // other rows this repeats the previous check.
        row.fecha->setAsString(QString(evening).replace(QChar(0x00A0), u' ')); // as typed
        QCOMPARE(row.fecha->value().toDateTime(), kEvening);
        // A date typed without a time is stored as midnight.
        row.fecha->setAsString(dateParam);
        QCOMPARE(row.fecha->value().toDateTime(), QDateTime(kAudit.date(), QTime(0, 0)));

        row.valor->setValue(455800.0);
        QCOMPARE(row.valor->displayText(), amount);
        // The minus sign goes before the symbol, as in -$455.800,00, or before the digits where
        // the symbol comes last.
        row.valor->setValue(-455800.0);
        QCOMPARE(row.valor->displayText(), negative);

        row.numero->setAsString(typedDecimal);
        QCOMPARE(row.numero->value().toDouble(), 2.5);
        QCOMPARE(row.numero->displayText(), typedDecimal);

        // Parameters use the same shared settings as the fields, and at midnight they show the
        // date alone.
        Param param(QStringLiteral("P_FEC_INIC"));
        param.setAsDateTime(QDateTime(kAudit.date(), QTime(0, 0)));
        QCOMPARE(param.text(), dateParam);
    }

    // The setting only counts where the process's own locale is not Spanish.
    void fallbackSetting_data()
    {
        // The last two columns are not read for refused rows, so they are left empty there.
        QTest::addColumn<QString>("processLocale");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("currency");

        QTest::newRow("C with es_ES") << "C"
                                      << "es_ES" << true << "d/M/yy"
                                      << "€";
        // A hyphen is accepted in place of the underscore.
        QTest::newRow("C with es-MX spelling") << "C"
                                               << "es-MX" << true << "dd/MM/yy"
                                               << "$";
        // The process's locale is already Spanish, so it wins: the result has the peso sign and
        // d/MM/yy, not the euro of es_ES.
        QTest::newRow("es_CO keeps its own") << "es_CO"
                                             << "es_ES" << true << "d/MM/yy"
                                             << "$";
        // A valid locale that is not Spanish is refused outright instead of being replaced by the
        // default.
        QTest::newRow("not Spanish") << "C"
                                     << "fr_FR" << false << ""
                                     << "";
        QTest::newRow("unknown name") << "C"
                                      << "xx_YY" << false << ""
                                      << "";
    }
    void fallbackSetting()
    {
        QFETCH(QString, processLocale);
        QFETCH(QString, setting);
        QFETCH(bool, accepted);
        const auto settings = FormatSettings::choose(QLocale(processLocale), setting);
        QCOMPARE(bool(settings), accepted);
        if (!accepted)
            return;
        // QTEST compares with the named column of the current row, so these need no fetch. They
        // are reached only when choose returned settings.
        QTEST(settings->shortDateFormat, "shortDate");
        QTEST(settings->currencyString, "currency");
    }
};

QTEST_GUILESS_MAIN(TstLocale)
#include "tst_locale.moc"
