// The report engine on datasets in memory: pagination, master and detail
// bands walking real datasets, growing and shifting elements, expressions
// and value texts, the script, templates, prepared-report files, search and
// PDF. Pages are compared as data (element, page, place in mm, text).

#include "tests/platform/db/memoryprovider.h"
#include "tests/platform/report/pdfcheck.h"

#include "platform/core/formatsettings.h"
#include "platform/db/datasource.h"
#include "platform/report/engine/datasetcursor.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/isolatedprepare.h"
#include "platform/report/engine/prepare.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/script.h"
#include "platform/report/engine/template.h"
#include "platform/report/engine/units.h"
#include "platform/report/output/pdfexport.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <tuple>

using namespace platform::report;
using platform::remote::FieldType;

namespace {

// Master rows (CODE, NAME, AMOUNT) and per master row its detail rows
// (ITEM), refreshed in the master's AfterScroll as the module's rules do.
struct Data
{
    // The providers are declared ahead of the data sets that take their addresses, so they are
    // built first and destroyed last.
    MemoryProvider masterRows;
    MemoryDataSet master{&masterRows};
    MemoryProvider detailRows;
    MemoryDataSet detail{&detailRows};
    // A CODE without an entry here means a master row without details. Tests may remove entries
    // after construction, since the lookup is made at scroll time.
    QHash<int, QList<QVariantList>> details; // by CODE
    // Counts the AfterScroll calls, so a test can prove that a run really moved the master and did
    // not leave it where it was.
    int scrolls = 0;

    // Fills both providers, then hooks the refresh of the detail, then opens the master. The hook
    // captures this, so an object of this type must stay where it was built and not be copied or
    // moved.
    explicit Data(int rows, int detailsPerRow = 0)
    {
        masterRows.fields = {{QStringLiteral("CODE"), FieldType::Integer},
                             {QStringLiteral("NAME"), FieldType::String, 200},
                             {QStringLiteral("AMOUNT"), FieldType::Float},
                             {QStringLiteral("LOGO"), FieldType::Blob}};
        masterRows.keys = {QStringLiteral("CODE")};
        detailRows.fields = {{QStringLiteral("ITEM"), FieldType::String, 40}};
        // Row i has CODE i, NAME "Fila i" and AMOUNT i * 1.5, so row 3 reads 3, "Fila 3", 4.5. Its
        // second detail is "D3.2". Tests find rows and details again by these texts.
        for (int i = 1; i <= rows; ++i) {
            masterRows.rows.append({i, QStringLiteral("Fila %1").arg(i), i * 1.5, logo()});
            for (int j = 1; j <= detailsPerRow; ++j)
                details[i].append({QStringLiteral("D%1.%2").arg(i).arg(j)});
        }
        // Moving the master swaps the detail's rows. The detail is closed before its provider gets
        // the new list and reopened after it. A CODE with no entry yields an empty list, so the
        // detail then opens with no records.
        master.AfterScroll = [this](platform::db::DataSet *) {
            ++scrolls;
            detail.close();
            detailRows.rows =
                details.value(master.fieldByName(QStringLiteral("CODE"))->asInteger());
            detail.open();
        };
        // Opened last, when the rows, the key and the handler are in place.
        master.open();
    }

    // A red PNG of 40 x 20 pixels, encoded once and returned from a static. The master rows
    // therefore hold identical bytes, which sharedImages() relies on when it expects a single
    // stored image.
    static QByteArray logo()
    {
        static const QByteArray png = [] {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        }();
        return png;
    }
};

// The rectangle is relative to the band that will hold the element, not to the page. The content
// may mix fixed text with expressions in square brackets.
Element text(const QString &name, QRectF rectMm, const QString &content)
{
    Element e;
    e.kind = ElementKind::Text;
    e.name = name;
    e.rectMm = rectMm;
    e.text = content;
    return e;
}

// An empty data set name leaves the band tied to no data, as for the headers, footers and summary
// below.
Band band(BandKind kind, const QString &name, double height, const QString &dataSet = {})
{
    Band b;
    b.kind = kind;
    b.name = name;
    b.heightMm = height;
    b.dataSet = dataSet;
    return b;
}

// A4 with a page header, a master band of `rowHeight`, a detail band, a
// summary and a page footer.
ReportModel listing(double rowHeight = 20)
{
    // The names given here are what the tests look up later, and the heights are what their page
    // arithmetic rests on: 15 for the header, 5 per detail row, 8 for the summary and 10 for the
    // footer.
    ReportModel m = newReportModel();
    m.name = QStringLiteral("Listado");
    Band header = band(BandKind::PageHeader, QStringLiteral("Encabezado"), 15);
    // The second text needs the number of pages, which is known only once the whole report is
    // paginated, so it also checks that totals are filled in afterwards.
    header.elements << text(QStringLiteral("Titulo"), {0, 0, 100, 6}, QStringLiteral("Listado"))
                    << text(QStringLiteral("Pagina"), {150, 0, 40, 6},
                            QStringLiteral("Página [PAGE#] de [TOTALPAGES#]"));
    Band row = band(BandKind::MasterData, QStringLiteral("Fila"), rowHeight, QStringLiteral("M"));
    row.elements << text(QStringLiteral("Codigo"), {0, 0, 20, 6}, QStringLiteral("[M.\"CODE\"]"))
                 << text(QStringLiteral("Nombre"), {25, 0, 60, 6}, QStringLiteral("[M.\"NAME\"]"))
                 << text(QStringLiteral("Importe"), {90, 0, 40, 6},
                         QStringLiteral("[M.\"AMOUNT\"]"));
    Band item = band(BandKind::DetailData, QStringLiteral("Detalle"), 5, QStringLiteral("D"));
    // Ties the details to the master band by name. They print below it, once for each row the
    // detail data set holds at that moment.
    item.masterBand = QStringLiteral("Fila");
    item.elements << text(QStringLiteral("Item"), {10, 0, 60, 5}, QStringLiteral("[D.\"ITEM\"]"));
    // COUNT takes the name of a band, so it tells how many times "Fila" printed and not how many
    // rows the data set has. masterAndDetail() depends on the difference.
    Band summary = band(BandKind::Summary, QStringLiteral("Resumen"), 8);
    summary.elements << text(QStringLiteral("Cuenta"), {0, 0, 100, 6},
                             QStringLiteral("Filas: [COUNT(Fila,0)]"));
    Band footer = band(BandKind::PageFooter, QStringLiteral("Pie"), 10);
    footer.elements << text(QStringLiteral("PiePagina"), {0, 0, 100, 6}, QStringLiteral("Pie"));
    m.bands << header << row << item << summary << footer;
    return m;
}

// The cursors over a Data object and the context that finds them by name. It refers to the data
// sets without owning them, so the Data must outlive it.
struct Run
{
    std::unique_ptr<DataSetCursor> m, d;
    PrepareContext context;

    explicit Run(Data &data)
        : m(std::make_unique<DataSetCursor>(QStringLiteral("M"), &data.master)),
          d(std::make_unique<DataSetCursor>(QStringLiteral("D"), &data.detail))
    {
        // The lookup captures this, so a Run must not be moved. Names are compared with their
        // case, and an unknown one gives null, which the engine turns into the "no está
        // disponible" error seen in expressionsAndErrors().
        context.cursor = [this](const QString &name) -> DataCursor * {
            return name == QLatin1String("M")   ? m.get()
                   : name == QLatin1String("D") ? d.get()
                                                : nullptr;
        };
        // A fixed clock, so that printed dates and times can be compared: with the formats set in
        // expressionsAndErrors() it prints as 04/03/2026 05:06:07.
        context.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    }
    std::unique_ptr<Document> prepare(const ReportModel &model)
    {
        // The qualified name is needed: inside this method a plain prepare would find the method
        // itself and not the engine's function.
        return platform::report::prepare(model, context);
    }
};

// One line per primitive: page, element, kind, place in mm and text.
QStringList dump(const Document &doc)
{
    QStringList lines;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const Primitive &prim : doc.page(p).primitives) {
            const QRectF &r = prim.rectMm;
            // Places are rounded to hundredths of a millimetre, so two dumps can be equal while
            // tiny floating-point differences remain. The text is substituted last, so a percent
            // sign and digit in it cannot be taken for a place marker.
            lines << QStringLiteral("%1 %2 %3 %4,%5,%6,%7 %8")
                         .arg(p + 1)
                         .arg(prim.element)
                         .arg(int(prim.kind))
                         .arg(r.x(), 0, 'f', 2)
                         .arg(r.y(), 0, 'f', 2)
                         .arg(r.width(), 0, 'f', 2)
                         .arg(r.height(), 0, 'f', 2)
                         .arg(prim.text);
        }
    return lines;
}

// Texts of one element, in page order.
QStringList textsOf(const Document &doc, const QString &element)
{
    // A text that wraps yields one entry per laid-out line, because the engine makes one primitive
    // of each line. Counting entries therefore counts printed bands only for texts that stay on
    // one line.
    QStringList texts;
    for (const PreparedPage &page : doc.pages())
        for (const Primitive &p : page.primitives)
            if (p.element == element && p.kind == Primitive::Text)
                texts << p.text;
    return texts;
}

