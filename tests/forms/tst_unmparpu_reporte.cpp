// The scripted parameters report through the window's print commands, on the
// app server's test database: the per-row script, the associated companies,
// the header of the current company, the variables, the PDF, the four print
// controls and the orientation a page set-up leaves.

#include "tests/host/general/generalfixture.h"
#include "tests/platform/report/pdfcheck.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "platform/core/formatsettings.h"
#include "platform/report/designer/designer.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/units.h"
#include "platform/report/output/pdfexport.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/printer.h"
#include "platform/ui/app/printersetupdialog.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/menuitem.h"
#include "reports/RNmParpu.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using DNmParpu::DtmNmParpu;
using platform::report::Document;
using platform::report::Primitive;
using platform::report::Report;
using RNmParpu::RptNmParpu;
using UNmParpu::FrmNmParpu;

namespace {

// The texts of one parameter row's block (its master band and the detail
// bands after it), by element; empty texts print nothing.
using Block = QMap<QString, QStringList>;

// Relies on print order: the year element opens a block, and what follows belongs to that year
// until the next year prints. Header texts before the first year are dropped. The map sorts its
// keys, so the order of the years in it says nothing about the order on paper.
QMap<QString, Block> blocksByYear(const Document &doc)
{
    QMap<QString, Block> blocks;
    QString year;
    for (const auto &page : doc.pages())
        for (const Primitive &p : page.primitives) {
            if (p.element == QLatin1String("QryNmParpuANO_PROC"))
                year = p.text;
            // The prefixes match whole families: "Memo1" also takes Memo10 to Memo19, and "QryNm"
            // takes the fields of both the parameter row and its companies, the year included.
            if (!year.isEmpty() && (p.element.startsWith(QLatin1String("Memo1")) ||
                                    p.element.startsWith(QLatin1String("Memo2")) ||
                                    p.element.startsWith(QLatin1String("QryNm")) ||
                                    p.element.startsWith(QLatin1String("Line"))))
                blocks[year][p.element] << p.text;
        }
    return blocks;
}

// Gives one entry for each printed text run, in page order. A header element therefore appears
// once per page, or several times per page when its text wraps, and an element that printed
// nothing gives an empty list.
QStringList texts(const Document &doc, const QString &element)
{
    QStringList list;
    for (const auto &page : doc.pages())
        for (const Primitive &p : page.primitives)
            if (p.element == element)
                list << p.text;
    return list;
}

// Waits for the program to end and returns only its standard output. If the program cannot start,
// the result is an empty string, so the callers' content checks fail.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The tests either prepare the report directly with prepared() and inspect the resulting
// primitives, or press the window's commands and look at the documents that reach the preview hook
// set in init. Both ways use the report held by the data module, with rows added to the fixture's
// database.
class TstUNmParpuReporte : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GeneralFixture> f;
    platform::core::FormatSettings saved;
    // Filled by the preview hook. Holding the documents here keeps them alive, so two entries with
    // different addresses really are two documents.
    QList<std::shared_ptr<const Document>> shown;

    platform::ui::Application &app() { return platform::ui::application(); }

