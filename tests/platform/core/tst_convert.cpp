/*
 * Checks the text helpers of platform/core/convert.h against tables: toInt32() for the texts it
 * accepts and for those it refuses with an EConvertError, and trimText() for what it strips. No
 * row depends on another, and no application object is needed.
 */
#include "platform/core/convert.h"
#include "platform/core/exception.h"

#include <QtTest>

class TstConvert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toInt32Accepts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "800" << 800;
        QTest::newRow("minus sign") << "-12" << -12;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("leading zeros") << "0007" << 7;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // Written as a long long and cast, because 2147483648 does not fit an int and the value's
        // type must match the int column.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    }
    void toInt32Accepts()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(platform::core::toInt32(text), value);
    }

    void toInt32Refuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("sign only") << "-";
        QTest::newRow("leading blank") << " 800";
        QTest::newRow("trailing blank") << "800 ";
        QTest::newRow("letters after digits") << "12a";
        QTest::newRow("hexadecimal") << "0x10";
        QTest::newRow("exponent") << "1e3";
        // Digits of another script are refused, although Unicode classes them as decimal digits.
        QTest::newRow("other digits") << QStringLiteral("١٢");
        QTest::newRow("above the range") << "2147483648";
        QTest::newRow("below the range") << "-2147483649";
        QTest::newRow("far above the range") << "99999999999999999999999";
    }
    void toInt32Refuses()
    {
        QFETCH(QString, text);
        try {
            platform::core::toInt32(text);
            QFAIL("no error raised");
        } catch (const platform::core::EConvertError &error) {
            // The message must quote the text exactly as given, blanks included.
            QCOMPARE(error.message(),
                     QStringLiteral("'%1' no es un valor entero válido").arg(text));
        }
    }

    void trimText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        // The NUL is joined on as a QChar, because inside a plain literal it would end the text
        // early.
        QTest::newRow("blanks and controls at both ends")
            << QString(QStringLiteral(" \t\r\n") + QChar(0) + QStringLiteral("a b") + QChar(0x1f) +
                       " ")
            << "a b";
        QTest::newRow("only blanks") << "   "
                                     << "";
        // Its code, 0xA0, lies above the blank's, so it counts as content.
        QTest::newRow("no-break space kept")
            << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0");
        QTest::newRow("inner tab kept") << "a\tb"
                                        << "a\tb";
    }
    void trimText()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(platform::core::trimText(text), trimmed);
    }
};

QTEST_APPLESS_MAIN(TstConvert)
#include "tst_convert.moc"