// Page numbers start at 1 here, unlike the page argument of first(). A page is listed once,
// however many primitives of the element it has.
QList<int> pagesOf(const Document &doc, const QString &element)
{
    QList<int> pages;
    for (int i = 0; i < doc.pageCount(); ++i)
        for (const Primitive &p : doc.page(i).primitives)
            if (p.element == element) {
                // One hit is enough for this page; without the break a page with twelve rows would
                // be listed twelve times.
                pages << i + 1;
                break;
            }
    return pages;
}

// The page counts from 0. The pointer leads into the document, so it is good only while the
// document lives and its page is unchanged. It is null when the page lacks the element, and
// callers that dereference it at once rely on the element being there.
const Primitive *first(const Document &doc, const QString &element, int page = 0)
{
    for (const Primitive &p : doc.page(page).primitives)
        if (p.element == element)
            return &p;
    return nullptr;
}

// Turns a thrown ReportError into its message and a normal end into an empty string, so success
// and failure can be compared as text. Exceptions of other types pass through to the test
// framework.
QString reportError(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ReportError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. The tests share no members,
// but some change state of the whole process: the format settings, the script time limit, the
// bound on decoded images and an environment variable. Such changes reach the tests that run after
// them.
class TstReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagination_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("rowHeight");
        QTest::addColumn<int>("pages");
        // A4: 297 - 20 margins - 15 header - 10 footer = 252 mm for rows.
        QTest::newRow("no rows: header, summary and footer") << 0 << 20.0 << 1;
        // 12 x 20 = 240 mm of rows and 8 of summary make 248, which fits in 252.
        QTest::newRow("one page") << 12 << 20.0 << 1;
        // The thirteenth row would end at 260 mm, past 252, so it opens the second page and the
        // summary follows it there.
        QTest::newRow("thirteenth row breaks") << 13 << 20.0 << 2;
        // 12 x 20.9 = 250.8 mm still fits, but the 8 mm summary would reach 258.8, so it moves to
        // a page of its own.
        QTest::newRow("summary breaks alone") << 12 << 20.9 << 2;
        // Twelve rows to a page fill eight pages with 96 rows; the last four and the summary, 88
        // mm together, go on the ninth.
        QTest::newRow("many pages") << 100 << 20.0 << 9;
        // A band of 400 mm fits no page and must neither be dropped nor make the engine look for
        // room without end. Two of them take a page each and the summary a third.
        QTest::newRow("bands taller than a page still print") << 2 << 400.0 << 3;
    }
    void pagination()
    {
        QFETCH(int, rows);
        QFETCH(double, rowHeight);
        QFETCH(int, pages);
        // No details here, so the detail band adds no height and the arithmetic above holds.
        Data data(rows);
        Run run(data);
        const auto doc = run.prepare(listing(rowHeight));
        QCOMPARE(doc->pageCount(), pages);
        QList<int> all;
        for (int i = 1; i <= pages; ++i)
            all << i;
        // Header and footer on every page, the footer at the foot.
        QCOMPARE(pagesOf(*doc, QStringLiteral("Titulo")), all);
        QCOMPARE(pagesOf(*doc, QStringLiteral("PiePagina")), all);
        for (int i = 0; i < pages; ++i) {
            QCOMPARE(doc->pageSizeMm(i), QSizeF(210, 297));
            // 10 is the top margin. A text primitive starts one cMmPerUnit below the top of its
            // element, and the checks of text places in this file add it for that reason.
            QCOMPARE(first(*doc, QStringLiteral("Titulo"), i)->rectMm.top(), 10 + cMmPerUnit);
            // Measured from the bottom: the margin of 10 and the footer's own 10 put it at 277 mm,
            // even on a last page that is nearly empty.
            QCOMPARE(first(*doc, QStringLiteral("PiePagina"), i)->rectMm.top(),
                     297 - 10 - 10 + cMmPerUnit);
            // The header prints once per page, so entry i belongs to page i. With 13 rows the
            // texts are "Página 1 de 2" and "Página 2 de 2".
            QCOMPARE(textsOf(*doc, QStringLiteral("Pagina")).at(i),
                     QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages));
        }
        // A row that breaks to the next page must be neither lost nor printed twice.
        QCOMPARE(textsOf(*doc, QStringLiteral("Codigo")).size(), rows);
        QCOMPARE(textsOf(*doc, QStringLiteral("Cuenta")),
                 QStringList{QStringLiteral("Filas: %1").arg(rows)});
        // The summary prints once, on the last page, also when there are no rows.
        QCOMPARE(pagesOf(*doc, QStringLiteral("Cuenta")), QList<int>{pages});
        // No band reaches into the footer.
        for (int i = 0; i < pages; ++i)
            for (const Primitive &p : doc->page(i).primitives)
                if (p.element == QLatin1String("Codigo") && rowHeight < 300)
                    QVERIFY(p.rectMm.top() + rowHeight <= 297 - 20 + 1e-6);
    }

    void masterAndDetail_data()
    {
        QTest::addColumn<bool>("printIfDetailEmpty");
        QTest::addColumn<int>("masterBands");
        QTest::newRow("master prints without details") << true << 3;
        QTest::newRow("master needs details") << false << 2;
    }
    void masterAndDetail()
    {
        QFETCH(bool, printIfDetailEmpty);
        QFETCH(int, masterBands);
        Data data(3, 2);
        // The master is already open, but the handler looks the details up on scrolling, so the
        // removal takes effect from the next move.
        data.details.remove(2); // the second row has no detail rows
        // Stands for the row the user is on. It is deliberately not the first, so that a run that
        // left the master on its first or last row would be noticed at the end.
        data.master.setRecNo(2);
        Run run(data);
        ReportModel model = listing();
        model.band(QStringLiteral("Fila"))->printIfDetailEmpty = printIfDetailEmpty;
        const auto doc = run.prepare(model);
        QCOMPARE(textsOf(*doc, QStringLiteral("Item")),
                 (QStringList{"D1.1", "D1.2", "D3.1", "D3.2"}));
        QCOMPARE(textsOf(*doc, QStringLiteral("Codigo")).size(), masterBands);
        // With printIfDetailEmpty off the second band does not print and the count is 2, although
        // the data set still has 3 rows.
        QCOMPARE(textsOf(*doc, QStringLiteral("Cuenta")),
                 QStringList{QStringLiteral("Filas: %1").arg(masterBands)});
        // Details follow their master row, below it.
        const QStringList lines = dump(*doc);
        // Gives the index of the first dumped line that contains the text anywhere in it, or -1.
        // As the dump keeps the order of the primitives, comparing two indexes compares their
        // printing order.
        const auto row = [&](const QString &prefix) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains(prefix))
                    return i;
            return -1;
        };
        QVERIFY(row(QStringLiteral(" Codigo 0 ")) < row(QStringLiteral("D1.1")));
        QVERIFY(row(QStringLiteral("D1.2")) < row(QStringLiteral(" 3 ")) ||
                row(QStringLiteral("D1.2")) < row(QStringLiteral("D3.1")));
        // The master went back to the row it stood on, its detail with it.
        QCOMPARE(data.master.recNo(), 2);
        // The second row's details were removed, so an empty detail shows that it was refreshed
        // for row 2 and not left on those of the last row walked.
        QCOMPARE(data.detail.recordCount(), 0);
    }

    // While a report walks its datasets their controls do not follow; when
    // the run is over (done, cancelled or failed) the datasets are back on
    // the user's rows and each data source hears once where its dataset
    // stands.
    void controlsDoNotFollowARun_data()
    {
        // Three ways for a run to end, with the same expected notifications: the third master row
        // and its two details, heard once each.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("done: back on its row")
            << QStringLiteral("done") << QStringList{"D 2", "M 3"};
        QTest::newRow("cancelled on the second row: back on its row")
            << QStringLiteral("cancelled") << QStringList{"D 2", "M 3"};
        QTest::newRow("failed on the first row: back on its row")
            << QStringLiteral("failed") << QStringList{"D 2", "M 3"};
    }
    void controlsDoNotFollowARun()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, heard);
        Data data(4, 2);
        // Done before the data sources exist, so this move is not among the notifications
        // recorded.
        data.master.setRecNo(3);
        platform::db::DataSource masterSource;
        platform::db::DataSource detailSource;
        masterSource.setDataSet(&data.master);
        detailSource.setDataSet(&data.detail);
        // The handlers below are set after the sources are attached, so what attaching may
        // announce is not recorded and the list holds just what the run causes.
        QStringList seen;
        masterSource.OnDataChange = [&](QObject *, platform::db::Field *) {
            seen << QStringLiteral("M %1").arg(data.master.recNo());
        };
        detailSource.OnDataChange = [&](QObject *, platform::db::Field *) {
            // Records the number of detail rows and not the row stood on: "D 2" says the detail
            // was reopened for its master.
            seen << QStringLiteral("D %1").arg(data.detail.recordCount());
        };
        Report report;
        report.setModel(listing());
        report.bindDataSet(QStringLiteral("M"), &data.master);
        report.bindDataSet(QStringLiteral("D"), &data.detail);
        if (ending == QLatin1String("cancelled"))
            report.OnProgress = [](const PrepareProgress &p) { return p.rows < 2; };
        // An expression on a field that does not exist fails when the band is evaluated on its
        // first row, with the walk already begun. The run must then put the data sets back on its
        // way out of an exception.
        if (ending == QLatin1String("failed"))
            report.model().band(QStringLiteral("Fila"))->elements
                << text(QStringLiteral("Mal"), {0, 10, 20, 6}, QStringLiteral("[M.\"NADA\"]"));
        // Opening and positioning have scrolled the master already, so only the increase from here
        // on counts.
        const int scrolls = data.scrolls;
        const QString error =
            reportError([&] { QCOMPARE(report.prepareReport(), ending == QLatin1String("done")); });
        // A cancelled run is no error: prepareReport() returns false and throws nothing. Only the
        // failed run has a message.
        QCOMPARE(error.isEmpty(), ending != QLatin1String("failed"));
        QVERIFY(data.scrolls > scrolls); // the walk did move the master
        // The order in which the two sources hear is not part of the rule, so it is taken out
        // before comparing. A second notification would still show as an extra entry.
        seen.sort();
        QCOMPARE(seen, heard);
        // A data set left with its controls disabled would stop its screens from following it
        // after the report, so both must be enabled again whatever the ending.
        QVERIFY(!data.master.controlsDisabled());
        QVERIFY(!data.detail.controlsDisabled());
    }

    void growAndShift()
    {
        Data data(1);
        // 24 words, far too wide for an element of 60 mm, so the text must wrap. The trailing
        // blank is trimmed because the wrapped lines, joined by single blanks, are compared with
        // this value.
        data.masterRows.rows[0][1] = QStringLiteral("palabra ").repeated(24).trimmed();
        // The row was changed in the provider behind an open data set, so the data set is opened
        // again to read it.
        data.master.close();
        data.master.open();
        Run run(data);
        ReportModel model = listing();
        Band &row = *model.band(QStringLiteral("Fila"));
        // Both switches are needed for this layout: the element's lets the text take more lines,
        // the band's lets the band grow with it.
        row.stretch = true;
        Element &name = *row.element(QStringLiteral("Nombre"));
        name.stretch = StretchMode::Grow;
        // Spans 25 to 140 mm across, so it lies under "Nombre", which spans 25 to 85.
        Element below = text(QStringLiteral("Debajo"), {25, 8, 115, 5}, QStringLiteral("debajo"));
        below.shiftWhenOverlapped = true;
        // Below "Debajo" only: it moves because "Debajo" moved.
        Element chained =
            text(QStringLiteral("MasDebajo"), {100, 14, 40, 5}, QStringLiteral("más"));
        chained.shiftWhenOverlapped = true;
        // Starts at 150 mm, right of everything that grows or shifts, so it must stay although it
        // is marked for shifting.
        Element aside = text(QStringLiteral("AlLado"), {150, 8, 30, 5}, QStringLiteral("al lado"));
        aside.shiftWhenOverlapped = true;
        // "MasDebajo" goes in before the element that pushes it. The result must come from the
        // places of the elements and not from their order in the band.
        row.elements << chained << below << aside;
        const auto doc = run.prepare(model);
        const QStringList lines = textsOf(*doc, QStringLiteral("Nombre"));
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join(u'|')));
        // The blank at which a line was broken belongs to no line. Were it kept, a right-aligned
        // or centred text would be placed wrongly.
        for (const QString &line : lines)
            QVERIFY(!line.endsWith(u' '));
        // Joined again, the lines give the whole value back: no word was lost, repeated or cut at
        // a break.
        QCOMPARE(lines.join(u' '), data.masterRows.rows[0][1].toString());
        // The lines come from top to bottom, so the last primitive of the element is its lowest
        // line and tells how far the text grew.
        const Primitive *last = nullptr;
        for (const Primitive &p : doc->page(0).primitives)
            if (p.element == QLatin1String("Nombre"))
                last = &p;
        const double bandTop = 10 + 15;
        const double grownBottom = last->rectMm.bottom();
        // The text must have grown past 8 mm, the designed top of "Debajo". Otherwise nothing
        // would have to shift and the checks below would prove nothing.
        QVERIFY(grownBottom > bandTop + 8);
        // Moved down by the growth; the element beside it stays.
        const double debajo = first(*doc, QStringLiteral("Debajo"))->rectMm.top();
        QVERIFY2(debajo >= grownBottom, qPrintable(QString::number(debajo)));
        QCOMPARE(first(*doc, QStringLiteral("AlLado"))->rectMm.top(), bandTop + 8 + cMmPerUnit);
        // Both were designed 6 mm apart and keep that distance, so "MasDebajo" moved by exactly as
        // much as the element above it.
        QCOMPARE(first(*doc, QStringLiteral("MasDebajo"))->rectMm.top() - debajo, 14.0 - 8.0);
        // The stretched band pushes the summary down.
        QVERIFY(first(*doc, QStringLiteral("Cuenta"))->rectMm.top() >= debajo + 6 + 5 - 1e-6);
    }

    void valueTexts_data()
    {
        // The texts must not depend on the machine's locale, so every row names the decimal
        // separator it is printed with.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant() << ","
                              << "";
        QTest::newRow("integer") << QVariant(2025) << ","
                                 << "2025";
        QTest::newRow("decimal comma") << QVariant(2.5) << ","
                                       << "2,5";
        QTest::newRow("decimal point") << QVariant(2.5) << "."
                                       << "2.5";
        // A number of 13 digits held as a double must print in full, with neither an exponent nor
        // a decimal part.
        QTest::newRow("tax number as double") << QVariant(1790012345001.0) << ","
                                              << "1790012345001";
        QTest::newRow("no thousands separator") << QVariant(1234567.25) << ","
                                                << "1234567,25";
        // As doubles, 0.1 + 0.2 gives 0.30000000000000004. Rounding to 15 significant digits hides
        // the binary remainder and leaves 0.3.
        QTest::newRow("15 significant digits") << QVariant(0.1 + 0.2) << "."
                                               << "0.3";
        QTest::newRow("negative") << QVariant(-0.75) << ","
                                  << "-0,75";
        QTest::newRow("text") << QVariant(QStringLiteral("Año")) << ","
                              << "Año";
    }
    void valueTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        // A reference to the settings of the whole process, not a copy, so what is changed here is
        // seen by everything that formats values.
        auto &settings = platform::core::formatSettings();
        const QChar saved = settings.decimalSeparator;
        settings.decimalSeparator = decimal.at(0);
        const QString got = valueText(value);
        // Put back before the comparison, because a failing QCOMPARE leaves the method at once and
        // the next tests would run with the wrong separator.
        settings.decimalSeparator = saved;
        QCOMPARE(got, text);
    }

    void expressionsAndErrors_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("result"); // text printed, or "error:" and a part of the message
        // Text outside the brackets is kept as it is, down to the final full stop.
        QTest::newRow("field and fixed text") << "N: [M.\"NAME\"]."
                                              << "N: Fila 1.";
        QTest::newRow("date and time") << "[DATE] [TIME]"
                                       << "04/03/2026 05:06:07";
        QTest::newRow("variable from the handler") << "[Programa]"
                                                   << "ZUdIzodi";
        // A variable that is declared but has no value prints as nothing. One that is not declared
        // and that the handler does not know is an error, as the row for [programa] shows.
        QTest::newRow("declared variable without value") << "<[Vacia]>"
                                                         << "<>";
        QTest::newRow("two expressions") << "[M.\"CODE\"]-[M.\"CODE\"]"
                                         << "1-1";
        // The message begins with the name of the element, so that the user can find the faulty
        // text in the template.
        QTest::newRow("unknown field") << "[M.\"NADA\"]"
                                       << "error:Nombre: el campo \"NADA\"";
        QTest::newRow("unknown dataset") << "[X.\"NAME\"]"
                                         << "error:\"X\" no está disponible";
        // Differs from the handler's "Programa" only in its first letter, so it shows that names
        // are matched with their case.
        QTest::newRow("unknown name") << "[programa]"
                                      << "error:[programa] no es un campo";
        QTest::newRow("unknown band") << "[COUNT(Otra,0)]"
                                      << "error:la banda \"Otra\"";
        QTest::newRow("unclosed bracket") << "[M.\"NAME\""
                                          << "error:falta el corchete";
    }
    void expressionsAndErrors()
    {
        QFETCH(QString, content);
        QFETCH(QString, result);
        auto &settings = platform::core::formatSettings();
        // Here the whole settings object is copied, since two of its formats change.
        const auto saved = settings;
        settings.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        settings.longTimeFormat = QStringLiteral("HH:mm:ss");
        Data data(1);
        Run run(data);
        // A handler that does not know a name leaves the value untouched, and that is how the
        // engine learns that the name is not its own.
        run.context.getValue = [](const QString &name, QVariant &value) {
            if (name == QLatin1String("Programa"))
                value = QStringLiteral("ZUdIzodi");
        };
        ReportModel model = listing();
        model.variables << Variable{QStringLiteral(" Globales"), QStringLiteral("Vacia"), {}};
        model.band(QStringLiteral("Fila"))->element(QStringLiteral("Nombre"))->text = content;
        std::unique_ptr<Document> doc;
        // When the run throws, the assignment does not happen and the document stays null, so the
        // error rows must return before it is used.
        const QString error = reportError([&] { doc = run.prepare(model); });
        settings = saved;
        if (result.startsWith(QLatin1String("error:"))) {
            // Skips the six characters of "error:". Only a part of the message is compared, which
            // leaves its remaining wording free.
            QVERIFY2(error.contains(result.mid(6)), qPrintable(error));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(textsOf(*doc, QStringLiteral("Nombre")), QStringList{result});
    }

    void script_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("names"); // texts of Nombre, or one "error:" part
        // The text is set on row 2 only, yet row 3 prints it too: what a script assigns to an
        // element lasts for the rest of the run and is not reset per row.
        QTest::newRow("sets text per row, kept for the next rows")
            << "function Antes(Sender) { if (M.CODE == 2) Nombre.Text = 'dos'; }"
            << QStringList{"Fila 1", "dos", "dos"};
        // Reaches a field in two ways, M["NAME"] and M.AMOUNT, and a handler's variable through
        // Get. FloatToStr follows the decimal separator, so 1.5 becomes "1,5" and a whole 3 stays
        // "3".
        QTest::newRow("reads fields and variables")
            << "function Antes(Sender) { Nombre.Text = Sender.Name + ' ' + M[\"NAME\"] + ' ' + "
               "Get('Programa') + ' ' + FloatToStr(M.AMOUNT); }"
            << QStringList{"Fila Fila 1 ZUdIzodi 1,5", "Fila Fila 2 ZUdIzodi 3",
                           "Fila Fila 3 ZUdIzodi 4,5"};
        // Comparing with null gives true, and adding the unknown field appends "undefined".
        // Neither case stops the script, unlike an unknown field in an expression between
        // brackets.
        QTest::newRow("a blob reads as null, an unknown field as undefined")
            << "function Antes(Sender) { Nombre.Text = String(M.LOGO === null) + M.NADA; }"
            << QStringList{"trueundefined", "trueundefined", "trueundefined"};
        QTest::newRow("syntax error names the line")
            << "\n\nfunction Antes(Sender) { Nombre.Text = ; }" << QStringList{"error:línea 3"};
        QTest::newRow("exception in the procedure")
            << "function Antes(Sender) { null.x = 1; }"
            << QStringList{"error:Error en el guion del informe (Antes, línea 1)"};
        QTest::newRow("a runaway procedure is stopped")
            << "function Antes(Sender) { for (;;) {} }"
            << QStringList{"error:El guion del informe se detuvo en Antes"};
        // The code outside the functions runs as well, and no band is being printed at that
        // moment. The limit must cover it too, and the message names the main block.
        QTest::newRow("a runaway main block is stopped")
            << "while (true) {}" << QStringList{"error:se detuvo en bloque principal"};
        QTest::newRow("missing procedure")
            << "function Otro() {}"
            << QStringList{"error:\"Antes\" del guion del informe no existe"};
    }
    void script()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, names);
        auto &settings = platform::core::formatSettings();
        const QChar saved = settings.decimalSeparator;
        settings.decimalSeparator = u',';
        Data data(3);
        Run run(data);
        const auto getValue = [](const QString &name, QVariant &value) {
            if (name == QLatin1String("Programa"))
                value = QStringLiteral("ZUdIzodi");
        };
        // The limit is static, so it applies to hosts made later as well. It is kept short because
        // two of the rows run until it stops them.
        ReportScript::setTimeLimit(500);
        // Built from the same lookup the engine uses, so script and bands see one set of cursors
        // on the same row. The names tell which data sets the script may address.
        ReportScript host(run.context.cursor, {QStringLiteral("M"), QStringLiteral("D")}, getValue);
        // The context holds a plain pointer to the host, which therefore has to live until the run
        // is over.
        run.context.script = &host;
        ReportModel model = listing();
        model.script = script;
        // The band names the procedure, which is looked up in the script's text. The procedure
        // runs before each printing of the band.
        model.band(QStringLiteral("Fila"))->scriptOnBeforePrint = QStringLiteral("Antes");
        std::unique_ptr<Document> doc;
        const QString error = reportError([&] { doc = run.prepare(model); });
        settings.decimalSeparator = saved;
        if (names.size() == 1 && names.first().startsWith(QLatin1String("error:"))) {
            QVERIFY2(error.contains(names.first().mid(6)), qPrintable(error));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(textsOf(*doc, QStringLiteral("Nombre")), names);
        // The model itself is untouched by the run.
        QCOMPARE(model.element(QStringLiteral("Nombre"))->text, QStringLiteral("[M.\"NAME\"]"));
    }

    // Scripts and texts that would take the machine: the run stops within
    // the limits the test sets, saying where, and the data stay as they were.
    void preparationWithinItsLimits_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("timeMs");
        QTest::addColumn<QString>("error"); // empty: the run ends well
        const QString memory = QStringLiteral("memoria");
        // A single repeat asks for 1,073,741,824 characters, at least a gigabyte against a budget
        // of 96 MB.
        QTest::newRow("gigabytes in one call")
            << "function Antes(Sender) { var s = 'x'.repeat(1 << 30); s = s + s; }" << 30000
            << memory;
        // Each step is modest, but 65,536 characters doubled ten times are 67,108,864, which as a
        // QString take 128 MB. This is caught when the text is handed to the element or before.
        QTest::newRow("a string doubled into the text")
            << "function Antes(Sender) { var s = 'x'.repeat(1 << 16);"
               " for (var i = 0; i < 10; ++i) s = s + s; Nombre.Text = s; }"
            << 30000 << memory;
        QTest::newRow("padding") << "function Antes(Sender) { 'x'.padStart(1 << 30); }" << 30000
                                 << memory;
        // 268,435,456 numbers of 8 bytes are 2 GB, taken outside the script's strings and arrays.
        QTest::newRow("a buffer") << "function Antes(Sender) { new Float64Array(1 << 28); }"
                                  << 30000 << memory;
        QTest::newRow("an array filled at once")
            << "function Antes(Sender) { new Array(1 << 28).fill(7); }" << 30000 << memory;
        // Refused before the call allocates, not noticed after it.
        const QString asked = QStringLiteral("pidió más memoria");
        // The array holds the same piece of 1,048,576 characters 200 times, so it costs little
        // itself. The result of the join would have 209,715,200 characters.
        QTest::newRow("a join of large pieces")
            << "function Antes(Sender) { var p = 'x'.repeat(1 << 20), a = [];"
               " for (var i = 0; i < 200; ++i) a.push(p); a.join(''); }"
            << 30000 << asked;
        QTest::newRow("a string concatenated in one call")
            << "function Antes(Sender) { var p = 'x'.repeat(1 << 20);"
               " p.concat.apply(p, new Array(100).fill(p)); }"
            << 30000 << asked;
        // One array of 1,048,576 elements joined with seven more copies of itself asks for
        // 8,388,608 in one go.
        QTest::newRow("arrays concatenated in one call")
            << "function Antes(Sender) { var a = new Array(1 << 20).fill(0);"
               " a.concat(a, a, a, a, a, a, a); }"
            << 30000 << asked;
        // The counterpart of the refusals above: ordinary calls to concat and join, on arrays and
        // on strings, must still work and keep their meaning. The inner [1, 2] stays one element
        // and joins as "1,2".
        QTest::newRow("a join of small pieces")
            << "function Antes(Sender) { var a = [];"
               " for (var i = 0; i < 1000; ++i) a.push('n' + i);"
               " Nombre.Text = a.concat(['fin'], [[1, 2]]).join(', ').concat('.'); }"
            << 30000 << QString();
        // No single call is large here, so nothing can be refused in advance; the growth has to be
        // noticed while the loop runs.
        QTest::newRow("an allocation loop")
            << "function Antes(Sender) { var a = [];"
               " for (;;) a.push({n: a.length, t: 'y' + a.length}); }"
            << 30000 << memory;
        // The run's 300 ms end long before the script's own limit, so the message speaks of the
        // preparation and names the band, not the procedure.
        QTest::newRow("an endless loop within the run's time")
            << "function Antes(Sender) { for (;;) {} }" << 300
            << QStringLiteral("tardó más de 0.3 segundos en prepararse y se detuvo en «Fila»");
        // Two million characters without a blank: there is no place to break at a word, and the
        // layout still has to stop after what a page can show.
        QTest::newRow("a long text lays out what a page shows")
            << "function Antes(Sender) { Nombre.Text = 'x'.repeat(2000000); }" << 30000
            << QString();
        // The same two million characters as 250,000 words, so the ordinary way of breaking lines
        // is bounded as well.
        QTest::newRow("a long text of words")
            << "function Antes(Sender) { Nombre.Text = 'palabra '.repeat(250000); }" << 30000
            << QString();
    }
    void preparationWithinItsLimits()
    {
        QFETCH(QString, script);
        QFETCH(int, timeMs);
        QFETCH(QString, error);
        Data data(3);
        // Puts the user on the second row, which the last checks expect again even after a run
        // that was stopped.
        data.master.moveBy(1);
        Run run(data);
        run.context.limits.time = std::chrono::milliseconds(timeMs);
        run.context.limits.memoryBytes = qint64(96) * 1024 * 1024;
        // Set well above the run's limits, so that it is those that end the run and not the limit
        // of the script.
        ReportScript::setTimeLimit(60000);
        ReportScript host(run.context.cursor, {QStringLiteral("M"), QStringLiteral("D")}, {});
        run.context.script = &host;
        ReportModel model = listing();
        model.script = script;
        model.band(QStringLiteral("Fila"))->scriptOnBeforePrint = QStringLiteral("Antes");
        Element *name = model.element(QStringLiteral("Nombre"));
        // Without growth a single clipped text would satisfy the upper bound. Growing makes the
        // engine lay out line after line and so puts the bound to the test.
        name->stretch = StretchMode::Grow;
        model.band(QStringLiteral("Fila"))->stretch = true;
        std::unique_ptr<Document> doc;
        const QString got = reportError([&] { doc = run.prepare(model); });
        // The limit is static, so it is set for the later tests before a failing check can leave
        // the method.
        ReportScript::setTimeLimit(10000);
        if (error.isEmpty()) {
            QVERIFY2(got.isEmpty(), qPrintable(got));
            // One page's lines of each row's text, not the whole text.
            const double lineHeight = first(*doc, QStringLiteral("Nombre"))->rectMm.height();
            // The lines that fit in the printable height, plus one that is cut at the edge. Three
            // rows may have three times as many, a tiny part of what two million characters would
            // need.
            const int perPage = int(model.page.printableHeightMm() / lineHeight) + 1;
            QVERIFY2(textsOf(*doc, QStringLiteral("Nombre")).size() <= 3 * perPage,
                     qPrintable(QString::number(textsOf(*doc, QStringLiteral("Nombre")).size())));
            // The lower bound, ten lines per row on average, shows that the text was really laid
            // out and not dropped.
            QVERIFY(textsOf(*doc, QStringLiteral("Nombre")).size() >= 3 * 10);
        } else {
            QVERIFY2(got.contains(error), qPrintable(got));
            // The message must say where the run stopped: either the procedure by name or
            // something quoted in «», as the band is.
            QVERIFY2(got.contains(QStringLiteral("Antes")) || got.contains(u'«'), qPrintable(got));
        }
        // The data are where the user left them.
        QCOMPARE(data.master.recNo(), 2);
        QCOMPARE(data.master.recordCount(), 3);
    }

    // One native call of a script can take gigabytes before it returns to
    // the engine: the helper process that runs the script is ended past the
    // budget, the message names where, this process never holds what the
    // script asked for, and the next run works.
    void scriptsBoundedInTheirOwnProcess_data()
    {
        QTest::addColumn<QString>("script");
        // Each piece is allowed (under the budget); the one call that
        // follows explodes.
        QTest::newRow("a string doubled, then read")
            << "var s = 'x'.repeat(1 << 22); for (var i = 0; i < 12; ++i) s = s + s;"
               " s.indexOf('y');";
        // The same growth without the + operator, so a check on additions alone would not see it.
        QTest::newRow("template literals")
            << "var s = 'x'.repeat(1 << 22); for (var i = 0; i < 12; ++i) s = `${s}${s}`;"
               " s.charAt(7);";
        // Eight references to one array of 2,097,152 strings take little room, but the JSON text
        // writes 16,777,216 strings out in full.
        QTest::newRow("JSON of a large array")
            << "var a = new Array(1 << 21).fill('una cadena bastante larga de relleno');"
               " JSON.stringify([a, a, a, a, a, a, a, a]);";
        // A text of 33,554,432 characters becomes 16,777,217 separate pieces, the last one empty.
        QTest::newRow("a split into millions") << "'x,'.repeat(1 << 24).split(',');";
        QTest::newRow("a RegExp replace")
            << "'x'.repeat(1 << 24).replace(/x/g, 'yyyyyyyyyyyyyyyy');";
        QTest::newRow("an allocation loop")
            << "var a = []; for (;;) a.push({n: a.length, t: 'y' + a.length});";
    }
    void scriptsBoundedInTheirOwnProcess()
    {
        QFETCH(QString, script);
        Data data(3, 1);
        data.master.moveBy(1);
        Run run(data);
        const qint64 budget = qint64(96) * 1024 * 1024;
        run.context.limits.memoryBytes = budget;
        ReportModel model = listing();
        // The script under test becomes the body of the procedure, so it runs on the first row,
        // with the data sets in the middle of their walk.
        model.script = QStringLiteral("function Antes(Sender) { %1 }").arg(script);
        model.band(QStringLiteral("Fila"))->scriptOnBeforePrint = QStringLiteral("Antes");
        const QStringList names{QStringLiteral("M"), QStringLiteral("D")};
        // Taken just before the run, so the later difference shows what this process gained and
        // not what earlier tests left behind.
        const qint64 before = residentBytes();
        HelperOutcome outcome;
        const QString got =
            reportError([&] { prepareInHelper(model, run.context, names, &outcome); });
        // The helper is ended from outside the script, yet the message must still speak of memory
        // and name the band that was being prepared.
        QVERIFY2(got.contains(QStringLiteral("memoria")), qPrintable(got));
        QVERIFY2(got.contains(QStringLiteral("Fila")), qPrintable(got));
        // Within the budget: the helper's own watchdog ends it a little past
        // it, sampling every few milliseconds.
        QVERIFY(outcome.peakBytes > 0);
        // Measured above what the helper held before the script. The allowance over the budget is
        // a quarter of it and 32 MB, so 96 + 24 + 32 = 152 MB here: memory may still rise between
        // two samples.
        QVERIFY2(outcome.peakBytes - outcome.baselineBytes <= budget + budget / 4 + (32 << 20),
                 qPrintable(QStringLiteral("%1 MB over %2 MB")
                                .arg((outcome.peakBytes - outcome.baselineBytes) >> 20)
                                .arg(outcome.baselineBytes >> 20)));
        // Less than 32 MB of growth shows that the script's data did not reach this process,
        // neither while it ran nor as a result.
        QVERIFY2(residentBytes() - before < (32 << 20),
                 qPrintable(QString::number((residentBytes() - before) >> 20)));
        QCOMPARE(data.master.recNo(), 2);

        // Same data, context and budget, with just the script replaced, so a success shows that
        // the ended run left nothing behind that hinders the next.
        model.script = QStringLiteral("function Antes(Sender) { Nombre.Text = 'bien ' + M.NAME; }");
        const std::unique_ptr<Document> doc = prepareInHelper(model, run.context, names);
        QVERIFY(doc);
        QCOMPARE(textsOf(*doc, QStringLiteral("Nombre")),
                 (QStringList{"bien Fila 1", "bien Fila 2", "bien Fila 3"}));
        QCOMPARE(data.master.recNo(), 2);
    }

    // The helper reads the same data and variables and measures the same
    // text: its pages are this process's pages, its errors the same errors.
    void helperPreparesAsInProcess_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("details"); // per master row
        // The long text comes on odd rows only, so grown and plain bands alternate. Visible is
        // assigned on every detail row because a value set by a script lasts; that way D2.1 alone
        // is hidden.
        QTest::newRow("data, details and variables")
            << "function Antes(Sender) { Nombre.Text = M.NAME + ' ' + Get('Titulo') + ' ' +"
               " FloatToStr(M.AMOUNT) + ' ' + (M.CODE % 2 ? 'palabra '.repeat(30) : ''); }"
               " function Item(Sender) { Detalle.Visible = D.ITEM != 'D2.1'; }"
            << 2;
        // The call to an unknown function fails on the second row, after a page has been begun,
        // and the message must be the same from both processes.
        QTest::newRow("a script error")
            << "function Antes(Sender) { if (M.CODE == 2) noExiste(); } function Item(S) {}" << 2;
        QTest::newRow("an unknown field")
            << "function Antes(Sender) { Nombre.Text = M.NADA; } function Item(S) {}" << 2;
        QTest::newRow("an endless loop")
            << "function Antes(Sender) { for (;;) {} } function Item(S) {}" << 2;
        // Details read ahead in pages: whatever the run asks in the middle
        // of one finds the parent's detail on the row the run stands on.
        QTest::newRow("details in pages, a variable reading the parent's row")
            << "function Antes(S) {} var n = 0; function Item(S) {"
               " if (++n % 7 == 0) Detalle.Visible = Get('Detalle') == D.ITEM; }"
            << 600;
        // With 600 details per master row, the 701st call is on the second master's 101st detail.
        // Only then does the script ask for the field, though rows were already read ahead. D2.300
        // is the 900th detail and gets hidden.
        QTest::newRow("details in pages, a field first read deep in them")
            << "function Antes(S) {} var n = 0; function Item(S) {"
               " if (++n > 700) Detalle.Visible = D.ITEM != 'D2.300'; }"
            << 600;
        // The master's procedure runs before its details print. The variable must then already
        // give the first detail of this master, although the helper has had no reason to ask for
        // details yet.
        QTest::newRow("details in pages, read by their master before its band")
            << "function Antes(S) { Nombre.Text = M.NAME + ' ' + Get('Detalle'); }"
               " function Item(S) {}"
            << 5;
        QTest::newRow("details in pages, an error deep in them")
            << "function Antes(S) {} function Item(S) { if (D.ITEM == 'D2.300') noExiste(); }"
            << 600;
    }
    void helperPreparesAsInProcess()
    {
        QFETCH(QString, script);
        QFETCH(int, details);
        ReportModel model = listing();
        model.script = script;
        model.band(QStringLiteral("Fila"))->scriptOnBeforePrint = QStringLiteral("Antes");
        model.band(QStringLiteral("Detalle"))->scriptOnBeforePrint = QStringLiteral("Item");
        Element *name = model.element(QStringLiteral("Nombre"));
        name->stretch = StretchMode::Grow;
        model.band(QStringLiteral("Fila"))->stretch = true;
        const QStringList names{QStringLiteral("M"), QStringLiteral("D")};
        // Runs the same model on fresh data, in this process or in the helper, and returns what
        // can be compared: the dumped pages, the error and the row the master ends on.
        const auto outcome = [&](bool helper) {
            // Small details go with 40 master rows, enough for several pages; the others with 3,
            // so that the detail is the long one.
            Data data(details > 2 ? 3 : 40, details);
            data.master.moveBy(4);
            Run run(data);
            // The short limit is what ends the endless loop. The rows with many details get 20
            // seconds, so that time does not decide their result.
            run.context.limits.time = std::chrono::milliseconds(details > 2 ? 20000 : 400);
            // The second variable is read from the data set here, in the parent, and shows which
            // detail row the parent stands on when the helper asks.
            run.context.getValue = [&data](const QString &n, QVariant &value) {
                if (n == QLatin1String("Titulo"))
                    value = QStringLiteral("Parámetros");
                else if (n == QLatin1String("Detalle"))
                    value = data.detail.fieldByName(QStringLiteral("ITEM"))->asString();
            };
            ReportScript host(run.context.cursor, names, run.context.getValue);
            // Only the run in this process gets the host. The helper makes its own from the
            // model's script.
            if (!helper)
                run.context.script = &host;
            QStringList lines;
            const QString error = reportError([&] {
                const std::unique_ptr<Document> doc =
                    helper ? prepareInHelper(model, run.context, names) : run.prepare(model);
                lines = dump(*doc);
            });
            // After an error the list of lines is empty, so the comparison then rests on the
            // message and the row.
            return std::make_tuple(lines, error, data.master.recNo());
        };
        const auto [linesHere, errorHere, rowHere] = outcome(false);
        const auto [lines, error, row] = outcome(true);
        QCOMPARE(lines, linesHere);
        QCOMPARE(error, errorHere);
        QCOMPARE(row, rowHere);
    }

    // A helper that cannot start, dies, lingers or answers what is no
    // message of ours: a Spanish message, promptly, and the data as they were.
    void helperFailures_data()
    {
        // The bytes become a shell script that is started in place of the helper. Its messages go
        // to file descriptor 3, which is where the real helper answers.
        QTest::addColumn<QByteArray>("program"); // a shell script; empty: none
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QByteArray() << false << QStringLiteral("no se pudo iniciar");
        QTest::newRow("exits at once")
            << QByteArray("exit 0") << false << QStringLiteral("terminó de forma inesperada");
        // The shell sends itself a segmentation fault. The message must give the signal, 11, and
        // not just say that the process ended.
        QTest::newRow("killed") << QByteArray("kill -SEGV $$") << false
                                << QStringLiteral("(señal 11)");
        // The sleep keeps the process alive after its bad answer. A prompt error therefore comes
        // from judging the message and not from the process ending or the time running out.
        QTest::newRow("an oversized message")
            << QByteArray("printf '\\377\\377\\377\\177' >&3; sleep 20") << false
            << QStringLiteral("no es un mensaje suyo");
        QTest::newRow("a large message that is not the pages")
            << QByteArray("printf '\\000\\000\\000\\010\\006' >&3; sleep 20") << false
            << QStringLiteral("no es un mensaje suyo");
        QTest::newRow("an unknown message")
            << QByteArray("printf '\\001\\000\\000\\000\\077' >&3; sleep 20") << false
            << QStringLiteral("no es un mensaje suyo");
        // No sleep here: the process ends before its message is complete, and that counts as an
        // unexpected end and not as a wrong message.
        QTest::newRow("a truncated message")
            << QByteArray("printf '\\020\\000\\000\\000\\003' >&3") << false
            << QStringLiteral("terminó de forma inesperada");
        QTest::newRow("silent past the time limit")
            << QByteArray("sleep 20") << false << QStringLiteral("tardó más de 0.2 segundos");
        // The user's cancel gives no error text, just no document. It must be asked for even while
        // the helper says nothing.
        QTest::newRow("cancelled while silent") << QByteArray("sleep 20") << true << QString();
    }
    void helperFailures()
    {
        QFETCH(QByteArray, program);
        QFETCH(bool, cancel);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("helper"));
        // For the row without a program no file is written, so the path leads to nothing that
        // could be started.
        if (!program.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + program + "\n");
            // Closed before it is run: the contents must be on disk, and Linux refuses to execute
            // a file that is still open for writing.
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner);
        }
        qputenv("VANDRA_REPORT_HELPER", QFile::encodeName(path));
        // The guard also runs when a check leaves the method early. A variable left set would make
        // later tests start this script as their helper.
        const auto unset = qScopeGuard([] { qunsetenv("VANDRA_REPORT_HELPER"); });
        Data data(3);
        Run run(data);
        // Short, so the silent process is ended after 0.2 seconds, the figure its row expects, and
        // not after its 20 seconds of sleep.
        run.context.limits.time = std::chrono::milliseconds(200);
        if (cancel)
            run.context.progress = [](const PrepareProgress &) { return false; };
        ReportModel model = listing();
        model.script = QStringLiteral("function Antes(Sender) {}");
        std::unique_ptr<Document> doc;
        const QString got = reportError([&] {
            doc = prepareInHelper(model, run.context, {QStringLiteral("M"), QStringLiteral("D")});
        });
        QVERIFY(!doc);
        if (error.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.contains(error), qPrintable(got));
    }

    // The user's cancel ends the helper even while a script runs.
    void cancelWhileAScriptRuns()
    {
        Data data(3);
        data.master.moveBy(1);
        Run run(data);
        int calls = 0;
        // Agrees twice and refuses the third time. The script is in an endless loop by then and
        // cannot report progress itself, so the question has to be asked from this side.
        run.context.progress = [&](const PrepareProgress &) { return ++calls < 3; };
        ReportModel model = listing();
        model.script = QStringLiteral("function Antes(Sender) { for (;;) {} }");
        model.band(QStringLiteral("Fila"))->scriptOnBeforePrint = QStringLiteral("Antes");
        HelperOutcome outcome;
        // A null document and no exception: the same answer a cancelled run gives in this process.
        QVERIFY(!prepareInHelper(model, run.context, {QStringLiteral("M"), QStringLiteral("D")},
                                 &outcome));
        // The helper process must be gone on return and not left running its loop.
        QVERIFY(outcome.ended);
        // After a refusal the question is not asked again.
        QCOMPARE(calls, 3);
        QCOMPARE(data.master.recNo(), 2);
    }

    void bandHandlers()
    {
        Data data(3, 1);
        Run run(data);
        ReportModel model = listing();
        // The handler runs before each printing of the band and may change both the band and the
        // decision to print. It reads the data set itself, which stands on the row being printed.
        model.band(QStringLiteral("Fila"))->BeforePrint = [&](Band &band, bool &print) {
            print = data.master.fieldByName(QStringLiteral("CODE"))->asInteger() != 2;
            // Contains no brackets, so it prints as plain text, and it replaces the field's value
            // on the rows that do print.
            band.element(QStringLiteral("Nombre"))->text = QStringLiteral("C++");
        };
        const auto doc = run.prepare(model);
        QCOMPARE(textsOf(*doc, QStringLiteral("Nombre")), (QStringList{"C++", "C++"}));
        // A suppressed band still runs its details.
        QCOMPARE(textsOf(*doc, QStringLiteral("Item")), (QStringList{"D1.1", "D2.1", "D3.1"}));
    }

    void cancel()
    {
        Data data(50);
        Run run(data);
        QList<int> seen;
        int total = 0;
        run.context.progress = [&](const PrepareProgress &p) {
            // Progress is reported once per master row, counting from 1. The refusal at 5 ends the
            // run, so no sixth report follows.
            seen << p.rows;
            total = p.totalRows;
            return p.rows < 5;
        };
        QVERIFY(!run.prepare(listing()));
        QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5}));
        // The total is already known while the walk is under way, which is what a progress bar
        // needs.
        QCOMPARE(total, 50);
    }

    void sharedImages()
    {
        // Sixty rows of 20 mm, twelve to a page, so the picture repeats within a page and across
        // pages.
        Data data(60);
        Run run(data);
        ReportModel model = listing();
        Element logo;
        logo.kind = ElementKind::Picture;
        logo.name = QStringLiteral("Logo");
        logo.rectMm = {140, 0, 20, 20};
        logo.dataSet = QStringLiteral("M");
        logo.dataField = QStringLiteral("LOGO");
        logo.stretchPicture = true;
        model.band(QStringLiteral("Fila"))->elements << logo;
        const auto doc = run.prepare(model);
        QVERIFY(doc->pageCount() > 1);
        // The rows bring equal bytes, and the document keeps them as one image that its primitives
        // refer to by index. Otherwise a long list would store its logo once per row.
        QCOMPARE(doc->imageCount(), 1);
        const Primitive *image = first(*doc, QStringLiteral("Logo"));
        QCOMPARE(image->kind, Primitive::Image);
        // 40 x 20 pixels kept in shape, centred in the 20 mm square.
        QCOMPARE(image->rectMm.size(), QSizeF(20, 10));
        // The page margin, the header and half of the 10 mm left free in height: (20 - 10) / 2 =
        // 5. A picture is placed without the cMmPerUnit that texts have.
        QCOMPARE(image->rectMm.top(), 10 + 15 + 5.0);
    }

    void templateRoundTrip_data()
    {
        QTest::addColumn<QString>("source"); // a file, or "" for the model built here
        QTest::newRow("the parameters report")
            << QStringLiteral(VANDRA_SOURCE_DIR "/reports/frxRNmParpu.fr3");
        QTest::newRow("a model built in code") << QString();
    }
    void templateRoundTrip()
    {
        QFETCH(QString, source);
        ReportModel model = listing();
        model.units = TemplateUnits::Units96;
        // Has the characters that XML must escape, quotes among them, and ends in a line break, so
        // a careless writer or reader would change it.
        model.script = QStringLiteral("function f() { return a < b && c > \"d\"; }\n");
        model.properties.insert(QStringLiteral("Version"), QStringLiteral("1"));
        // An attribute the engine does not know must survive reading and writing, accented letter
        // included, or saving here would lose what another program put there.
        model.band(QStringLiteral("Fila"))
            ->element(QStringLiteral("Nombre"))
            ->extra.insert(QStringLiteral("x-designer"), QStringLiteral("guía"));
        model.element(QStringLiteral("Codigo"))->frame.bottom = true;
        model.element(QStringLiteral("Codigo"))->background = QColor(10, 20, 30);
        model.element(QStringLiteral("Importe"))->alignment = Qt::AlignRight | Qt::AlignVCenter;
        QByteArray text;
        if (source.isEmpty()) {
            text = templateText(model);
        } else {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadOnly));
            text = file.readAll();
        }
        QBuffer in(&text);
        in.open(QIODevice::ReadOnly);
        const ReportModel read = readTemplate(in);
        // Written again, the very same text.
        QCOMPARE(QString::fromUtf8(templateText(read)), QString::fromUtf8(text));
        // The template from a file names data sets this test does not have, so only the model
        // built here is prepared.
        if (!source.isEmpty())
            return;
        // And the same pages.
        Data data(20, 1);
        Run run(data);
        const QStringList before = dump(*run.prepare(model));
        // Both runs must start from the same state, so the master goes back to its first row and
        // the second run gets cursors of its own.
        data.master.first();
        Run again(data);
        QCOMPARE(dump(*again.prepare(read)), before);
    }

    void templateErrors_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        // A valid page, put in the rows below so that reading gets past it and fails on the part
        // each row is about.
        const QByteArray page = "<page width='210' height='297'/>";
        QTest::newRow("empty") << QByteArray() << "no contiene un informe";
        QTest::newRow("not xml") << QByteArray("hola") << "línea 1";
        QTest::newRow("other root") << QByteArray("<informe/>") << "no <report>";
        QTest::newRow("no page") << QByteArray("<report></report>") << "no define la página";
        // The text ends on its third line with the band still open, and the message gives that
        // line.
        QTest::newRow("unclosed") << QByteArray("<report>\n" + page +
                                                "\n<band kind='summary' name='S' height='1'>")
                                  << "línea 3";
        QTest::newRow("unknown band kind")
            << QByteArray("<report>" + page + "<band kind='otra' name='B' height='1'/></report>")
            << "banda B): valor desconocido \"otra\"";
        QTest::newRow("bad number")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='1'><element kind='text' "
                          "name='E' left='x' top='0' width='1' height='1'/></band></report>")
            << "elemento E): el atributo \"left\" no es un número";
        QTest::newRow("negative size")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='-5'/></report>")
            << "no puede ser negativo";
        // A proper number for the parser, so it passes the check for numbers and must be caught by
        // the range.
        QTest::newRow("huge size")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='1e300'/></report>")
            << "fuera de rango";
        QTest::newRow("repeated band")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='1'/><band kind='summary' "
                          "name='B' height='1'/></report>")
            << "repetida";
        QTest::newRow("bad colour")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='1'><element kind='text' name='E' "
                          "background='rojo'/></band></report>")
            << "el color \"rojo\"";
        // The bad byte is the 28th on its line. The literal is split after it because the b that
        // follows is a hexadecimal digit and would be read as part of the escape.
        QTest::newRow("a byte that is no UTF-8, on line 2")
            << QByteArray("<report>\n<property name='x' value='a\xe9"
                          "b'/>" +
                          page + "</report>")
            << "línea 2, columna 28): el byte 0xe9 no es texto UTF-8";
        // Two bytes for a character that has a one-byte form, which UTF-8 forbids although the
        // bytes look like a regular sequence.
        QTest::newRow("an overlong form")
            << QByteArray("<report>\n\n<property name='\xc0\xaf'/>" + page + "</report>")
            << "línea 3";
        // A three-byte character with its last byte missing, placed after the closing tag: the
        // check has to cover the input to its very end.
        QTest::newRow("a cut character at the end")
            << QByteArray("<report>" + page + "</report>\xe2\x82") << "línea 1";
        QTest::newRow("bad picture")
            << QByteArray("<report>" + page +
                          "<band kind='summary' name='B' height='1'><element kind='picture' "
                          "name='P'><picture>!!</picture></element></band></report>")
            << "base64";
    }
    void templateErrors()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QBuffer in(&xml);
        in.open(QIODevice::ReadOnly);
        const QString error = reportError([&] { readTemplate(in, QStringLiteral("prueba.fr3")); });
        // The beginning every error shares, with the name passed as second argument and a line
        // number. Even the empty input must give a line.
        QVERIFY2(error.startsWith(QStringLiteral("La plantilla de informe \"prueba.fr3\" no es "
                                                 "válida (línea ")),
                 qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A prepared report of large pictures costs their files: a picture is
    // decoded when a page shows it, and the decoded ones kept stay within
    // their bound.
    void imagesDecodedWhenShown()
    {
        // Three different colours make three different images and let the painted page show which
        // one was used.
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        Document doc;
        for (const QColor &colour : colours) {
            QImage picture(1000, 1000, QImage::Format_ARGB32);
            picture.fill(colour);
            const int index = doc.addImage(picture);
            PreparedPage &page = doc.addPage(QSizeF(100, 100));
            Primitive p;
            p.kind = Primitive::Image;
            p.rectMm = QRectF(0, 0, 100, 100);
            p.image = index;
            page.primitives.append(p);
        }
        QBuffer file;
        file.open(QIODevice::ReadWrite);
        doc.save(file);
        // Saving leaves the position at the end, so without this the load would find nothing to
        // read.
        file.seek(0);
        const auto loaded = Document::load(file);
        QCOMPARE(loaded->imageCount(), 3);
        // Loading three pictures decodes none of them.
        QCOMPARE(loaded->decodedImageBytes(), qint64(0));
        const qint64 oneImage = qint64(1000) * 1000 * 4;
        // One picture takes 1000 x 1000 x 4 = 4,000,000 bytes. A bound of 6,000,000 has room for
        // one and not for two, which would need 8,000,000.
        Document::setDecodedImageLimit(oneImage + oneImage / 2);
        for (int page = 0; page < 3; ++page) {
            QImage shown(50, 50, QImage::Format_RGB32);
            shown.fill(Qt::white);
            QPainter painter(&shown);
            // Half a pixel per millimetre makes the page of 100 mm fill the 50 pixels of the
            // image.
            loaded->paintPage(page, painter, 0.5);
            painter.end();
            QCOMPARE(shown.pixelColor(25, 25), colours.at(page));
            // Exactly one stays: the picture just shown is kept, and the one of the page before
            // was released to make room.
            QCOMPARE(loaded->decodedImageBytes(), oneImage);
        }
        // The bound is static, so it is set to 256 MB for whatever runs afterwards.
        Document::setDecodedImageLimit(qint64(256) * 1024 * 1024);
    }

    // A template is read up to its bound, never past it.
    void templateTooLarge()
    {
        // Well-formed and twice the bound of 1 MB, so the size is the only reason to refuse it.
        QByteArray xml = "<report><property name='relleno' value='" +
                         QByteArray(2 * 1024 * 1024, 'x') + "'/></report>";
        QBuffer in(&xml);
        in.open(QIODevice::ReadOnly);
        const QString error =
            reportError([&] { readTemplate(in, QStringLiteral("prueba.fr3"), 1024 * 1024); });
        QCOMPARE(error, QStringLiteral("La plantilla de informe \"prueba.fr3\" es demasiado "
                                       "grande (más de 1 MB): no es una plantilla."));
        // One byte more than the bound is read and no more. That byte tells a template of exactly
        // the permitted size from a larger one.
        QCOMPARE(in.pos(), qint64(1024 * 1024 + 1));
    }

    void documentFileAndSearch()
    {
        Data data(30, 1);
        Run run(data);
        ReportModel model = listing();
        Element logo;
        logo.kind = ElementKind::Picture;
        logo.name = QStringLiteral("Logo");
        logo.rectMm = {140, 0, 20, 20};
        // The picture sits in the element itself this time and comes from no field, so it has to
        // be kept in the file by way of the model's own data.
        logo.pictureData = Data::logo();
        model.band(QStringLiteral("Fila"))->elements << logo;
        const auto doc = run.prepare(model);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        doc->save(out);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        const auto loaded = Document::load(in);
        QCOMPARE(dump(*loaded), dump(*doc));
        QCOMPARE(loaded->imageCount(), 1);
        QCOMPARE(loaded->fonts(), doc->fonts());
        QCOMPARE(loaded->preparedAt, doc->preparedAt);

        // Without a third argument the search ignores case, so "d25.1" finds "D25.1"; the
        // case-sensitive search below finds nothing.
        const QList<TextMatch> matches = loaded->find(QStringLiteral("d25.1"));
        QCOMPARE(matches.size(), 1);
        QCOMPARE(loaded->page(matches[0].page).primitives.at(matches[0].primitive).text,
                 QStringLiteral("D25.1"));
        // A row with its detail takes 25 mm and the first page ends after ten of them, so row 25
        // proves that the search goes beyond the first page and reports the right one.
        QVERIFY(matches[0].page > 0);
        QCOMPARE(loaded->find(QStringLiteral("d25.1"), Qt::CaseSensitive).size(), 0);

        // Something that is no report at all, a file cut in half, and one whose beginning is right
        // but goes on with nonsense. The last must fail cleanly and not act on the values it
        // reads.
        for (const QByteArray &bad : {QByteArray("hola"), bytes.left(bytes.size() / 2),
                                      bytes.left(9) + QByteArray(8, '\xff')}) {
            // QBuffer wants an array it could change, and the loop variable is constant.
            QByteArray copy = bad;
            QBuffer b(&copy);
            b.open(QIODevice::ReadOnly);
            const QString error = reportError([&] { Document::load(b); });
            QCOMPARE(error, QStringLiteral("El archivo no es un informe preparado válido"));
        }
    }

    // The glyphs kept from measuring paint where the text itself would: at
    // the reference resolution (PDF, printer) and scaled (the preview), and
    // the page totals filled in after pagination are shaped again.
    void shapedTextsPaintAsTheirText_data()
    {
        // At 1200 dots per inch a millimetre has about 47.24 units; the preview has 4. Rounding of
        // glyph positions weighs very differently in the two.
        QTest::addColumn<double>("unitsPerMm");
        QTest::newRow("reference device") << 1200 / 25.4;
        QTest::newRow("preview") << 4.0;
    }
    void shapedTextsPaintAsTheirText()
    {
        QFETCH(double, unitsPerMm);
        Data data(30, 1);
        Run run(data);
        // The same report is prepared twice: one keeps its glyphs, the other is stripped of them
        // and serves as the reference.
        const auto shaped = run.prepare(listing());
        auto plain = run.prepare(listing());
        int texts = 0;
        for (int i = 0; i < plain->pageCount(); ++i)
            for (Primitive &p : plain->page(i).primitives)
                if (p.kind == Primitive::Text) {
                    // Counts the texts that did carry glyphs. If there were none, both documents
                    // would be painted the same way and the comparison would say nothing.
                    texts += p.shaped ? 1 : 0;
                    QVERIFY2(!p.shaped || !p.text.contains(QChar(0xE000)), qPrintable(p.text));
                    // Without its glyphs a primitive is painted from its text.
                    p.shaped.reset();
                }
        QVERIFY(texts > 0);
        // The top of the first page: title, headers and rows.
        const auto paint = [&](const Document &doc) {
            // 120 x 60 mm, so about 5669 x 2834 pixels at the reference resolution. The rest of
            // the page is left out to keep the pixel loops bearable.
            QImage image(int(120 * unitsPerMm), int(60 * unitsPerMm), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            doc.paintPage(0, painter, unitsPerMm);
            return image;
        };
        const QImage a = paint(*shaped);
        const QImage b = paint(*plain);
        // Ink in each row and column of pixels, over five of them: the same
        // text at the same place casts the same profile, within
        // antialiasing and a pixel's rounding.
        const auto profile = [](const QImage &image, bool rows) {
            // One sum per row or per column of pixels. A pixel adds its darkness, 0 for white to
            // 255 for black, to its own sum and to the two on either side, clipped at the edges. A
            // shift of one pixel then changes the profile slightly and not completely.
            QList<double> ink(rows ? image.height() : image.width(), 0.0);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    for (int i = qMax(0, (rows ? y : x) - 2);
                         i <= qMin(int(ink.size()) - 1, (rows ? y : x) + 2); ++i)
                        ink[i] += 255 - qGray(image.pixel(x, y));
            return ink;
        };
        // Rows show a displacement up or down, columns one to the left or right, so both profiles
        // are needed.
        for (const bool rows : {true, false}) {
            const QList<double> inkA = profile(a, rows), inkB = profile(b, rows);
            double total = 0, apart = 0;
            for (int i = 0; i < inkA.size(); ++i) {
                total += inkB.at(i);
                apart += std::abs(inkA.at(i) - inkB.at(i));
            }
            QVERIFY(total > 0);
            // The summed differences may reach a tenth of the ink. Dividing by the ink makes the
            // bound independent of the resolution.
            QVERIFY2(apart / total < 0.1, qPrintable(QString::number(apart / total)));
        }
    }

    void pdf()
    {
        // The other tools used below, pdfinfo and pdffonts, belong to the same package, so one
        // check stands for the three.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Data data(30, 1);
        Run run(data);
        const auto doc = run.prepare(listing());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("listado.pdf"));
        PdfExport filter;
        // An accented letter and, in the subject, parentheses: those delimit strings in a PDF, so
        // unescaped or badly encoded text would come out changed.
        filter.settings.author = QStringLiteral("Autor ñ");
        filter.settings.subject = QStringLiteral("Asunto (con paréntesis)");
        filter.settings.title = QStringLiteral("Listado");
        // Creating the filter is enough to register it, which is how a list of export formats
        // finds it.
        QVERIFY(ExportFilter::registered().contains(&filter));
        filter.writeFile(*doc, path);
        VERIFY_PDF_VALID(path);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        QVERIFY(info.waitForFinished());
        const QString meta = QString::fromUtf8(info.readAllStandardOutput());
        // The line break at the end of the pattern makes the number match as a whole: a count of 4
        // is not found in 40.
        QVERIFY2(meta.contains(
                     QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(doc->pageCount()))),
                 qPrintable(meta));
        QVERIFY2(meta.contains(QStringLiteral("Author:          Autor ñ")), qPrintable(meta));
        QVERIFY(meta.contains(QStringLiteral("Subject:         Asunto (con paréntesis)")));
        QVERIFY(meta.contains(QStringLiteral("Title:           Listado")));
        // A4 in points of 1/72 inch: 210 mm are 595.28 and 297 mm are 841.89, shown rounded.
        QVERIFY(meta.contains(QStringLiteral("595 x 842 pts (A4)")));
        QVERIFY2(!meta.contains(QStringLiteral("Syntax")), qPrintable(meta));
        QProcess text;
        // The final dash sends the text to standard output and not to a file beside the PDF.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        const QString pages = QString::number(doc->pageCount());
        // Texts from the first and last pages, the header, the footer, a detail row and the
        // summary. Finding them also shows that the glyphs can be turned back into characters,
        // accents included, so the PDF can be searched and copied from.
        for (const QString &s :
             {QStringLiteral("Listado"), QStringLiteral("Página 1 de ") + pages,
              QStringLiteral("Página %1 de %1").arg(pages), QStringLiteral("Fila 30"),
              QStringLiteral("D17.1"), QStringLiteral("Filas: 30"), QStringLiteral("Pie")})
            QVERIFY2(all.contains(s), qPrintable(s));
        // The fonts travel with the file.
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {path});
        QVERIFY(fonts.waitForFinished());
        const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
        // pdffonts answers yes or no in its column for embedded fonts. Without embedding, another
        // machine would substitute its own fonts and the measured layout would no longer fit.
        QVERIFY2(fontList.contains(QStringLiteral(" yes ")), qPrintable(fontList));
    }
};

// Supplies main() and runs the private slots as tests. The moc file is included after it because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstReportEngine)
#include "tst_report_engine.moc"
