/*
 * Checks how database fields turn text and typed values into stored values and back, and which
 * exceptions and messages a refused value raises. Each test builds a OneField, which wires an
 * in-memory provider, a dataset and one field together and leaves the dataset inserting, then
 * writes through the field and reads the result back. The separators, date formats and currency
 * symbol come from one shared settings object, so a test that needs other separators changes them
 * before it writes or reads text. The larger tests are table-driven: a function ending in _data
 * supplies the rows, and its partner runs once per row.
 */
#include "memoryprovider.h"

#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/db/blobfield.h"
#include "platform/db/datetimefield.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"

#include <QtTest>

#include <memory>

using namespace platform::db;
using platform::remote::FieldDef;

namespace {

// One dataset with one field of the given kind, open and inserting.
struct OneField
{
    // Declared before dataSet because members are destroyed in reverse order: the dataset holds a
    // pointer to this provider and must go first.
    MemoryProvider provider;
    std::unique_ptr<MemoryDataSet> dataSet;
    // Not deleted here; the dataset is passed to the field's constructor, and the pointer is used
    // only while that dataset is alive.
    Field *field = nullptr;

    // The kind must be one of the names tested below, because the code after the chain uses the
    // field unconditionally. "currency" is a FloatField with its currency flag set, and "fixed" is
    // a StringField with its fixed-char flag set, so eight kinds map to six field classes.
    OneField(const QString &kind, int size)
    {
        dataSet = std::make_unique<MemoryDataSet>(&provider);
        dataSet->setObjectName(QStringLiteral("QryPrueba"));
        FieldType type = FieldType::String;
        if (kind == u"smallint") {
            field = new SmallIntField(dataSet.get());
            type = FieldType::SmallInt;
        } else if (kind == u"integer") {
            field = new IntegerField(dataSet.get());
            type = FieldType::Integer;
        } else if (kind == u"float" || kind == u"currency") {
            auto *f = new FloatField(dataSet.get());
            f->setCurrency(kind == u"currency");
            field = f;
            type = FieldType::Float;
        } else if (kind == u"string" || kind == u"fixed") {
            auto *f = new StringField(dataSet.get());
            f->setFixedChar(kind == u"fixed");
            field = f;
            // Asked of the field after setFixedChar, so the provider's definition declares the
            // same type the field reports for itself.
            type = f->dataType();
        } else if (kind == u"datetime") {
            field = new DateTimeField(dataSet.get());
            type = FieldType::DateTime;
        } else if (kind == u"blob") {
            field = new BlobField(dataSet.get());
            type = FieldType::Blob;
        }
        // The name has to be set before open(): settings() shows that setFieldName throws once the
        // dataset is open.
        field->setFieldName(QStringLiteral("COD_CONC"));
        field->setDisplayLabel(QStringLiteral("Concepto"));
        field->setSize(size);
        // The definition repeats the field's name, type and size, so that what the provider offers
        // agrees with the field created above.
        provider.fields = {FieldDef{QStringLiteral("COD_CONC"), type, size}};
        dataSet->open();
        // Fields accept writes only while the dataset is editing or inserting; without this call
        // each assignment would throw, as writingOutsideEditing() shows.
        dataSet->insert();
    }
};

// Writes through a reference to the shared settings, so the change lasts until the next call. The
// two separators should differ, otherwise an amount such as 1.234 could not be told apart from a
// decimal number.
void useSettings(QChar decimal, QChar thousands)
{
    auto &s = platform::core::formatSettings();
    s.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    s.longTimeFormat = QStringLiteral("HH:mm:ss");
    s.decimalSeparator = decimal;
    s.thousandSeparator = thousands;
    s.currencyString = QStringLiteral("$");
    s.currencyDecimals = 2;
}

// The same day with and without a time of day. Midnight is the special case: it is shown as the
// date alone, and a date typed without a time is stored as midnight.
const QDateTime kMarch15(QDate(2026, 3, 15), QTime(0, 0));
const QDateTime kMarch15At(QDate(2026, 3, 15), QTime(10, 30, 5));

} // namespace

