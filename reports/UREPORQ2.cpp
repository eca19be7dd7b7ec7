/*
 * Builds in code the page frame that banded listings share. The constructor creates the datasets,
 * export filters and report, then fills the report's model with five bands and their elements. The
 * design helpers do the filling: they append to the model's lists and hand back a reference to the
 * new entry for further changes. Elements refer to their data by dataset and field name, and
 * bindDataSet() ties such a name to the dataset object. A derived form starts from the finished
 * model and looks its bands up by name. The creation and printing events come back through two
 * handlers that do nothing here.
 */
#include "reports/UREPORQ2.h"

#include "platform/report/engine/model.h"
#include "platform/report/engine/paper.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/units.h"
#include "platform/report/output/csvexport.h"
#include "platform/report/output/htmlexport.h"
#include "platform/report/output/textexport.h"
#include "platform/ui/app/printersetupdialog.h"

namespace UREPORQ2 {

using platform::report::BandKind;
using platform::report::Element;
using platform::report::ElementKind;
using platform::report::ShapeKind;
using platform::report::SystemField;
using platform::report::TextEncoding;
using namespace design;

namespace {

// Decodes as UTF-8 whatever the locale of the machine, so a caption such as "Página:" keeps its
// accent as long as the source is compiled as UTF-8.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The window-text colour of the design.
const QColor kWindowText = Qt::black;

} // namespace

namespace design {

// The style is a set of bits, so styles combine with "|": Italic (2) gives 2 & 1 = 0 for bold and
// 2 & 2 = 2 for italic, while Bold | Italic (3) sets both. The colour is not a parameter; change
// it on the result.
FontSpec fontSpec(const char *family, double points, int style)
{
    FontSpec f;
    f.family = text(family);
    f.pointSize = points;
    f.bold = style & Bold;
    f.italic = style & Italic;
    f.color = kWindowText;
    return f;
}

// Returns a reference into the model's own list. Treat it as valid only until the next band is
// added, since appending may move the entries; the constructor therefore adds its five bands first
// and fetches each one by name afterwards.
Band &band(ReportModel &model, const char *name, BandKind kind, double heightMm)
{
    Band b;
    b.kind = kind;
    b.name = text(name);
    b.heightMm = heightMm;
    b.widthMm = kBandWidth;
    model.bands.append(b);
    return model.bands.last();
}

namespace {

// Common part of label(), dataText() and systemData(): sets the shared text defaults, appends the
// element and returns the stored copy. Callers fill in their own content through that reference,
// so it must refer to the list entry and not to the local variable.
Element &textElement(Band &band, ElementKind kind, const char *name, const QRectF &rectMm,
                     const FontSpec &font)
{
    Element e;
    e.kind = kind;
    e.name = text(name);
    e.rectMm = rectMm;
    e.font = font;
    e.alignment = Qt::AlignLeft | Qt::AlignTop;
    e.wordWrap = true;
    e.autoSize = true;
    e.background = Qt::white;
    e.extra.insert(QStringLiteral("ExportAs"), QStringLiteral("Text"));
    band.elements.append(e);
    return band.elements.last();
}

} // namespace

// The caption is written after the append, straight into the band's entry. The reference lets a
// caller adjust the element further, but only until another element joins the same band.
Element &label(Band &band, const char *name, const char *caption, const QRectF &rectMm,
               const FontSpec &font)
{
    Element &e = textElement(band, ElementKind::Label, name, rectMm, font);
    e.text = text(caption);
    return e;
}

// Stores only the names of the dataset and field. The dataset object has to be bound to the report
// under the same name, as the constructor does for "QryEmpresa".
Element &dataText(Band &band, const char *name, const char *dataSet, const char *field,
                  const QRectF &rectMm, const FontSpec &font)
{
    Element &e = textElement(band, ElementKind::DataText, name, rectMm, font);
    e.dataSet = text(dataSet);
    e.dataField = text(field);
    return e;
}

Element &systemData(Band &band, const char *name, SystemField data, const QRectF &rectMm,
                    const FontSpec &font)
{
    Element &e = textElement(band, ElementKind::SystemData, name, rectMm, font);
    e.system = data;
    return e;
}

// Builds its element directly instead of through textElement(), so font, background, alignment and
// the "ExportAs" entry stay at the defaults of Element.
Element &dataImage(Band &band, const char *name, const char *dataSet, const char *field,
                   const QRectF &rectMm)
{
    Element e;
    e.kind = ElementKind::Picture;
    e.name = text(name);
    e.rectMm = rectMm;
    e.dataSet = text(dataSet);
    e.dataField = text(field);
    band.elements.append(e);
    return band.elements.last();
}

// The pen width is converted and the rectangle is not: a width of 3 is 3 / 96 inch, about 0.79 mm,
// which matches the 0.8 mm high rectangles of the column header's rules.
Element &horizontalLine(Band &band, const char *name, const QRectF &rectMm, int penWidth)
{
    Element e;
    e.kind = ElementKind::Shape;
    e.shape = ShapeKind::HorizontalLine;
    e.name = text(name);
    e.rectMm = rectMm;
    // Pen widths are given in 1/96 inch units, as the design draws them.
    e.penWidthMm = platform::report::unitsToMm(penWidth);
    e.penColor = kWindowText;
    band.elements.append(e);
    return band.elements.last();
}

} // namespace design

// The order matters: the components come first, then the report settings, then the bands, and last
// the elements, which need their band in the model. A derived constructor runs after all of this
// and finds the frame complete.
TRptReporteMaestro::TRptReporteMaestro()
{
    // --- Form -----------------------------------------------------------------------
    setObjectName(QStringLiteral("RptReporteMaestro"));
    setWindowTitle(QStringLiteral("RptReporteMaestro"));
    resize(898, 533);
    // Not scaled; scroll range 1200 x 2000 pixels, room for the page at design size.
    setProperty("HorzScrollRange", 1200);
    setProperty("VertScrollRange", 2000);

    // --- Components -----------------------------------------------------------------
    QCKReporte = new platform::report::Report(this);
    QCKReporte->setObjectName(QStringLiteral("QCKReporte"));

    QryEmpresa = new Usclientdataset::SClientDataSet(this);
    QryEmpresa->setObjectName(QStringLiteral("QryEmpresa"));
    QryEmpresa->ProviderName = QStringLiteral("DtsPEmpresa");
    QryEmpresa->DataBaseName = QStringLiteral("DBVandra");
    // One leading and one trailing blank, two before FROM and before WHERE;
    // CommandText is the line followed by a line break.
    QryEmpresa->setSQL(
        {QStringLiteral(" SELECT NOM_EMPR, NIT_EMPR, BMP_REPO  FROM GN_EMPRE  WHERE COD_EMPR = "
                        ":CODEMPR ")});
    // Declares the parameter that the SQL names as :CODEMPR, without a value. Whoever opens the
    // dataset has to set the company code first.
    QryEmpresa->params().add(QStringLiteral("CODEMPR"));
    QryEmpresa->Company = 0;
    QryEmpresa->SAuditFields = true;

    // Gets a provider and a database but no SQL here; the user of this dataset supplies the
    // statement.
    QryTemp = new Usclientdataset::SClientDataSet(this);
    QryTemp->setObjectName(QStringLiteral("QryTemp"));
    QryTemp->ProviderName = QStringLiteral("DtsPTemporal");
    QryTemp->DataBaseName = QStringLiteral("DBVandra");
    QryTemp->Company = 0;
    QryTemp->SAuditFields = true;

    PrinterSetupDialog1 = new platform::ui::PrinterSetupDialog(this);
    PrinterSetupDialog1->setObjectName(QStringLiteral("PrinterSetupDialog1"));

    QRTextFilter1 = new platform::report::TextExport(this);
    QRTextFilter1->setObjectName(QStringLiteral("QRTextFilter1"));
    QRTextFilter1->settings.encoding = TextEncoding::Default;

    QRHTMLFilter1 = new platform::report::HtmlExport(this);
    QRHTMLFilter1->setObjectName(QStringLiteral("QRHTMLFilter1"));
    QRHTMLFilter1->settings.onePagePerFile = false;
    QRHTMLFilter1->settings.pageLinks = false;
    QRHTMLFilter1->settings.finalPage = 0;
    QRHTMLFilter1->settings.firstLastLinks = false;
    QRHTMLFilter1->settings.concatenate = false;
    QRHTMLFilter1->settings.concatCount = 1;
    QRHTMLFilter1->settings.linkFont = fontSpec("Arial", 12);
    QRHTMLFilter1->settings.encoding = TextEncoding::Ansi;

    QRCSVFilter1 = new platform::report::CsvExport(this);
    QRCSVFilter1->setObjectName(QStringLiteral("QRCSVFilter1"));
    QRCSVFilter1->settings.separator = QLatin1Char(',');
    QRCSVFilter1->settings.encoding = TextEncoding::Default;

    // --- Report settings of QCKReporte -----------------------------------------------
    ReportModel &m = QCKReporte->model();
    m.name = QStringLiteral("QCKReporte");
    m.page.paperCode = 1; // Letter, not continuous
    // The lookup returns a pointer that is dereferenced at once, so paperCode must be one that
    // paperByCode() knows.
    m.page.paperMm = platform::report::paperByCode(m.page.paperCode)->mm;
    m.page.orientation = QPageLayout::Portrait;
    // kBandWidth depends on these margins: Letter is 215.9 mm wide, less 10 + 10 mm leaves 195.9
    // mm, and the bands take 195.8. A change of paper, orientation or side margins calls for a new
    // band width and new element positions.
    m.page.marginsMm = QMarginsF(10.0, 10.0, 10.0, 10.0); // left, top, right, bottom
    m.page.headerOnFirstPage = true;
    m.page.footerOnLastPage = true;
    m.printIfEmpty = false; // a dataset without rows prints nothing
    m.units = platform::report::TemplateUnits::Millimetres;
    // Assigned as a whole, so entries put in earlier are dropped. Numbers and flags are held as
    // text too.
    m.properties = {
        {QStringLiteral("Columns"), QStringLiteral("1")},
        {QStringLiteral("ColumnSpace"), QStringLiteral("0")},
        {QStringLiteral("Zoom"), QStringLiteral("100")},
        {QStringLiteral("SnapToGrid"), QStringLiteral("True")},
        {QStringLiteral("Font"), QStringLiteral("Arial,10,clWindowText")},
        {QStringLiteral("Functions"), QStringLiteral("PAGENUMBER=0;COLUMNNUMBER=0;REPORTTITLE=''")},
        {QStringLiteral("PrinterCopies"), QStringLiteral("1")},
        {QStringLiteral("PrinterOutputBin"), QStringLiteral("First")},
        {QStringLiteral("PrinterDuplex"), QStringLiteral("False")},
        {QStringLiteral("PrinterFirstPage"), QStringLiteral("0")},
        {QStringLiteral("PrinterLastPage"), QStringLiteral("0")},
        {QStringLiteral("PrinterUseStandardPrinter"), QStringLiteral("False")},
        {QStringLiteral("PrinterUseCustomBinCode"), QStringLiteral("False")},
        {QStringLiteral("PrinterUseCustomPaperCode"), QStringLiteral("False")},
        {QStringLiteral("PrinterPrintMetaFile"), QStringLiteral("False")},
        {QStringLiteral("PrinterPrintQuality"), QStringLiteral("0")},
        {QStringLiteral("PrinterCollate"), QStringLiteral("0")},
        {QStringLiteral("PrinterColorOption"), QStringLiteral("0")},
        {QStringLiteral("PreviewWindowState"), QStringLiteral("Normal")},
        {QStringLiteral("PreviewLeft"), QStringLiteral("0")},
        {QStringLiteral("PreviewTop"), QStringLiteral("0")},
        {QStringLiteral("PreviewWidth"), QStringLiteral("500")},
        {QStringLiteral("PreviewHeight"), QStringLiteral("500")},
        {QStringLiteral("PreviewZoom"), QStringLiteral("FitToWindow")},
        {QStringLiteral("PreviewDefaultSaveType"), QStringLiteral("PreparedReport")},
    };
    // The page header's company.
    QCKReporte->bindDataSet(QStringLiteral("QryEmpresa"), QryEmpresa);

    const FontSpec times11b = fontSpec("Times New Roman", 11, Bold);
    const FontSpec times9b = fontSpec("Times New Roman", 9, Bold);
    const FontSpec times8b = fontSpec("Times New Roman", 8, Bold);
    const FontSpec arial7 = fontSpec("Arial", 7);
    const FontSpec arial10 = fontSpec("Arial", 10);
    const FontSpec sans8 = fontSpec("MS Sans Serif", 8);
    const FontSpec courier8 = fontSpec("Courier New", 8);
    const FontSpec courier8i = fontSpec("Courier New", 8, Italic);

    // clang-format off
    // --- Bands, in printing order ------------------------------------------------------
    //      Band                 Kind                      Height
    band(m, "PageHeaderBand1",   BandKind::PageHeader,     24.6);
    band(m, "ColumnHeaderBand1", BandKind::ColumnHeader,   13.2);
    // Letter is 279.4 mm high, 259.4 within the margins. Page header, column header and footer
    // take 24.6 + 13.2 + 10.8 = 48.6 mm, which leaves 210.8 mm, or 34 detail bands at this height.
    // A derived form that raises the height gets fewer rows on a page.
    band(m, "DetailBand1",       BandKind::MasterData,      6.1);
    band(m, "SmmBndResumen",     BandKind::Summary,         7.1);
    band(m, "PageFooterBand1",   BandKind::PageFooter,     10.8);

    // --- PageHeaderBand1 ---------------------------------------------------------------
    Band &cabecera = *m.band(QStringLiteral("PageHeaderBand1"));
    //             Element                Content                             Position                     Font
    dataImage(cabecera,  "QRDBImgBMP_REPO",     "QryEmpresa", "BMP_REPO",     {0.5, 0.3, 19.6, 22.8});
    // The picture ends at 0.5 + 19.6 = 20.1 mm, so the texts beside it start at 21.2.
    dataText(cabecera,   "QRDBTxtNOM_EMPR",     "QryEmpresa", "NOM_EMPR",     {21.2, 4.0, 24.3, 4.8},     times11b);
    systemData(cabecera, "QRSysDatReportTitle", SystemField::ReportTitle,     {21.2, 9.3, 18.3, 4.2},     times9b);
    // A fixed text with no data behind it; it prints as written unless a derived form changes it.
    label(cabecera,      "QRLblDescripcion",    "Descripcion Informe    ",    {21.2, 13.8, 31.5, 3.7},    times8b);
    label(cabecera,      "QRLblNIT",            "NIT:",                       {116.7, 4.8, 6.1, 3.7},     times8b);
    dataText(cabecera,   "QRDBTxtNIT_EMPR",     "QryEmpresa", "NIT_EMPR",     {124.4, 4.8, 14.8, 3.7},    times8b);
    // Captions start at 174.9 and their values at 183.9. The widest caption, this one, ends at
    // 174.9 + 8.5 = 183.4, so a longer text would run into the page number.
    label(cabecera,      "QRLblPagina",         "Página:",                    {174.9, 1.3, 8.5, 3.4},     arial7);
    systemData(cabecera, "QRSysDatPagina",      SystemField::PageNumber,      {183.9, 1.3, 8.7, 3.4},     arial7);
    label(cabecera,      "QRLblFecha",          "Fecha:",                     {174.9, 5.3, 7.9, 3.4},     arial7);
    systemData(cabecera, "QRSysDatFecha",       SystemField::Date,            {183.9, 5.3, 7.1, 3.4},     arial7);
    label(cabecera,      "QRLblHora",           "Hora:",                      {174.9, 9.3, 6.3, 3.4},     arial7);
    systemData(cabecera, "QRSysDatHora",        SystemField::Time,            {183.9, 9.3, 7.1, 3.4},     arial7);

    // --- ColumnHeaderBand1 ---------------------------------------------------------------
    Band &columnas = *m.band(QStringLiteral("ColumnHeaderBand1"));
    //                 Element               Content      Position                  Pen / font
    horizontalLine(columnas, "QRShpLineaSuperior",           {0.0, 0.3, 198.4, 0.8},   3);
    horizontalLine(columnas, "QRShpLineaInferior",           {0.0, 9.5, 198.4, 0.8},   3);
    // The three titles sit between the rules, from 3.7 to 7.4 mm, and over the audit slots of
    // DetailBand1 at 136.0, 155.8 and 190.2. Move a title and its slot together.
    label(columnas,          "QRLblACT_USUA",      "Usuario", {136.5, 3.7, 9.8, 3.7},  sans8);
    label(columnas,          "QRLblACT_HORA",      "Hora",    {156.4, 3.7, 6.3, 3.7},  sans8);
    label(columnas,          "QRLblACT_ESTA",      "Op.",     {190.2, 3.7, 4.8, 3.7},  sans8);

    // --- DetailBand1: audit slots, bound or moved by a derived report --------------------
    Band &detalle = *m.band(QStringLiteral("DetailBand1"));
    //                     Element            Content   Position
    dataText(detalle, "QRDBTxtACT_USUA",   "", "",  {136.0, 0.3, 19.6, 4.5},  arial10);
    dataText(detalle, "QRDBTxtACT_HORA",   "", "",  {155.8, 0.3, 34.4, 4.5},  arial10);
    dataText(detalle, "QRDBTxtACT_ESTA",   "", "",  {190.2, 0.3, 5.0, 4.5},   arial10);
    // Sized fixed, without word wrap.
    for (Element &e : detalle.elements) {
        // The slots stand edge to edge: the second ends at 155.8 + 34.4 = 190.2, where the third
        // begins, and that one ends at 195.2 of the 195.8 mm band. Growing with the text would
        // make them overlap. The loop reaches only the elements present now; those a derived form
        // adds later keep the helper's automatic size and word wrap.
        e.autoSize = false;
        e.wordWrap = false;
    }

    // --- SmmBndResumen -------------------------------------------------------------------
    Band &resumen = *m.band(QStringLiteral("SmmBndResumen"));
    label(resumen,      "QRLblRegistros",    "Número de Registros de Detalle:", {113.8, 1.3, 50.0, 4.5}, arial10);
    // The count starts at 166.2, clear of its caption, which ends at 113.8 + 50.0 = 163.8.
    systemData(resumen, "QRSysDatRegistros", SystemField::DetailCount,          {166.2, 1.3, 20.6, 4.5}, arial10);

    // --- PageFooterBand1 -----------------------------------------------------------------
    Band &pie = *m.band(QStringLiteral("PageFooterBand1"));
    //          Element          Content            Position                    Font
    label(pie, "QRLblVandra",   "Vandra:",          {3.2, 1.9, 13.2, 4.0},      courier8);
    // Like the user name and date format further along this band, a plain label whose text stays
    // as it is until a derived form or the caller replaces it in the model.
    label(pie, "QRLblNomProg",  "Programa ",        {17.5, 1.9, 16.9, 4.0},     courier8);
    label(pie, "QRLblUsuario",  "Usuario:",         {40.5, 1.9, 15.1, 4.0},     courier8);
    label(pie, "QRLblNomUsua",  "Nombre Usuario",   {56.6, 1.9, 26.2, 4.0},     courier8);
    label(pie, "QRLblFFecha",   "Formato Fecha:",   {95.2, 1.9, 26.2, 4.0},     courier8);
    label(pie, "QRLblForFecha", "Formato Fecha",    {123.0, 1.9, 24.3, 4.0},    courier8);
    label(pie, "QROrvanta",     "Orvanta",          {163.2, 1.9, 22.5, 4.2},    courier8i);

    // clang-format on

    // --- Event bindings ------------------------------------------------------------------
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    // QCKReporteBeforePrint() is not virtual, so this binding reaches the frame's version even in
    // a derived form. A form that needs its own check has to assign a new handler to BeforePrint.
    QCKReporte->BeforePrint = [this](platform::report::Report &Sender, bool &PrintReport) {
        QCKReporteBeforePrint(Sender, PrintReport);
    };
}

// Nothing is deleted by hand, because the components were created with this form as their parent
// and go with it.
TRptReporteMaestro::~TRptReporteMaestro() = default;

// Empty on purpose of the hook: OnCreate calls it virtually, so an override in a derived form runs
// instead and calls this one itself. A direct call from the constructor would reach only this
// version, since the derived part does not exist yet at that point.
void TRptReporteMaestro::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
}

// PrintReport is passed by reference and left as the caller set it.
void TRptReporteMaestro::QCKReporteBeforePrint(platform::report::Report &Sender, bool &PrintReport)
{
    Q_UNUSED(Sender);
    Q_UNUSED(PrintReport);
}

} // namespace UREPORQ2
