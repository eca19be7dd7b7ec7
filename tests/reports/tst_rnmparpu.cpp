// The banded parameters report on its frame, prepared from the app server's
// test database the way the module reaches it, and compared as data: for
// every text run printed, its band, element, place on the page (mm) and text.

#include "data/DNmParpu.h"
#include "host/general/Ugnnorma.h"
#include "platform/core/formatsettings.h"
#include "platform/remote/remoteerror.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/report.h"
#include "platform/report/output/csvexport.h"
#include "platform/report/output/exportfilter.h"
#include "platform/report/output/htmlexport.h"
#include "platform/report/output/textexport.h"
#include "platform/ui/app/application.h"
#include "reports/RNmParpu.h"
#include "tests/data/ventana.h"
#include "tests/host/core/corefixture.h"
#include "tests/module/demodatabase.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

using DNmParpu::DtmNmParpu;
using platform::report::Document;
using platform::report::Primitive;
using RNmParpu::RptNmParpu;
using Usdcomconnection::SDCOMConnection;

namespace {

// One fixed decimal, with a point whatever the locale. Positions are compared as these texts, so
// differences that vanish in rounding to 0.1 mm do not matter.
QString mm(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// A typical test inserts rows with addParameterRow, opens the lists with openParameters, runs the
// report through prepared and compares the result by texts or printedBy. The Application lives for
// the whole run, while the server fixture and the module's objects are made anew for each test and
// each data row, so inserted rows and changed captions do not leak from one to the next.
class TstRNmParpu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<platform::ui::Application> app;
    std::unique_ptr<CoreFixture> f;
    // A plain pointer that CreateForm fills and freeAndNil deletes and sets back to null, like the
    // module's own global pointers.
    TVentana *ventana = nullptr;

    // The module's objects in the order its load creates them.
    void crearObjetos(const appserver::ServerSettings &settings)
    {
        platform::ui::application().CreateForm(DtmNmParpu);
        platform::ui::application().CreateForm(ventana);
        // The connection gets its server before any query is opened through it.
        ventana->DCOMCnction->ServerGUID = settings.serverGuid;
        ventana->DCOMCnction->ServerName = settings.serverName;
        platform::ui::application().CreateForm(RptNmParpu);
        // Pins the date and time the report prints, so the page header can be compared exactly.
        RptNmParpu->QCKReporte->fixedNow = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7));
    }

    void liberarObjetos()
    {
        // Reverse order of creation: the report goes first, because its bands read the datasets of
        // the data module.
        platform::core::freeAndNil(RptNmParpu);
        platform::core::freeAndNil(ventana);
        platform::core::freeAndNil(DtmNmParpu);
    }

    void addParameterRow(int year, const QString &tipo, const QVariant &tope, int tipoTope,
                         const QVariantList &asociadas = {})
    {
        // Writes straight to the server's database, past the client datasets, so rows have to be
        // added before the query that should show them is opened.
        appserver::Database &db = f->server.db();
        // The four placeholders take year, kind, cap and cap type in that order; the other columns
        // are the same in every row, which is why the expected texts can name them. A null variant
        // as tope stores a null cap.
        db.exec(QStringLiteral(
                    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, "
                    "POR_EMPL, POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, "
                    "COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, "
                    "COD_PRIN, CAS_CONT) VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 1, ?, "
                    "10, 5, 1, 1500.5, ?, 12, 9, 1.25, 2, 40, ?, ?, 4, 3, 1, 0)"),
                QVariantList{year, tipo, tope, tipoTope});
        // One associated company per entry, tied to the parameter row by company 1 and the year.
        for (const QVariant &empresa : asociadas)
            db.exec(QStringLiteral("INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 "
                                   "08:00:00.000', 'A', 1, ?, ?)"),
                    QVariantList{empresa, year});
    }

    // The parameter rows of company 1 from `year` on, as the report walks
    // them, with the lists the names come from open.
    void openParameters(int fromYear = 2040)
    {
        // The parameter needs its value before the open on the next line runs the query.
        DtmNmParpu->QryNmConse->paramByName(QStringLiteral("codempr"))->setAsInteger(1);
        DtmNmParpu->QryNmConse->open();
        DtmNmParpu->QryEmpresas->open();
        // The lower limit keeps out rows of earlier years that the database may already hold, and
        // the ordering by year fixes the order in which rows print. With the query already open,
        // close it before calling this again, as captionsCarryOver does.
        DtmNmParpu->QryNmParpu->setCommandText(
            QStringLiteral("SELECT * FROM NM_PARPU PA WHERE PA.COD_EMPR = 1 AND PA.ANO_PROC >= %1 "
                           "ORDER BY PA.ANO_PROC")
                .arg(fromYear));
        DtmNmParpu->QryNmParpu->open();
    }

    std::shared_ptr<const Document> prepared()
    {
        // A null result means that the preparation itself failed. A run without rows is not a
        // failure: it gives a document of zero pages, so callers check the pointer first and the
        // page count after it.
        if (!RptNmParpu->QCKReporte->prepareReport(true))
            return nullptr;
        return RptNmParpu->QCKReporte->preparedDocument();
    }

    QString bandOf(const QString &element)
    {
        const platform::report::Band *b = RptNmParpu->QCKReporte->model().bandOf(element);
        // An element that belongs to no band shows up as "?" in the compared text instead of
        // ending the test on a null pointer.
        return b ? b->name : QStringLiteral("?");
    }

    // "Band Element left,top text" of every text run of a page, in print order.
    QStringList texts(const Document &doc, int page, const QStringList &elements = {})
    {
        // An empty elements list means no filter. The order comes from the page's primitives and
        // not from the list, so expected lists have to be written in print order.
        QStringList out;
        for (const Primitive &p : doc.page(page).primitives)
            if (p.kind == Primitive::Text && (elements.isEmpty() || elements.contains(p.element)))
                out << QStringLiteral("%1 %2 %3,%4 %5")
                           .arg(bandOf(p.element), p.element, mm(p.rectMm.left()),
                                mm(p.rectMm.top()), p.text);
        return out;
    }

    // The texts one element printed on a page, in print order.
    QStringList printedBy(const Document &doc, int page, const QString &element)
    {
        // The bare texts, for checks where the place on the page does not matter; an element that
        // printed nothing gives an empty list.
        QStringList out;
        for (const Primitive &p : doc.page(page).primitives)
            if (p.kind == Primitive::Text && p.element == element)
                out << p.text;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { app = std::make_unique<platform::ui::Application>(); }
    void cleanupTestCase() { app.reset(); }

    void init()
    {
        f = std::make_unique<CoreFixture>();
        // Tag and the user code are application-wide state. The exports test changes Tag to 2, so
        // it is set again before each test.
        platform::ui::application().Tag = 1;
        Ugnnorma::gStCodiUsua = QStringLiteral("MARTA");
        crearObjetos(f->server.settings());
    }

    void cleanup()
    {
        // The objects are connected to the fixture's server, so they go before it.
        liberarObjetos();
        f.reset();
    }

    // --- The frame and the report's own settings ------------------------------------

    void frameSettings()
    {
        // Reads the design model as it was loaded; nothing is prepared in this test.
        const platform::report::ReportModel &m = RptNmParpu->QCKReporte->model();
        QCOMPARE(m.title, QStringLiteral("NOMINA - Relación Unidad de Negocio con Ordenes"));
        QCOMPARE(m.element(QStringLiteral("QRLblDescripcion"))->text, QString());
        QCOMPARE(m.page.pageSizeMm(), QSizeF(215.9, 279.4));
        QCOMPARE(m.page.marginsMm, QMarginsF(10, 10, 10, 10));
        QStringList bands;
        // 215.9 less two margins of 10 gives 195.9 mm. The check below accepts widths above 195.4
        // and up to 195.9, which leaves room for rounding in the design's units.
        const double printable =
            m.page.pageSizeMm().width() - m.page.marginsMm.left() - m.page.marginsMm.right();
        for (const platform::report::Band &b : m.bands) {
            bands << b.name;
            // Every band spans the printable width.
            QVERIFY2(b.widthMm <= printable && b.widthMm > printable - 0.5, qPrintable(b.name));
        }
        QCOMPARE(bands, (QStringList{"PageHeaderBand1", "ColumnHeaderBand1", "DetailBand1",
                                     "QRSubDetail1", "SmmBndResumen", "PageFooterBand1"}));
        const platform::report::Band *sub = m.band(QStringLiteral("QRSubDetail1"));
        // This link makes the company lines print below each parameter row: the sub-detail band
        // names its master and walks a dataset of its own.
        QCOMPARE(sub->masterBand, QStringLiteral("DetailBand1"));
        QCOMPARE(sub->dataSet, QStringLiteral("QryNmDpapu"));
        QCOMPARE(m.band(QStringLiteral("DetailBand1"))->dataSet, QStringLiteral("QryNmParpu"));

        // The window's page set-up runs this dialog; the preview offers the
        // frame's three exports beside the engine's own.
        QVERIFY(RptNmParpu->PrinterSetupDialog1);
        // The registry holds the engine's filters as well, so the test looks for the three
        // suffixes instead of comparing the whole list.
        QStringList filtros;
        for (platform::report::ExportFilter *filter : platform::report::ExportFilter::registered())
            filtros << filter->fileSuffix();
        for (const char *suffix : {"txt", "html", "csv"})
            QVERIFY2(filtros.contains(QLatin1String(suffix)), suffix);
    }

    // The company statement travels as the client's statement through the
    // read-only path, the company code a bound parameter.
    void companyQuery()
    {
        Usclientdataset::SClientDataSet *q = RptNmParpu->QryEmpresa;
        const QString statement =
            QStringLiteral(" SELECT NOM_EMPR, NIT_EMPR, BMP_REPO  FROM GN_EMPRE  WHERE COD_EMPR "
                           "= :CODEMPR ");
        QCOMPARE(q->SQL(), QStringList{statement});
        // The command text is the SQL lines with a line end after each, so even a single line
        // carries a trailing CR LF.
        QCOMPARE(q->commandText(), statement + QStringLiteral("\r\n"));
        QCOMPARE(q->ProviderName, QStringLiteral("DtsPEmpresa"));
        // The one parameter comes from the :CODEMPR marker in the statement.
        QCOMPARE(q->params().count(), 1);
        QCOMPARE(q->params().at(0)->name(), QStringLiteral("CODEMPR"));
        QCOMPARE(RptNmParpu->QryTemp->ProviderName, QStringLiteral("DtsPTemporal"));
        QVERIFY(!q->isActive()); // nothing opens it

        q->paramByName(QStringLiteral("CODEMPR"))->setValue(2);
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->fieldByName(QStringLiteral("NOM_EMPR"))->asString(),
                 QStringLiteral("Empresa Dos"));
        q->close();
        // A text that is not a code never becomes part of the statement: the
        // server refuses the value.
        q->paramByName(QStringLiteral("CODEMPR"))->setValue(QStringLiteral("1 OR 1=1"));
        QVERIFY_THROWS_EXCEPTION(platform::remote::RemoteError, q->open());
        // The failed open must leave the dataset closed, not half open without rows.
        QVERIFY(!q->isActive());
    }

    // --- Per-row block -----------------------------------------------------------------

    void detailBlock_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QVariant>("tope");
        QTest::addColumn<int>("tipoTope");
        QTest::addColumn<QVariantList>("asociadas");
        QTest::addColumn<QStringList>("expected");

        // Each prefix is the band, element and position that texts() writes, with the trailing
        // space, so the rows below only append the printed text.
        const QString liquida = QStringLiteral("DetailBand1 QRLblTipoLiqu 35.1,67.7 ");
        const QString codigo = QStringLiteral("DetailBand1 QRLblCodigo 64.0,84.4 ");
        const QString nombre = QStringLiteral("DetailBand1 QRLblNmbEmpr 79.1,84.4 ");
        const QString tope = QStringLiteral("DetailBand1 QRLabel13 141.2,63.5 ");
        const QString tipoTope = QStringLiteral("DetailBand1 QRLabel15 141.2,67.7 ");

        // Companies 2 and 3 are stored for this row, yet neither the two captions nor the
        // sub-detail lines may print, because the kind is E.
        QTest::newRow("company settlement with details: no company lines")
            << "E" << QVariant(24.0) << 1 << QVariantList{2, 3}
            << QStringList{liquida + "Empresa", tope + "24 Salarios Mínimos", tipoTope + "1"};
        // The company lines follow each other 5.3 mm apart: 89.9, 95.2 and 100.5.
        QTest::newRow("group of three companies, codes right-aligned")
            << "G" << QVariant(3) << 2 << QVariantList{1, 2, 3}
            << QStringList{liquida + "Grupo",
                           codigo + "Código",
                           nombre + "Nombre Empresa",
                           tope + "3 Salarios Mínimos",
                           tipoTope + "2",
                           "QRSubDetail1 QRDBText10 72.4,89.9 1",
                           "QRSubDetail1 QRDBText11 78.3,89.9 Empresa Uno",
                           "QRSubDetail1 QRDBText10 72.4,95.2 2",
                           "QRSubDetail1 QRDBText11 78.3,95.2 Empresa Dos",
                           "QRSubDetail1 QRDBText10 72.4,100.5 3",
                           "QRSubDetail1 QRDBText11 78.3,100.5 Empresa Tres"};
        // Without associated companies the captions still print; just the sub-detail lines are
        // absent.
        QTest::newRow("group without companies")
            << "G" << QVariant(0) << 0 << QVariantList{}
            << QStringList{liquida + "Grupo", codigo + "Código", nombre + "Nombre Empresa",
                           tope + "0 Salarios Mínimos", tipoTope + "0"};
        // A null of type double, unlike the 0 of the row above, which prints as "0 Salarios
        // Mínimos". The cap type is a separate field and still prints.
        QTest::newRow("null cap prints nothing")
            << "E" << QVariant(QMetaType(QMetaType::Double)) << 3 << QVariantList{}
            << QStringList{liquida + "Empresa", tipoTope + "3"};
        // X is neither E nor G, so the kind label keeps its design text, which is its own name,
        // while the company block prints as it does for a group.
        QTest::newRow("first row of another kind keeps the design texts")
            << "X" << QVariant(2.5) << 1 << QVariantList{2}
            << QStringList{liquida + "QRLblTipoLiqu",
                           codigo + "Código",
                           nombre + "Nombre Empresa",
                           tope + "2,5 Salarios Mínimos", // the Spanish decimal comma
                           tipoTope + "1",
                           "QRSubDetail1 QRDBText10 72.4,89.9 2",
                           "QRSubDetail1 QRDBText11 78.3,89.9 Empresa Dos"};
    }

    void detailBlock()
    {
        QFETCH(QString, tipo);
        QFETCH(QVariant, tope);
        QFETCH(int, tipoTope);
        QFETCH(QVariantList, asociadas);
        QFETCH(QStringList, expected);

        // One parameter row per data row, in a database that init has just made, so everything on
        // the page belongs to it.
        addParameterRow(2040, tipo, tope, tipoTope, asociadas);
        openParameters();
        const auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 1);
        QCOMPARE(texts(*doc, 0,
                       {"QRLblTipoLiqu", "QRLblCodigo", "QRLblNmbEmpr", "QRLabel13", "QRLabel15",
                        "QRDBText10", "QRDBText11"}),
                 expected);
        // Company codes stand right-aligned against the column's right edge.
        for (const Primitive &p : doc->page(0).primitives)
            if (p.kind == Primitive::Text && p.element == QLatin1String("QRDBText10")) {
                // The left edge moves with the width of the code; the right edge is what has to
                // stay at 74.0 mm.
                QVERIFY(p.flags & Qt::AlignRight);
                QCOMPARE(mm(p.rectMm.right()), QStringLiteral("74.0"));
            }
    }

    // The whole block of one row: captions, values and their places.
    void detailValues()
    {
        addParameterRow(2040, QStringLiteral("E"), 24.0, 1);
        openParameters();
        const auto doc = prepared();
        QVERIFY(doc);
        const QStringList all = texts(*doc, 0);
        // Each line has to be among the page's texts, wherever it stands in the print order; on a
        // failure the message names the missing line.
        for (const char *line :
             {"DetailBand1 QRLabel1 17.1,45.0 Año Proceso:", "DetailBand1 QRDBText1 37.5,45.0 2040",
              "DetailBand1 QRDBText2 42.0,49.7 10", "DetailBand1 QRLabel3 17.1,54.5 % por Caga:",
              "DetailBand1 QRDBText4 58.9,59.2 1", "DetailBand1 QRDBText5 67.4,59.2 Sueldo",
              "DetailBand1 QRDBText12 58.9,63.5 2", "DetailBand1 QRDBText13 67.4,63.5 Horas extras",
              "DetailBand1 QRLabel12 118.0,63.5 Tope Máximo: ",
              "DetailBand1 QRDBText15 151.6,71.9 Excedente",
              "DetailBand1 QRDBText16 155.8,76.2 Complementaria",
              "DetailBand1 QRDBText17 147.3,80.4 Activos",
              "SmmBndResumen QRLblRegistros 123.8,90.4 Número de Registros de Detalle:",
              "SmmBndResumen QRSysDatRegistros 176.2,90.4 1"})
            QVERIFY2(all.contains(QString::fromUtf8(line)), line);
        // Currency fields print as the data module displays them.
        QVERIFY(all.contains("DetailBand1 QRDBText6 138.6,45.0 " +
                             DtmNmParpu->QryNmParpuVAL_UTIL->displayText()));
        QVERIFY(all.contains("DetailBand1 QRDBText9 182.8,54.5 " +
                             DtmNmParpu->QryNmParpuCOE_FICI->displayText()));
    }

    // The captions set per row carry over to the next row and the next run.
    void captionsCarryOver()
    {
        // X sets no caption and G sets "Grupo". The first row therefore shows the design text, and
        // the third shows what the second left behind.
        addParameterRow(2040, QStringLiteral("X"), 1, 1);
        addParameterRow(2041, QStringLiteral("G"), 1, 1);
        addParameterRow(2042, QStringLiteral("X"), 1, 1);
        openParameters();
        auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(printedBy(*doc, 0, QStringLiteral("QRLblTipoLiqu")),
                 (QStringList{"QRLblTipoLiqu", "Grupo", "Grupo"}));

        // The query is closed before its text changes, but the report object is kept. The single
        // row of 2042 is of kind X and prints "Grupo", so the caption has survived from the first
        // run.
        DtmNmParpu->QryNmParpu->close();
        openParameters(2042);
        doc = prepared();
        QVERIFY(doc);
        QCOMPARE(printedBy(*doc, 0, QStringLiteral("QRLblTipoLiqu")), QStringList{"Grupo"});
    }

    // --- Pages -----------------------------------------------------------------------

    void noRowsPrintsNothing()
    {
        // No inserted row reaches this year, so the query opens empty; the run still succeeds,
        // with no page instead of a page with just the frame.
        openParameters(3000);
        QVERIFY(DtmNmParpu->QryNmParpu->isEmpty());
        const auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 0);
    }

    // Every page has its header and footer; the summary counts parameter
    // rows, not associated companies; the parked audit slots never print.
    void multiPage()
    {
        // Nine group rows with two companies each make 18 sub-detail lines, enough to fill three
        // pages. The total printed at the end must be 9, not 18 or 27.
        for (int i = 0; i < 9; ++i)
            addParameterRow(2040 + i, QStringLiteral("G"), 1, 1, {1, 2});
        openParameters();
        const auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 3);
        // The expected date and time are built from the pinned moment with the application's
        // format settings, so the test does not fix a format of its own.
        const QDateTime ahora = RptNmParpu->QCKReporte->fixedNow;
        const QString fecha = platform::core::formatSettings().dateText(ahora.date());
        const QString hora = platform::core::formatSettings().timeText(ahora.time());
        for (int page = 0; page < doc->pageCount(); ++page) {
            // The filter list names the page number first, but the title comes first in the
            // result, since texts() keeps the print order.
            const QStringList header =
                texts(*doc, page,
                      {"QRLblPagina", "QRSysDatPagina", "QRLblFecha", "QRSysDatFecha", "QRLblHora",
                       "QRSysDatHora", "QRSysDatReportTitle", "QRLblNIT"});
            QCOMPARE(
                header,
                (QStringList{
                    "PageHeaderBand1 QRSysDatReportTitle 31.2,19.3 NOMINA - Relación Unidad "
                    "de Negocio con Ordenes",
                    "PageHeaderBand1 QRLblNIT 161.3,19.8 NIT:",
                    "PageHeaderBand1 QRLblPagina 184.9,11.3 Página:",
                    QStringLiteral("PageHeaderBand1 QRSysDatPagina 193.9,11.3 %1").arg(page + 1),
                    "PageHeaderBand1 QRLblFecha 184.9,15.3 Fecha:",
                    "PageHeaderBand1 QRSysDatFecha 193.9,15.3 " + fecha,
                    "PageHeaderBand1 QRLblHora 184.9,19.3 Hora:",
                    "PageHeaderBand1 QRSysDatHora 193.9,19.3 " + hora}));
            QCOMPARE(texts(*doc, page, {"QRLblVandra", "QROrvanta"}),
                     (QStringList{"PageFooterBand1 QRLblVandra 13.2,260.5 Vandra:",
                                  "PageFooterBand1 QROrvanta 173.2,260.5 Orvanta"}));
            int lines = 0;
            for (const Primitive &p : doc->page(page).primitives) {
                QVERIFY2(!p.element.startsWith(QLatin1String("QRLblACT_")) &&
                             !p.element.startsWith(QLatin1String("QRDBTxtACT_")),
                         qPrintable(p.element));
                QVERIFY2(p.rectMm.right() <= 215.9, qPrintable(p.element));
                // The bool counts as 0 or 1, so lines ends as the number of rule shapes on the
                // page.
                lines += p.element.startsWith(QLatin1String("QRShpLinea"));
            }
            QCOMPARE(lines, 2);
        }
        // The summary stands on the last page, index 2, and must be missing from the first.
        QCOMPARE(printedBy(*doc, 2, QStringLiteral("QRSysDatRegistros")), QStringList{"9"});
        QVERIFY(printedBy(*doc, 0, QStringLiteral("QRSysDatRegistros")).isEmpty());
    }

    // The company of the page header, once something opens QryEmpresa;
    // while it is closed the header shows none.
    void companyHeader()
    {
        addParameterRow(2040, QStringLiteral("E"), 1, 1);
        openParameters();
        auto doc = prepared();
        QVERIFY(doc);
        QVERIFY(printedBy(*doc, 0, QStringLiteral("QRDBTxtNOM_EMPR")).isEmpty());

        // Opening the company query is the one change between the two runs; the parameter rows
        // stay open and the same report is prepared again.
        RptNmParpu->QryEmpresa->paramByName(QStringLiteral("CODEMPR"))->setValue(1);
        RptNmParpu->QryEmpresa->open();
        doc = prepared();
        QVERIFY(doc);
        QCOMPARE(texts(*doc, 0, {"QRDBTxtNOM_EMPR"}),
                 QStringList{"PageHeaderBand1 QRDBTxtNOM_EMPR 31.2,11.1 Empresa Uno"});
    }

    // What the print commands set reaches the prepared pages.
    void orientation()
    {
        addParameterRow(2040, QStringLiteral("E"), 1, 1);
        openParameters();
        // Set on the model before preparing, since the page size is taken into the document; 215.9
        // by 279.4 becomes 279.4 by 215.9.
        RptNmParpu->QCKReporte->model().page.orientation = QPageLayout::Landscape;
        const auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(doc->pageSizeMm(0), QSizeF(279.4, 215.9));
    }

    // --- Exports of the demo data ------------------------------------------------------

    void exports()
    {
        // Frees what init has made, the objects before their server, so that a second set can be
        // created against the demo database. The pointers are null after this, and cleanup later
        // frees the new set in the same way.
        liberarObjetos();
        f.reset();
        DemoDatabase demo;
        // The connection data goes into the globals before crearObjetos runs, so it is in place
        // when the new objects are created and opened.
        Ugnnorma::gStProtocolo = DemoDatabase::protocol();
        Ugnnorma::gStAliasCnx = demo.alias();
        Ugnnorma::gStParUsu = demo.user();
        Ugnnorma::gStParPas = demo.password();
        platform::ui::application().Tag = 2;
        crearObjetos(appserver::ServerSettings{});
        DtmNmParpu->QryNmConse->paramByName(QStringLiteral("codempr"))->setAsInteger(2);
        DtmNmParpu->QryNmConse->open();
        DtmNmParpu->QryEmpresas->open();
        // openParameters is not used here because it is tied to company 1 and a lowest year; this
        // walks all the rows of company 2.
        DtmNmParpu->QryNmParpu->setCommandText(
            QStringLiteral("SELECT * FROM NM_PARPU PA WHERE PA.COD_EMPR = 2 ORDER BY PA.ANO_PROC"));
        DtmNmParpu->QryNmParpu->open();
        RptNmParpu->QryEmpresa->paramByName(QStringLiteral("CODEMPR"))->setValue(2);
        RptNmParpu->QryEmpresa->open();
        const auto doc = prepared();
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 2);

        // Runs one filter over the prepared document and returns the bytes. The three exports
        // share that document, so their differences come from the filters and not from another
        // preparation.
        auto written = [&doc](const platform::report::ExportFilter &filter) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            filter.write(*doc, buffer);
            return buffer.data();
        };

        const QString text = QString::fromUtf8(written(*RptNmParpu->QRTextFilter1));
        // One form feed per page, so two pages give two.
        QCOMPARE(text.count(QLatin1Char('\f')), 2);
        // These are regular expressions: " +" accepts any gap between columns, as the number of
        // spaces depends on the layout, and the dots of company names are escaped.
        for (const char *pattern :
             {"NOMINA - Relación Unidad de Negocio con Ordenes", "Página: 1", "Página: 2",
              "Año Proceso: 2022 +Valor Utilidad: ", "Liquida por: +Empresa", "Liquida por: +Grupo",
              "Tope Máximo: +24 Salarios Mínimos", "Tipo de Tope: +4", "Código +Nombre Empresa",
              " 1 +Comercial Andina S\\.A\\.", " 3 +Agroexportadora El Roble S\\.A\\.",
              "Número de Registros de Detalle: +5", "Vandra: +Programa +Usuario:"})
            QVERIFY2(text.contains(QRegularExpression(QString::fromUtf8(pattern))), pattern);
        QVERIFY(!text.contains(QLatin1String("Op.")));

        const QByteArray html = written(*RptNmParpu->QRHTMLFilter1);
        QVERIFY(html.contains("<meta charset=\"windows-1252\">"));
        // Latin-1 gives the accented letters of these texts the same codes as windows-1252, so
        // this decoding suits the declared charset.
        const QString page = QString::fromLatin1(html);
        QCOMPARE(page.count(QLatin1String("<div class=\"page\"")), 2);
        for (const char *piece :
             {"<title>NOMINA - Relación Unidad de Negocio con Ordenes</title>",
              ">Industrias del Pacífico C.A.</div>", ">Grupo</div>", ">24 Salarios Mínimos</div>",
              ">Número de Registros de Detalle:</div>", "<img style=", "<line "})
            QVERIFY2(page.contains(QString::fromUtf8(piece)), piece);

        // Split into records at CR LF. contains() then compares complete records, so each string
        // below has to be a whole line with all its values.
        const QStringList csv =
            QString::fromUtf8(written(*RptNmParpu->QRCSVFilter1)).split(QStringLiteral("\r\n"));
        for (const char *record :
             {"% por Empleado:,10,Total Empleados:,310", "1,Comercial Andina S.A.",
              "3,Agroexportadora El Roble S.A.", "Número de Registros de Detalle:,5",
              "Vandra:,Programa,Usuario:,Nombre Usuario,Formato Fecha:,Formato Fecha,Orvanta"})
            QVERIFY2(csv.contains(QString::fromUtf8(record)), record);
        // A value holding the separator is quoted.
        QVERIFY(DtmNmParpu->QryNmParpu->locate(QStringLiteral("ANO_PROC"), 2024));
        QString valor = DtmNmParpu->QryNmParpuVAL_UTIL->displayText();
        // Mirrors the quoting expected from the filter: a text such as 2,5 becomes "2,5", while
        // one without a comma stays bare.
        if (valor.contains(QLatin1Char(',')))
            valor = QLatin1Char('"') + valor + QLatin1Char('"');
        QVERIFY(csv.contains(QStringLiteral("Año Proceso:,2024,Valor Utilidad:,") + valor));
    }
};

QTEST_MAIN(TstRNmParpu)
#include "tst_rnmparpu.moc"