// Qt Test runs the private slots as tests, except init() and the _data functions, which it calls
// itself as setup and as row suppliers.
class TstFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and before each data row, so separators changed by one test
    // do not leak into the next.
    void init() { useSettings(u'.', u','); }

    // A row with an empty error is accepted and compared with the value column, where a null
    // variant means the field must end up null. A row with an error must be refused with exactly
    // that message, and its value column is not used.
    void assignText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value"); // stored value, when accepted
        QTest::addColumn<QString>("error");  // message, when refused

        const QVariant null;
        const QString none;
        QTest::newRow("smallint good") << "smallint" << 0 << "12" << QVariant(12) << none;
        QTest::newRow("smallint blanks around")
            << "smallint" << 0 << " -7 " << QVariant(-7) << none;
        QTest::newRow("smallint smallest")
            << "smallint" << 0 << "-32768" << QVariant(-32768) << none;
        QTest::newRow("smallint bad text")
            << "smallint" << 0 << "abc" << null
            << "'abc' no es un valor entero válido para el campo 'Concepto'";
        QTest::newRow("smallint decimal text")
            << "smallint" << 0 << "1.5" << null
            << "'1.5' no es un valor entero válido para el campo 'Concepto'";
        // 32768 is one above the largest 16-bit value. It parses as a whole number, so the message
        // names the permitted range instead of calling the text a bad integer.
        QTest::newRow("smallint out of range")
            << "smallint" << 0 << "32768" << null
            << "'32768' no es un valor válido para el campo 'Concepto': debe estar entre -32768 "
               "y 32767";
        QTest::newRow("smallint empty is null") << "smallint" << 0 << "" << null << none;
        QTest::newRow("integer good")
            << "integer" << 0 << "2147483647" << QVariant(2147483647) << none;
        // One above the 32-bit maximum. Unlike the smallint case, this gives the same message as
        // text that is not a number, with no range in it.
        QTest::newRow("integer beyond 32 bits")
            << "integer" << 0 << "2147483648" << null
            << "'2147483648' no es un valor entero válido para el campo 'Concepto'";
        QTest::newRow("integer empty is null") << "integer" << 0 << "" << null << none;
        QTest::newRow("float good") << "float" << 0 << "-12.25" << QVariant(-12.25) << none;
        QTest::newRow("float exponent") << "float" << 0 << "1e3" << QVariant(1000.0) << none;
        // With a point as decimal separator the comma is the thousands separator, and a plain
        // float field refuses it instead of skipping it and reading 125.
        QTest::newRow("float bad text")
            << "float" << 0 << "12,5" << null
            << "'12,5' no es un valor numérico válido para el campo 'Concepto'";
        QTest::newRow("float empty is null") << "float" << 0 << "" << null << none;
        QTest::newRow("string good") << "string" << 10 << "Ñandú" << QVariant("Ñandú") << none;
        // Text beyond the field size is shortened without an error: eight characters go into size
        // 5 and "abcde" is stored.
        QTest::newRow("string too long is cut")
            << "string" << 5 << "abcdefgh" << QVariant("abcde") << none;
        QTest::newRow("string keeps blanks")
            << "string" << 10 << " ab " << QVariant(" ab ") << none;
        QTest::newRow("string empty is null") << "string" << 10 << "" << null << none;
        // Only the fixed kind strips trailing blanks; the ordinary string row above keeps the
        // blanks on both sides.
        QTest::newRow("fixed drops trailing blanks")
            << "fixed" << 8 << "ab      " << QVariant("ab") << none;
        QTest::newRow("fixed too long is cut")
            << "fixed" << 8 << "ADMINISTRADOR" << QVariant("ADMINIST") << none;
        // The ñ is kept, while the € has no place in the single-byte character set and is replaced
        // by a question mark, so the length stays at three.
        QTest::newRow("fixed single-byte")
            << "fixed" << 8 << QStringLiteral("ñ€x") << QVariant(QStringLiteral("ñ?x")) << none;
        // Once the trailing blank is dropped nothing is left, and an empty text is stored as null.
        QTest::newRow("fixed one blank is null") << "fixed" << 1 << " " << null << none;
        QTest::newRow("datetime date")
            << "datetime" << 0 << "15/03/2026" << QVariant(kMarch15) << none;
        QTest::newRow("datetime with time")
            << "datetime" << 0 << "15/03/2026 10:30:05" << QVariant(kMarch15At) << none;
        // The text has the right shape but names a day that does not exist; it is refused and not
        // rolled over into March.
        QTest::newRow("datetime bad date")
            << "datetime" << 0 << "31/02/2026" << null
            << "'31/02/2026' no es una fecha válida para el campo 'Concepto'";
        QTest::newRow("datetime empty is null") << "datetime" << 0 << "" << null << none;
        QTest::newRow("blob text") << "blob" << 0 << "xyz" << QVariant(QByteArray("xyz")) << none;
    }
    void assignText()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        OneField one(kind, size);
        // Starts from a known good value so that the later comparison can detect a refused text
        // that cleared or altered the field. The refused rows are numeric or datetime, so "7" or a
        // date is always acceptable as the first text.
        if (!error.isEmpty()) {
            // A refused text leaves the value in place.
            one.field->setText(kind == u"datetime" ? QStringLiteral("01/01/2020")
                                                   : QStringLiteral("7"));
            const QVariant before = one.field->value();
            try {
                one.field->setText(text);
                // QFAIL ends the test here when setText returns normally; an exception of another
                // type is not caught and fails the test as well.
                QFAIL("no error raised");
            } catch (const platform::core::EConvertError &e) {
                QCOMPARE(e.message(), error);
            }
            QCOMPARE(one.field->value(), before);
            return;
        }
        one.field->setText(text);
        // Nullness is compared first and the value only when one is expected, so the kind of null
        // variant the field returns does not matter.
        QCOMPARE(one.field->isNull(), value.isNull());
        if (!value.isNull())
            QCOMPARE(one.field->value(), value);
    }

    // The text column is the editing form, with full precision and no symbol or grouping;
    // displayText is the form for showing. For a currency of 1234567.5 they are "1234567.5" and
    // "$1,234,567.50".
    void shownText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("displayText");

        QTest::newRow("currency") << "currency" << QVariant(1234567.5) << QChar(u'.') << "1234567.5"
                                  << "$1,234,567.50";
        QTest::newRow("currency negative") << "currency" << QVariant(-0.5) << QChar(u'.') << "-0.5"
                                           << "-$0.50";
        // Display rounds to two decimals, and the minus sign disappears when the result is zero.
        // The editing text still carries -0.001, so nothing is lost when it is assigned back.
        QTest::newRow("currency rounds to zero")
            << "currency" << QVariant(-0.001) << QChar(u'.') << "-0.001"
            << "$0.00";
        QTest::newRow("currency decimal comma")
            << "currency" << QVariant(1234.5) << QChar(u',') << "1234,5"
            << "$1.234,50";
        QTest::newRow("plain float") << "float" << QVariant(0.1) << QChar(u'.') << "0.1"
                                     << "0.1";
        QTest::newRow("integer") << "integer" << QVariant(-5) << QChar(u'.') << "-5"
                                 << "-5";
        QTest::newRow("date at midnight")
            << "datetime" << QVariant(kMarch15) << QChar(u'.') << "15/03/2026"
            << "15/03/2026";
        QTest::newRow("date with time")
            << "datetime" << QVariant(kMarch15At) << QChar(u'.') << "15/03/2026 10:30:05"
            << "15/03/2026 10:30:05";
        QTest::newRow("null") << "currency" << QVariant() << QChar(u'.') << ""
                              << "";
        // The byte 0x89 is not valid UTF-8 on its own, so the expected text holds a replacement
        // character in its place, while the display text is a fixed word.
        QTest::newRow("blob") << "blob" << QVariant(QByteArray("\x89PNG")) << QChar(u'.')
                              << QString::fromUtf8("\x89PNG") << "(Binario)";
    }
    void shownText()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QChar, decimal);
        QFETCH(QString, text);
        QFETCH(QString, displayText);
        // Replaces the separators set by init() and picks the thousands separator as the opposite
        // of the decimal one, so the two never coincide.
        useSettings(decimal, decimal == u'.' ? u',' : u'.');
        OneField one(kind, 0);
        one.field->setValue(value);
        QCOMPARE(one.field->text(), text);
        QCOMPARE(one.field->displayText(), displayText);
        // The editing text reads back to the same value.
        if (kind != u"blob") {
            // Blobs are left out because decoding replaced the invalid byte and the original
            // cannot be rebuilt from the text. For the null row the text is empty, and assigning
            // it gives null again.
            one.field->setText(text);
            QCOMPARE(one.field->value(), value);
        }
    }

    // Under a decimal comma, "2.75" must throw instead of having its point dropped as a thousands
    // separator, which would store 275.
    void decimalCommaRefusesThePoint()
    {
        useSettings(u',', u'.');
        OneField one(QStringLiteral("float"), 0);
        one.field->setText(QStringLiteral("2,75"));
        QCOMPARE(one.field->asFloat(), 2.75);
        QVERIFY_THROWS_EXCEPTION(platform::core::EConvertError,
                                 one.field->setText(QStringLiteral("2.75")));
    }

    // A currency field takes an amount typed as the field shows it; a lone
    // dot under a decimal comma stays ambiguous and is refused.
    void currencyTakesTheShownText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value"); // null: refused
        const QVariant refused;
        QTest::newRow("shown amount") << "currency"
                                      << "$198.750,25" << QVariant(198750.25);
        // Grouping is accepted when the first group has one to three digits and each later group
        // exactly three: 1, 234 and 567 here, with the decimals after the comma.
        QTest::newRow("thousands") << "currency"
                                   << "1.234.567,89" << QVariant(1234567.89);
        QTest::newRow("symbol") << "currency"
                                << "$2.500,50" << QVariant(2500.5);
        QTest::newRow("symbol and blank") << "currency"
                                          << "$ 1,00" << QVariant(1.0);
        // The sign stands before the symbol, as in the display form, and the point followed by
        // three digits is read as a thousands separator, giving -1000 and not -1.
        QTest::newRow("negative") << "currency"
                                  << "-$1.000" << QVariant(-1000.0);
        QTest::newRow("plain") << "currency"
                               << "2,5" << QVariant(2.5);
        QTest::newRow("lone dot") << "currency"
                                  << "2.5" << refused;
        // The group after the point has two digits, not three, so the text is not taken as 123,5.
        QTest::newRow("short group") << "currency"
                                     << "1.23,5" << refused;
        // The first group has four digits, which grouping does not produce, so the text is refused
        // although the last group is complete.
        QTest::newRow("long first group") << "currency"
                                          << "1234.567" << refused;
        QTest::newRow("two signs") << "currency"
                                   << "-$-5" << refused;
        // Symbol and grouping are understood only when the currency flag is set; the same text as
        // in the "symbol" row is refused by a plain float.
        QTest::newRow("not a currency field") << "float"
                                              << "$2.500,50" << refused;
    }
    void currencyTakesTheShownText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        useSettings(u',', u'.');
        OneField one(kind, 0);
        if (value.isNull()) {
            QVERIFY_THROWS_EXCEPTION(platform::core::EConvertError, one.field->setText(text));
            return;
        }
        one.field->setText(text);
        QCOMPARE(one.field->asFloat(), value.toDouble());
        // What it shows, it takes back.
        const QString shown = one.field->displayText();
        // For "2,5" the field shows "$2,50", which must read back as 2.5. This works for amounts
        // with at most two decimals, as in these rows; a third would be rounded away by the
        // display form.
        one.field->setText(shown);
        QCOMPARE(one.field->asFloat(), value.toDouble());
    }

    void typedAccess()
    {
        OneField one(QStringLiteral("smallint"), 0);
        // The cast is valid because the "smallint" kind makes OneField create a SmallIntField; it
        // is needed to reach the 16-bit accessors.
        auto *small = static_cast<SmallIntField *>(one.field);
        small->setAsSmallInt(-3);
        QCOMPARE(small->asSmallInt(), qint16(-3));
        QCOMPARE(small->asString(), QStringLiteral("-3"));
        QCOMPARE(small->asFloat(), -3.0);
        try {
            // 70000 fits an int but not 16 bits. It must be refused, not wrapped to 4464.
            small->setAsInteger(70000);
            QFAIL("no error raised");
        } catch (const platform::core::EConvertError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("'70000' no es un valor válido")));
        }
        small->clear();
        QVERIFY(small->isNull());
        // Typed reads of a null give zero or an empty string without throwing, so only isNull()
        // tells a null from a stored 0.
        QCOMPARE(small->asInteger(), 0);
        QCOMPARE(small->asString(), QString());

        OneField text(QStringLiteral("string"), 10);
        text.field->setAsInteger(42);
        // A string field stores the number as text and converts it again on each numeric read.
        // That is why "x1" can be assigned below and the error appears only in asInteger().
        QCOMPARE(text.field->value(), QVariant(QStringLiteral("42")));
        QCOMPARE(text.field->asInteger(), 42);
        text.field->setAsString(QStringLiteral("x1"));
        QVERIFY_THROWS_EXCEPTION(platform::core::EConvertError, text.field->asInteger());
    }

    void settings()
    {
        OneField one(QStringLiteral("string"), 10);
        Field *f = one.field;
        QCOMPARE(f->displayLabel(), QStringLiteral("Concepto"));
        f->setDisplayLabel(QString());
        QCOMPARE(f->displayLabel(), QStringLiteral("COD_CONC")); // defaults to the name
        QVERIFY(f->isVisible());
        QCOMPARE(f->fieldKind(), FieldKind::Data);
        f->Tag = 5;
        QCOMPARE(f->Tag, 5);
        QVERIFY(f->canModify());
        f->setReadOnly(true);
        QVERIFY(!f->canModify());
        try {
            f->setText(QStringLiteral("x"));
            QFAIL("no error raised");
        } catch (const platform::core::Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("El campo 'COD_CONC' no se puede modificar"));
        }
        QVERIFY_THROWS_EXCEPTION(platform::core::Exception, f->setFieldName(QStringLiteral("X")));
    }

    void validateSeesTheNewValue()
    {
        OneField one(QStringLiteral("integer"), 0);
        QVariant seen;
        // The handler runs after the new value is visible through the field and before it is
        // final. Writing -1 after 4 lets the handler see -1; its exception reaches the caller and
        // the field returns to 4.
        one.field->OnValidate = [&seen](Field *sender) {
            seen = sender->value();
            if (sender->asInteger() < 0)
                throw platform::core::Exception(QStringLiteral("Debe ser positivo"));
        };
        one.field->setAsInteger(4);
        QCOMPARE(seen, QVariant(4));
        QVERIFY_THROWS_EXCEPTION(platform::core::Exception, one.field->setAsInteger(-1));
        QCOMPARE(one.field->value(), QVariant(4));
    }

    void writingOutsideEditing()
    {
        OneField one(QStringLiteral("integer"), 0);
        // Cancelling the insert leaves the dataset open but no longer inserting, so the write is
        // refused with a message naming the dataset by the object name set in OneField.
        one.dataSet->cancel();
        try {
            one.field->setAsInteger(1);
            QFAIL("no error raised");
        } catch (const platform::core::Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("El conjunto de datos 'QryPrueba' no está en "
                                                 "modo de edición o inserción"));
        }
        one.dataSet->close();
        QVERIFY(one.field->isNull()); // a closed dataset reads null
    }
};

// Starts the tests with a core application and no GUI. The moc file is included after it because a
// class with Q_OBJECT declared in a source file needs its generated code compiled in the same
// unit.
QTEST_GUILESS_MAIN(TstFields)
#include "tst_fields.moc"