    // Returns the freshly prepared document, or null when preparation fails, which callers check
    // with QVERIFY before reading it.
    std::shared_ptr<const Document> prepared()
    {
        Report *report = DtmNmParpu->frxRNmParpu;
        // A fixed clock makes the printed date predictable: the footer check expects 06/05/2026.
        report->fixedNow = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
        if (!report->prepareReport(true))
            return {};
        return report->preparedDocument();
    }

private Q_SLOTS:
    void init()
    {
        saved = platform::core::formatSettings();
        // The expected texts use these settings: the cap 2.5 prints as "2,5", and the date format
        // is also the value expected for gStDateFormat.
        platform::core::formatSettings().decimalSeparator = u',';
        platform::core::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
        f = std::make_unique<GeneralFixture>();
        // Company 1: 2025 "G" (from the fixture, one associated company, cap
        // 24), and rows for the cases of the script.
        f->server.db().exec(QStringLiteral(
            "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, "
            "POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, "
            "NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) VALUES "
            "('INIT', '2024-01-02 08:00:00.000', 'A', 1, 2024, 8, 4, 2, 900, 'E', 9, 7, 1.0, 2, "
            "40, 0, 0, NULL, NULL, NULL, 0), "
            "('INIT', '2023-01-02 08:00:00.000', 'A', 1, 2023, 8, 4, 1, 800, 'G', 9, 7, 1.0, 1, "
            "40, NULL, 7, NULL, NULL, NULL, 0), "
            "('INIT', '2022-01-02 08:00:00.000', 'A', 1, 2022, 8, 4, 1, 700, 'X', 9, 7, 1.0, 1, "
            "40, 2.5, 2, NULL, NULL, NULL, 0)"));
        // Together with the fixture's company 2, these give the 2025 row three associated
        // companies: 1, 2 and 3. The other years get none. All rows are stored before the data
        // module is created, so whatever it loads already includes them.
        f->server.db().exec(QStringLiteral(
            "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 1, 1, 2025), "
            "('INIT', '2025-01-02 08:00:00.000', 'A', 1, 3, 2025)"));
        app().CreateForm(DtmNmParpu);
        app().CreateForm(FrmNmParpu);
        app().CreateForm(RptNmParpu);
        QVERIFY(RptNmParpu);
        // Qt Test runs all the tests on one object, so documents from the previous test would
        // still be in the list.
        shown.clear();
        // Puts a recorder in place of the preview window, so that a print command leaves its
        // document in shown. The hooks are static and apply to every report, not just this one.
        Report::setWindows(
            {.preview = [this](Report &report) { shown << report.preparedDocument(); },
             .designer = {},
             .prepare = {}});
    }
    void cleanup()
    {
        // The runner set by the orientation test refers to that test's local variables, so it must
        // not outlive the test. Clearing it here also covers a test that stops at a failed check.
        platform::ui::PrinterSetupDialog::setDialogRunner({});
        // The printer is shared by the whole process; a landscape page left on it would carry over
        // into the next test.
        platform::ui::Printer().setPageOrientation(QPageLayout::Portrait);
        // Frees in the reverse order of creation, with the fixture and its database last.
        platform::core::freeAndNil(RptNmParpu);
        platform::core::freeAndNil(FrmNmParpu);
        platform::core::freeAndNil(DtmNmParpu);
        f.reset();
        platform::core::formatSettings() = saved;
    }

