// The text, HTML and CSV export filters on small hand-made documents: where
// runs land, how fields are quoted, encodings and the HTML settings.

#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/textencoding.h"
#include "platform/report/output/csvexport.h"
#include "platform/report/output/htmlexport.h"
#include "platform/report/output/textexport.h"

#include <QBuffer>
#include <QTest>

using namespace platform::report;

namespace {

// One page of text runs: (left, top, text, alignment) in mm, 4 mm high, 30 mm wide.
struct Run
{
    double left;
    double top;
    QString text;
    int flags = Qt::AlignLeft;
};

// Builds a document with one page for each inner list. The runs share one font entry, and their
// order in the list is the order of the primitives on the page.
std::unique_ptr<Document> document(const QList<QList<Run>> &pages)
{
    auto doc = std::make_unique<Document>();
    doc->title = QStringLiteral("Título");
    const int font = doc->fontIndex(FontSpec{});
    for (const QList<Run> &runs : pages) {
        // The page is filled through this reference before the next one is added, so nothing
        // relies on it staying valid while the document grows.
        PreparedPage &page = doc->addPage(QSizeF(215.9, 279.4));
        for (const Run &r : runs) {
            Primitive p;
            p.kind = Primitive::Text;
            // The fixed width matters for runs aligned to the right: their text ends 30 mm after
            // `left`.
            p.rectMm = QRectF(r.left, r.top, 30, 4);
            p.text = r.text;
            p.font = font;
            p.color = Qt::black;
            p.flags = r.flags;
            page.primitives.append(p);
        }
    }
    return doc;
}

// Runs a filter into memory and gives back the raw bytes, so a test can check the encoding too. An
// exception from the filter passes through to the caller.
QByteArray written(const ExportFilter &filter, const Document &doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    filter.write(doc, buffer);
    return buffer.data();
}

} // namespace

class TstExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registeredWhileTheyExist()
    {
        // Asks for the list afresh at each call, so the same lambda can look at it inside and
        // after the block.
        auto suffixes = [] {
            QStringList s;
            for (const ExportFilter *f : ExportFilter::registered())
                s << f->fileSuffix();
            return s;
        };
        {
            TextExport text;
            HtmlExport html;
            CsvExport csv;
            // Constructing a filter is enough to list it, and the list keeps the order of
            // construction. The end of the block destroys the three, which must take them off
            // again.
            QCOMPARE(suffixes(), (QStringList{"txt", "html", "csv"}));
        }
        QVERIFY(suffixes().isEmpty());
    }

    // Runs on one line share it left to right at the grid column of their
    // place; a run that would touch the one before keeps one blank.
    void textGrid()
    {
        // The expected text puts 31.75 mm at column 15, so a column is about 2.12 mm and 10.6 mm
        // falls on column 5. "pegada" would belong at column 2, but the label before it already
        // fills 18, so it follows after one blank. The right-aligned 7 ends at column 14, where
        // its 30 mm end. Tops of 0.5 and 1.0 share a line, an empty line stands for the gap before
        // 8.5, and each page closes with a form feed.
        TextExport filter;
        const auto doc = document({{{10.6, 0.5, QStringLiteral("Año:")},
                                    {31.75, 1.0, QStringLiteral("2024")},
                                    {0, 8.5, QStringLiteral("Una etiqueta larga")},
                                    {4.3, 8.5, QStringLiteral("pegada")},
                                    {0, 12.7, QStringLiteral("7"), Qt::AlignRight}},
                                   {{0, 0, QStringLiteral("Segunda")}}});
        QCOMPARE(QString::fromUtf8(written(filter, *doc)),
                 QStringLiteral("     Año:      2024\n\n"
                                "Una etiqueta larga pegada\n"
                                "             7\n\f"
                                "Segunda\n\f"));
    }

    void csvRecords()
    {
        // Runs at the same height make one record and the next height starts another, which is not
        // padded to the width of the first. A field is quoted when it holds the separator or a
        // quote, and inner quotes are doubled.
        CsvExport filter;
        const auto doc = document({{{0, 0, QStringLiteral("Total:")},
                                    {40, 0, QStringLiteral("$1,500.00")},
                                    {80, 0, QStringLiteral("dice \"sí\"")},
                                    {0, 10, QStringLiteral("sola")}}});
        QCOMPARE(QString::fromUtf8(written(filter, *doc)),
                 QStringLiteral("Total:,\"$1,500.00\",\"dice \"\"sí\"\"\"\r\nsola\r\n"));
        // With a semicolon as separator the comma in the amount is ordinary text, so that field
        // loses its quotes while the one with inner quotes keeps them.
        filter.settings.separator = QLatin1Char(';');
        QCOMPARE(QString::fromUtf8(written(filter, *doc)),
                 QStringLiteral("Total:;$1,500.00;\"dice \"\"sí\"\"\"\r\nsola\r\n"));
    }

    // A text a spreadsheet would run as a formula opens as the text it is.
    void csvFormulasAreText_data()
    {
        // A text that starts with =, +, - or @ gets an apostrophe in front, and blanks before the
        // sign are dropped. Quoting comes on top of that: the link formula holds quotes, so it is
        // wrapped and they are doubled. -1500.25 is a plain number and stays as it is, while -2+3
        // is not one and gets the apostrophe.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("link formula") << "=HYPERLINK(\"http://x\";\"y\")"
                                      << "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                              << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1:A9)"
                            << "'@SUM(A1:A9)";
        QTest::newRow("after blanks") << "  =1+1"
                                      << "'=1+1";
        QTest::newRow("negative amount stays a number") << "-1500.25"
                                                        << "-1500.25";
        QTest::newRow("equals inside") << "a=b"
                                       << "a=b";
    }
    void csvFormulasAreText()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        CsvExport filter;
        // The second run shows that the change stays within its own cell and that the separator
        // still follows it.
        const auto doc = document({{{0, 0, text}, {40, 0, QStringLiteral("x")}}});
        QCOMPARE(QString::fromUtf8(written(filter, *doc)), cell + QStringLiteral(",x\r\n"));
    }

    void encodings_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<char>("replacement");
        QTest::addColumn<QByteArray>("expected");
        // Must stay the same as the text encoded in the test function, because the expected bytes
        // are worked out from it.
        const QString text = QStringLiteral("Año € Ω");
        // The encoding travels as an int, so the enum needs no registration as a column type; the
        // test casts it back.
        QTest::newRow("default is UTF-8") << int(TextEncoding::Default) << '?' << text.toUtf8();
        QTest::newRow("ANSI with its euro sign")
            << int(TextEncoding::Ansi) << '?' << QByteArray("A\xf1o \x80 ?");
        // The replacement decides what becomes of a character that windows-1252 lacks. The omega
        // turns into the given '?', or, with a zero character, into its number as a reference:
        // U+03A9 is 937. The euro sign exists there as byte 0x80 and is kept in both cases.
        QTest::newRow("ANSI in HTML: character references")
            << int(TextEncoding::Ansi) << '\0' << QByteArray("A\xf1o \x80 &#937;");
    }

    void encodings()
    {
        QFETCH(int, encoding);
        QFETCH(char, replacement);
        QFETCH(QByteArray, expected);
        QCOMPARE(encodeText(QStringLiteral("Año € Ω"), TextEncoding(encoding), replacement),
                 expected);
    }

    void htmlSettings()
    {
        HtmlExport filter;
        filter.settings.encoding = TextEncoding::Ansi;
        const auto doc = document({{{0, 0, QStringLiteral("<uno> & Ω")}},
                                   {{0, 0, QStringLiteral("dos")}},
                                   {{0, 0, QStringLiteral("tres")}}});
        // Latin-1 and windows-1252 agree on the accented letters used here and differ only from
        // 0x80 to 0x9F, so the bytes can be read back this way. The omega arrives as a character
        // reference in plain ASCII.
        QString html = QString::fromLatin1(written(filter, *doc));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"windows-1252\">")));
        QVERIFY(html.contains(QStringLiteral("<title>Título</title>")));
        QVERIFY(html.contains(QStringLiteral(">&lt;uno&gt; &amp; &#937;</div>")));
        QCOMPARE(html.count(QStringLiteral("<div class=\"page\"")), 3);
        QVERIFY(!html.contains(QStringLiteral("<a href")));

        // Page three is now left out, and the links must respect that: "last" on page one points
        // to p2, not to p3.
        filter.settings.finalPage = 2;
        filter.settings.pageLinks = true;
        filter.settings.firstLastLinks = true;
        html = QString::fromLatin1(written(filter, *doc));
        QCOMPARE(html.count(QStringLiteral("<div class=\"page\"")), 2);
        QVERIFY(!html.contains(QStringLiteral(">tres<")));
        QVERIFY(html.contains(QStringLiteral(
            "<p class=\"nav\"><a href=\"#p2\">Siguiente</a> <a href=\"#p2\">\xdaltima"
            "</a></p>")));
        // On the final page the forward links are gone, just as page one has no backward ones.
        QVERIFY(html.contains(QStringLiteral(
            "<p class=\"nav\"><a href=\"#p1\">Primera</a> <a href=\"#p1\">Anterior</a></p>")));

        filter.settings.onePagePerFile = true;
        // The filter is given a single device here, which cannot take one file per page, so it
        // must refuse with a ReportError.
        QVERIFY_THROWS_EXCEPTION(ReportError, written(filter, *doc));
    }
};

QTEST_MAIN(TstExports)
#include "tst_exports.moc"
