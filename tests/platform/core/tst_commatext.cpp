#include "platform/core/commatext.h"

#include <QRandomGenerator>
#include <QtTest>

using platform::core::joinCommaText;
using platform::core::splitCommaText;

namespace {

// Characters that exercise every branch of the grammar: plain ones, the
// comma, the quote, a blank, control characters (NUL among them) and two
// that are not separators although they look like one.
const QList<QChar> kAlphabet{u'a',  u',',        u'"',        u' ',       QChar(0x00),
                             u'\t', QChar(0x1f), QChar(0x7f), QChar(0xf1)};

// Checks one split for what any split must give: no more items than the
// text has characters (plus the empty item after a final comma), no more
// item characters than the text holds, and the items back again when they
// are joined and split once more.
void checkSplit(const QString &text)
{
    const QStringList items = splitCommaText(text);
    qsizetype characters = 0;
    for (const QString &item : items)
        characters += item.size();
    QVERIFY2(items.size() <= text.size() + 1, qPrintable(text.toUtf8().toHex()));
    QVERIFY2(characters <= text.size(), qPrintable(text.toUtf8().toHex()));
    QVERIFY2(splitCommaText(joinCommaText(items)) == items, qPrintable(text.toUtf8().toHex()));
}

} // namespace

class TstCommaText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("quoted codes")
            << "\"VNmConce\",\"VNmConce\",\"VNmBepro\",\"VNmTnomi\",\"VNmTprot\""
            << QStringList{"VNmConce", "VNmConce", "VNmBepro", "VNmTnomi", "VNmTprot"};
        QTest::newRow("empty entries between and after commas")
            << "a,,b," << QStringList{"a", "", "b", ""};
        QTest::newRow("blanks separate outside quotes")
            << "a b, \"c d\"" << QStringList{"a", "b", "c d"};
        QTest::newRow("doubled quote inside quotes")
            << "\"di \"\"hola\"\"\",x" << QStringList{"di \"hola\"", "x"};
        QTest::newRow("one empty entry") << "\"\"" << QStringList{""};
        QTest::newRow("empty text") << "" << QStringList{};

        // Every control character separates outside quotes and is kept inside.
        for (const ushort code : {0x00, 0x01, 0x09, 0x0a, 0x0d, 0x1b, 0x1f, 0x20}) {
            const QChar c(code);
            const QString name = QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0'));
            QTest::newRow(qPrintable(name + QStringLiteral(" separates")))
                << QStringLiteral("a") + c + QStringLiteral("b") << QStringList{"a", "b"};
            QTest::newRow(qPrintable(name + QStringLiteral(" is kept inside quotes")))
                << QStringLiteral("\"a") + c + QStringLiteral("b\"")
                << QStringList{QStringLiteral("a") + c + QStringLiteral("b")};
        }
        QTest::newRow("NUL at both ends") << QString::fromUtf16(u"\0a\0", 3) << QStringList{"a"};
        QTest::newRow("only NULs") << QString::fromUtf16(u"\0\0\0", 3) << QStringList{};
        QTest::newRow("NUL around a comma")
            << QString::fromUtf16(u"a\0,\0b", 5) << QStringList{"a", "b"};
        QTest::newRow("NUL after a closing quote")
            << QString::fromUtf16(u"\"a\"\0b", 5) << QStringList{"a", "b"};
        QTest::newRow("DEL and a non-breaking space belong to the item")
            << QString::fromUtf16(u"a\x7f"
                                  u"b\u00a0c")
            << QStringList{QString::fromUtf16(u"a\x7f"
                                              u"b\u00a0c")};
        QTest::newRow("an unclosed quote runs to the end")
            << "x,\"a, b" << QStringList{"x", "a, b"};
        QTest::newRow("text after a closing quote is the next item")
            << "\"a\"b" << QStringList{"a", "b"};
        QTest::newRow("blanks after the last comma add no item") << "a, " << QStringList{"a"};
        QTest::newRow("a lone comma is two empty items") << "," << QStringList{"", ""};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(splitCommaText(text), items);
        QCOMPARE(splitCommaText(joinCommaText(items)), items);
    }

    // Every text of up to five characters of the alphabet, then random longer
    // ones: each split returns (the test's time limit catches a loop) with a
    // sound answer.
    void everyTextSplits()
    {
        QList<int> digits;
        for (int length = 0; length <= 5; ++length) {
            digits.fill(0, length);
            for (;;) {
                QString text;
                for (const int d : std::as_const(digits))
                    text.append(kAlphabet.at(d));
                checkSplit(text);
                if (QTest::currentTestFailed())
                    return;
                int position = 0;
                while (position < length && ++digits[position] == kAlphabet.size())
                    digits[position++] = 0;
                if (position == length)
                    break;
            }
        }
        QRandomGenerator random(20261223); // fixed: a failure repeats
        for (int round = 0; round < 20000; ++round) {
            QString text;
            const int length = int(random.bounded(200));
            for (int i = 0; i < length; ++i)
                text.append(random.bounded(8) == 0
                                ? QChar(ushort(random.bounded(0x10000)))
                                : kAlphabet.at(int(random.bounded(kAlphabet.size()))));
            checkSplit(text);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Any list survives being joined and split.
    void joinedItemsSplitBack()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 20000; ++round) {
            QStringList items;
            const int count = int(random.bounded(6));
            for (int i = 0; i < count; ++i) {
                QString item;
                const int length = int(random.bounded(6));
                for (int j = 0; j < length; ++j)
                    item.append(kAlphabet.at(int(random.bounded(kAlphabet.size()))));
                items.append(item);
            }
            QCOMPARE(splitCommaText(joinCommaText(items)), items);
        }
    }
};

QTEST_GUILESS_MAIN(TstCommaText)
#include "tst_commatext.moc"