    // Each year stands for one case of the script: 2025 is "G" with companies, 2024 is "E" with a
    // zero cap, 2023 is "G" with a null cap, and 2022 has the unknown basis "X" with a cap of 2.5.
    void perRowScript()
    {
        const auto doc = prepared();
        QVERIFY(doc);
        const QMap<QString, Block> blocks = blocksByYear(*doc);
        QCOMPARE(blocks.keys(), (QStringList{"2022", "2023", "2024", "2025"}));

        // "G" with three associated companies, each as code and name.
        const Block g = blocks.value(QStringLiteral("2025"));
        QCOMPARE(g.value(QStringLiteral("Memo13")), QStringList{"Grupo"});
        QCOMPARE(g.value(QStringLiteral("Memo14")), QStringList{"Código"});
        QCOMPARE(g.value(QStringLiteral("Memo15")), QStringList{"Nombre Empresa"});
        QCOMPARE(g.value(QStringLiteral("Memo22")), QStringList{"24 Salarios Mínimos"});
        // Expects the companies by code, although number 2 comes from the fixture and the other
        // two were added after it.
        QCOMPARE(g.value(QStringLiteral("QryNmDpapuEMP_ASOC")), (QStringList{"1", "2", "3"}));
        QCOMPARE(g.value(QStringLiteral("QryNmDpapuDtfNmbEmpresa")),
                 (QStringList{"Empresa Uno", "Empresa Dos", "Empresa Tres"}));
        QCOMPARE(g.value(QStringLiteral("QryNmParpuCOD_CONC")), QStringList{"1 Sueldo"});
        // The amount prints plainly, with the decimal comma but no currency sign, thousands
        // separator or padded decimals.
        QCOMPARE(g.value(QStringLiteral("QryNmParpuVAL_UTIL")), QStringList{"1000,5"});
        QCOMPARE(g.value(QStringLiteral("QryNmParpuTOP_TIPO")), QStringList{"1"});
        QCOMPARE(g.value(QStringLiteral("QryNmParpuDtfNmbPrex")), QStringList{"Excedente"});

        // "E" with a zero cap: blank titles and cap line, no companies.
        const Block e = blocks.value(QStringLiteral("2024"));
        QCOMPARE(e.value(QStringLiteral("Memo13")), QStringList{"Empresa"});
        // A blank text produces no primitive, so a missing key is how a blank element shows up in
        // the block.
        QVERIFY(!e.contains(QStringLiteral("Memo14")));
        QVERIFY(!e.contains(QStringLiteral("Memo15")));
        QVERIFY(!e.contains(QStringLiteral("Memo22")));
        QVERIFY(!e.contains(QStringLiteral("QryNmDpapuEMP_ASOC")));

        // An empty cap counts as zero; a row without companies still prints
        // its whole block.
        const Block none = blocks.value(QStringLiteral("2023"));
        QVERIFY(!none.contains(QStringLiteral("Memo22")));
        QVERIFY(!none.contains(QStringLiteral("QryNmDpapuEMP_ASOC")));
        QCOMPARE(none.value(QStringLiteral("Memo26")), QStringList{"Prototipo Inactivos:"});
        // Exactly one line, so the block is neither cut short nor repeated when there are no
        // companies.
        QCOMPARE(none.value(QStringLiteral("Line2")).size(), 1);
        QCOMPARE(none.value(QStringLiteral("Memo13")), QStringList{"Grupo"});

        // Any other basis sets none of the three texts: they stay as the
        // previous row left them (the design texts before the first row).
        const Block other = blocks.value(QStringLiteral("2022"));
        QCOMPARE(other.value(QStringLiteral("Memo22")), QStringList{"2,5 Salarios Mínimos"});
        QVERIFY(!other.contains(QStringLiteral("Memo13")));
        // 2022 is the first row printed, so Memo14 still has its design text, while Memo13 is
        // blank in the design and prints nothing.
        QCOMPARE(other.value(QStringLiteral("Memo14")), QStringList{"Código"});
        QCOMPARE(other.value(QStringLiteral("Memo12")), QStringList{"Liquida por:"});

        // The summary counts parameter rows, not associated companies.
        QCOMPARE(texts(*doc, QStringLiteral("Memo27")),
                 QStringList{"Número de Registros de Detalle: 4"});
    }

    void headerAndFooter()
    {
        const auto doc = prepared();
        QVERIFY(doc);
        // The header repeats on each page, so first() takes the one on page one.
        QCOMPARE(texts(*doc, QStringLiteral("QryGnEmpreNOM_EMPR")).first(),
                 QStringLiteral("Empresa Uno"));
        // The tax number, a double, prints as its digits.
        QCOMPARE(texts(*doc, QStringLiteral("QryGnEmpreNIT_EMPR")).first(),
                 QStringLiteral("NIT: 1790000000002"));
        QCOMPARE(texts(*doc, QStringLiteral("SysMemo1")).first(), QStringLiteral("Página: 1"));
        QCOMPARE(texts(*doc, QStringLiteral("SysMemo2")).first(),
                 QStringLiteral("Fecha: 06/05/2026"));
        // The program and user names printed here are the same values that variables() expects for
        // gStNomProg and gStCodUsua.
        QCOMPARE(texts(*doc, QStringLiteral("Memo3")).first(), QStringLiteral("Vandra: ZUdIzodi"));
        QCOMPARE(texts(*doc, QStringLiteral("Memo4")).first(), QStringLiteral("Usuario: ANA"));
        QCOMPARE(texts(*doc, QStringLiteral("Memo6")).first(), QStringLiteral("Orvanta"));
        // Places: the page's margin plus the template's 1/96 inch units.
        const Primitive *name = nullptr;
        for (const Primitive &p : doc->page(0).primitives)
            if (p.element == QLatin1String("Memo7"))
                name = &p;
        QVERIFY(name);
        // Letter size in portrait, in millimetres: 8.5 by 11 inches.
        QCOMPARE(doc->pageSizeMm(0), QSizeF(215.9, 279.4));
        // Text runs sit inside the element's inner margin of 2 units.
        QVERIFY(qAbs(name->rectMm.left() - (10 + platform::report::unitsToMm(2))) < 1e-9);
        // The flags may also hold vertical alignment and wrapping bits, so only the horizontal
        // part is compared.
        QCOMPARE(name->flags & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));

        // Another company: its own header and rows.
        FrmNmParpu->ElegirEmpresa(2);
        // Prepares the same report object again after the company change. The first document is
        // separate and stays as it was.
        const auto second = prepared();
        QCOMPARE(texts(*second, QStringLiteral("QryGnEmpreNOM_EMPR")).first(),
                 QStringLiteral("Empresa Dos"));
        QCOMPARE(texts(*second, QStringLiteral("Memo27")),
                 QStringList{"Número de Registros de Detalle: 1"});
    }

    // Prepares the report with the short name and then with one too long for a single line, and
    // compares positions on the first page of both.
    void longCompanyNameMovesTheHeaderDown()
    {
        const auto shortName = prepared();
        // Takes the first run of the element, so a wrapped text is measured at its first line. The
        // value -1 means the element is not on the first page.
        const auto top = [](const Document &doc, const QString &element) {
            for (const Primitive &p : doc.page(0).primitives)
                if (p.element == element)
                    return p.rectMm.top();
            return -1.0;
        };
        const QString name = QStringLiteral("Compañía Nacional de Distribuidores y Comerciantes "
                                            "Asociados del Litoral");
        f->server.db().exec(QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = ? WHERE COD_EMPR = 1"),
                            {name});
        // The name was changed directly in the database, so the dataset has to read it again
        // before the report can print it.
        DtmNmParpu->QryGnEmpre2->refresh();
        const auto longName = prepared();
        const QStringList lines = texts(*longName, QStringLiteral("QryGnEmpreNOM_EMPR"));
        // Each page repeats the header, so a name wrapped in two gives at least two runs per page:
        // four or more for two pages.
        QVERIFY2(lines.size() >= 2 * longName->pageCount(), qPrintable(lines.join(u'|')));
        // The wrap falls on a space, which is in neither line; joining with one restores the full
        // name.
        QCOMPARE(lines.mid(0, 2).join(u' '), name);
        // The tax number sits below the name, so its shift is the height the name gained. The same
        // amount is then expected of the other elements below.
        const double growth = top(*longName, QStringLiteral("QryGnEmpreNIT_EMPR")) -
                              top(*shortName, QStringLiteral("QryGnEmpreNIT_EMPR"));
        QVERIFY(growth > 3);
        // The elements below move by as much; the page data beside them stay,
        // and so do the rows, the header having room below its texts.
        for (const char *moved : {"Memo1", "Memo2"})
            QVERIFY2(qAbs(top(*longName, QLatin1String(moved)) -
                          top(*shortName, QLatin1String(moved)) - growth) < 1e-6,
                     moved);
        for (const char *kept : {"SysMemo1", "Memo7"})
            QCOMPARE(top(*longName, QLatin1String(kept)), top(*shortName, QLatin1String(kept)));
    }

    // Each row gives a variable name and the value the handler should leave in the slot. "sin
    // tocar" marks names the handler must not answer, and that includes known names in a different
    // case.
    void variables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        const QVariant untouched(QStringLiteral("sin tocar"));
        QTest::newRow("date format") << "gStDateFormat" << QVariant(QStringLiteral("dd/MM/yyyy"));
        // The integer width is spelled out because the test compares the type of the value too.
        QTest::newRow("company") << "gSmCodEmpr" << QVariant(qint32(1));
        QTest::newRow("user") << "gStCodUsua" << QVariant(QStringLiteral("ANA"));
        QTest::newRow("program") << "gStNomProg" << QVariant(QStringLiteral("ZUdIzodi"));
        QTest::newRow("case differs") << "gstnomprog" << untouched;
        QTest::newRow("case differs, company") << "GSMCODEMPR" << untouched;
        QTest::newRow("unknown") << "gStOtro" << untouched;
        QTest::newRow("empty") << "" << untouched;
    }
    void variables()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QVariant slot(QStringLiteral("sin tocar"));
        // Calls the handler directly, with the slot already holding the marker, so that an ignored
        // name can be told from one answered with an empty value.
        DtmNmParpu->frxRNmParpuGetValue(name, slot);
        QCOMPARE(slot, value);
        // Comparing two variants can convert between numeric types, so equal values alone would
        // not prove that the types match.
        QCOMPARE(slot.typeId(), value.typeId());
    }

    void pdfOfTheReport()
    {
        // pdfinfo, used further down, comes in the same package, so this one lookup stands for
        // both tools.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const auto doc = prepared();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("parametros.pdf"));
        DtmNmParpu->frxPDFExport1->writeFile(*doc, path);
        VERIFY_PDF_VALID(path);
        // pdfinfo pads its labels into a column, which is why the expected strings below contain
        // runs of spaces.
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        // The suite wrote it; its subject is the report's title.
        QVERIFY2(info.contains(QStringLiteral("Author:          Vandra")), qPrintable(info));
        QVERIFY(info.contains(
            QStringLiteral("Subject:         Parámetros de Participación de Utilidades")));
        QVERIFY(info.contains(QStringLiteral("Pages:           %1").arg(doc->pageCount())));
        // PDF points are 1/72 inch, so 8.5 by 11 inches is 612 by 792.
        QVERIFY(info.contains(QStringLiteral("612 x 792 pts (letter)")));
        // The "-" argument sends the extracted text to standard output, where run() reads it.
        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        for (const QString &s :
             {QStringLiteral("Empresa Uno"), QStringLiteral("NIT: 1790000000002"),
              QStringLiteral("Módulo - Reporte Definición"), QStringLiteral("Año Proceso:"),
              QStringLiteral("% por Caga:"), QStringLiteral("Horas Semanales Estándar:"),
              QStringLiteral("Liquida por:"), QStringLiteral("Grupo"),
              QStringLiteral("24 Salarios Mínimos"), QStringLiteral("2,5 Salarios Mínimos"),
              QStringLiteral("Empresa Tres"), QStringLiteral("Número de Registros de Detalle: 4"),
              QStringLiteral("Vandra: ZUdIzodi"), QStringLiteral("Usuario: ANA")})
            QVERIFY2(text.contains(s), qPrintable(s));
    }

    void fourControlsShowTheReportAfresh()
    {
        QList<std::function<void()>> controls{
            [] { FrmNmParpu->spbReporte->click(); }, [] { FrmNmParpu->spbPreview->click(); },
            [] { FrmNmParpu->Imprimir3->trigger(); }, [] { FrmNmParpu->Imprimir1->trigger(); }};
        // A row without companies shows up any movement of the cursor: if printing left the master
        // on 2025, the detail would hold three records instead of none.
        QVERIFY(DtmNmParpu->QryNmParpu->locate(QStringLiteral("ANO_PROC"), 2024));
        for (const auto &control : controls) {
            control();
            QVERIFY(f->takeMessages().isEmpty());
            // The window stays on its row, the detail with it.
            QCOMPARE(DtmNmParpu->QryNmParpuANO_PROC->asInteger(), 2024);
            QCOMPARE(DtmNmParpu->QryNmDpapu->recordCount(), 0);
        }
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY(shown[i]);
            // Compares each document with all the earlier ones, six pairs for four documents, so
            // reuse is noticed even between controls that are not neighbours.
            for (int j = 0; j < i; ++j)
                QVERIFY(shown[i] != shown[j]); // prepared afresh every time
            QCOMPARE(texts(*shown[i], QStringLiteral("Memo27")),
                     QStringList{"Número de Registros de Detalle: 4"});
        }
    }

    void orientationFromThePageSetup_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("landscape") << int(QPageLayout::Landscape);
        QTest::newRow("portrait") << int(QPageLayout::Portrait);
    }
    // Follows the orientation from the set-up dialog to the shared printer, and from there to the
    // report's page when the report command runs.
    void orientationFromThePageSetup()
    {
        QFETCH(int, orientation);
        const auto chosen = QPageLayout::Orientation(orientation);
        const auto other =
            chosen == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
        // Printer and report both start with the opposite orientation, so the final check cannot
        // pass on a value that was already there.
        platform::ui::Printer().setPageOrientation(other);
        RptNmParpu->QCKReporte->model().page.orientation = other;
        QPrinter *dialogPrinter = nullptr;
        // Stands in for the user: it picks the orientation and returns true, as a confirmed dialog
        // would. It also notes which printer it was given, which must be the shared one.
        platform::ui::PrinterSetupDialog::setDialogRunner([&](QPrinter &printer) {
            dialogPrinter = &printer;
            printer.setPageOrientation(chosen);
            return true;
        });
        FrmNmParpu->PrepararPgina1->trigger();
        QCOMPARE(dialogPrinter, &platform::ui::Printer());
        // A reference into the live model, so the later check sees what the report command
        // changes.
        auto &page = RptNmParpu->QCKReporte->model().page;
        // Confirming the set-up changes the printer only; the report's page takes the new
        // orientation when the report is next requested.
        QVERIFY(page.orientation != chosen);
        FrmNmParpu->spbReporte->click();
        QCOMPARE(page.orientation, chosen);
        QCOMPARE(shown.size(), 1);
        // What is previewed and printed follows the confirmed page, too.
        const QSizeF sheet = shown.first()->pageSizeMm(0);
        QCOMPARE(sheet.width() > sheet.height(), chosen == QPageLayout::Landscape);
    }

    // Saves the template through the designer, loads it into an empty report and expects the same
    // printed pages, element by element.
    void designerSaveKeepsThePages()
    {
        const auto before = prepared();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copia.fr3"));
        {
            // The inner block ends the designer's life before the saved file is loaded.
            platform::report::Designer designer;
            designer.setReport(DtmNmParpu->frxRNmParpu);
            designer.saveTemplate(path);
        }
        Report copy;
        copy.loadFromFile(path);
        // The copy gets the original's data sets, variable handler and clock, so the template is
        // the only thing that can differ. Without the fixed clock the printed date would be
        // today's.
        for (auto *adapter : DtmNmParpu->frxRNmParpu->dataSets())
            copy.addDataSet(adapter);
        copy.OnGetValue = DtmNmParpu->frxRNmParpu->OnGetValue;
        copy.fixedNow = DtmNmParpu->frxRNmParpu->fixedNow;
        QVERIFY(copy.prepareReport());
        const auto after = copy.preparedDocument();
        QCOMPARE(after->pageCount(), before->pageCount());
        for (int i = 0; i < before->pageCount(); ++i) {
            const auto &a = before->page(i).primitives;
            const auto &b = after->page(i).primitives;
            // A failed check leaves the test function at once, so comparing the sizes first keeps
            // the index k within both lists.
            QCOMPARE(b.size(), a.size());
            for (int k = 0; k < a.size(); ++k) {
                QCOMPARE(b[k].element, a[k].element);
                QCOMPARE(b[k].text, a[k].text);
                // Positions are in millimetres and compared with a small tolerance, since saving
                // and loading coordinates may round them.
                QVERIFY2(qAbs(b[k].rectMm.left() - a[k].rectMm.left()) < 1e-6 &&
                             qAbs(b[k].rectMm.top() - a[k].rectMm.top()) < 1e-6 &&
                             qAbs(b[k].rectMm.width() - a[k].rectMm.width()) < 1e-6,
                         qPrintable(a[k].element));
            }
        }
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TstUNmParpuReporte)
#include "tst_unmparpu_reporte.moc"
