/*
 * Lays out a report on top of an inherited frame and feeds it from two datasets of a data module.
 * The constructor adjusts the frame's bands, adds the elements of the detail band and a sub-detail
 * band, and binds their print events; no data is needed for that. FormCreate then connects the
 * dataset names used in the layout to real datasets, so it must run before printing. While
 * printing, the event handlers read the current record of QryNmParpu to set captions and to decide
 * whether the sub-detail lines appear.
 */
#include "reports/RNmParpu.h"

#include "data/DNmParpu.h"
#include "platform/core/exception.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/report.h"

namespace RNmParpu {

using DNmParpu::DtmNmParpu;
using platform::report::Band;
using platform::report::BandKind;
using platform::report::Element;
using platform::report::FontSpec;
using platform::report::ReportModel;
using namespace UREPORQ2::design;

// Null at the start and left alone by the constructor, so creating a report does not by itself
// fill it.
TRptNmParpu *RptNmParpu = nullptr;

// The inherited model must already hold the bands and elements looked up here by name; the results
// are used without a test, so a name changed in the frame has to be changed here too.
TRptNmParpu::TRptNmParpu()
{
    // --- Form -----------------------------------------------------------------------
    setObjectName(QStringLiteral("RptNmParpu"));
    setWindowTitle(QStringLiteral("RptNmParpu"));
    resize(859, 728);

    ReportModel &m = QCKReporte->model();
    Band &cabecera = *m.band(QStringLiteral("PageHeaderBand1"));
    Band &columnas = *m.band(QStringLiteral("ColumnHeaderBand1"));
    Band &detalle = *m.band(QStringLiteral("DetailBand1"));
    // Moves an element sideways only: its top, width and height stay as the frame set them.
    // Positions are in millimetres.
    auto moverA = [&m](const char *AElemento, double ALeft) {
        m.element(QString::fromUtf8(AElemento))->rectMm.moveLeft(ALeft);
    };

    // --- Changes to the frame ----------------------------------------------------------
    detalle.heightMm = 45.2;
    // The audit slots and titles park beyond the band's right edge, unbound.
    moverA("QRDBTxtACT_USUA", 199.5);
    moverA("QRDBTxtACT_HORA", 219.3);
    moverA("QRDBTxtACT_ESTA", 253.7);
    columnas.heightMm = 9.3;
    moverA("QRLblACT_USUA", 200.0);
    moverA("QRLblACT_HORA", 219.9);
    moverA("QRLblACT_ESTA", 253.7);
    {
        QRectF &linea = m.element(QStringLiteral("QRShpLineaInferior"))->rectMm;
        // setTop moves the upper edge and leaves the lower one, which changes the height; the
        // height is therefore set afterwards. The line ends up from 1.6 to 12.2.
        linea.setTop(1.6);
        linea.setHeight(10.6);
    }
    {
        Element *nombre = cabecera.element(QStringLiteral("QRDBTxtNOM_EMPR"));
        nombre->rectMm = QRectF(21.2, 1.1, 152.7, 7.1);
        // With automatic sizing off the box keeps its 152.7 mm, from 21.2 to 173.9, so a long name
        // has to use more height instead of more width.
        nombre->autoSize = false;
        // Long names grow downwards, and the header with them.
        nombre->stretch = platform::report::StretchMode::Grow;
        cabecera.stretch = true;
    }
    // Caption and value share the top 9.8; the caption has 159.0 - 151.3 = 7.7 mm before the value
    // begins.
    m.element(QStringLiteral("QRLblNIT"))->rectMm.moveTopLeft({151.3, 9.8});
    m.element(QStringLiteral("QRDBTxtNIT_EMPR"))->rectMm.moveTopLeft({159.0, 9.8});
    moverA("QRLblDescripcion", 22.0);

    // --- Elements of DetailBand1 -------------------------------------------------------
    const FontSpec b8 = fontSpec("Arial", 8, Bold);
    const FontSpec r8 = fontSpec("Arial", 8);
    // This name must equal the one FormCreate passes to bindDataSet, as the elements find their
    // data through it.
    const char *const parpu = "QryNmParpu";

    // clang-format off
    //      Element          Content                                 Position                   Font
    label(detalle,    "QRLabel1",      "Año Proceso:",                      {7.1, 1.1, 19.8, 4.0},     b8);
    // The four numbers are left, top, width and height in millimetres. A value starts just after
    // its caption: QRLabel1 ends at 7.1 + 19.8 = 26.9 and this text begins at 27.5. Widening a
    // caption means moving its value.
    dataText(detalle, "QRDBText1",     parpu, "ANO_PROC",                   {27.5, 1.1, 15.3, 4.0},    r8);
    label(detalle,    "QRLabel2",      "% por Empleado:",                   {7.1, 5.8, 24.3, 4.0},     b8);
    dataText(detalle, "QRDBText2",     parpu, "POR_EMPL",                   {32.0, 5.8, 14.3, 4.0},    r8);
    label(detalle,    "QRLabel3",      "% por Caga:",                       {7.1, 10.6, 17.2, 4.0},    b8);
    dataText(detalle, "QRDBText3",     parpu, "POR_CARG",                   {24.9, 10.6, 15.3, 4.0},   r8);
    label(detalle,    "QRLabel4",      "Concepto Utilidad Empleado:",       {7.1, 15.3, 41.5, 4.0},    b8);
    // The code keeps its fixed box, which ends at 48.9 + 7.9 = 56.8, so it cannot run into the
    // name that starts at 57.4. The pair for COD_COCA below is laid out the same way.
    dataText(detalle, "QRDBText4",     parpu, "COD_CONC",                   {48.9, 15.3, 7.9, 4.0},    r8).autoSize = false;
    dataText(detalle, "QRDBText5",     parpu, "DtfNmbCodConc",              {57.4, 15.3, 21.2, 4.0},   r8);
    label(detalle,    "QRLabel10",     "Concepto Utilidad Carga:",          {7.1, 19.6, 35.7, 4.0},    b8);
    dataText(detalle, "QRDBText12",    parpu, "COD_COCA",                   {48.9, 19.6, 7.9, 4.0},    r8).autoSize = false;
    dataText(detalle, "QRDBText13",    parpu, "DtfNmbCodCoca",              {57.4, 19.6, 21.2, 4.0},   r8);
    label(detalle,    "QRLabel5",      "Liquida por:",                      {7.1, 23.8, 17.5, 4.0},    b8);
    // The text given here only holds the place; DetailBand1BeforePrint writes the real one
    // according to TIP_LIQU.
    label(detalle,    "QRLblTipoLiqu", "QRLblTipoLiqu",                     {25.1, 23.8, 18.5, 4.0},   b8);
    // This label and the next are the column headings of the sub-detail lines. They sit at the
    // foot of the detail band, ending at 40.5 + 4.0 = 44.5 of its 45.2 mm, so that those lines
    // follow directly below.
    label(detalle,    "QRLblCodigo",   "Código",                            {54.0, 40.5, 10.6, 4.0},   b8);
    label(detalle,    "QRLblNmbEmpr",  "Nombre Empresa",                    {69.1, 40.5, 25.7, 4.0},   b8);
    label(detalle,    "QRLabel6",      "Valor Utilidad:",                   {108.0, 1.1, 20.1, 4.0},   b8);
    dataText(detalle, "QRDBText6",     parpu, "VAL_UTIL",                   {128.6, 1.1, 13.2, 4.0},   r8);
    label(detalle,    "QRLabel7",      "Total Empleados:",                  {108.0, 5.8, 25.1, 4.0},   b8);
    dataText(detalle, "QRDBText7",     parpu, "TOT_EMPL",                   {133.6, 5.8, 14.0, 4.0},   r8);
    label(detalle,    "QRLabel8",      "Total Cargas:",                     {108.0, 10.6, 19.3, 4.0},  b8);
    dataText(detalle, "QRDBText8",     parpu, "TOT_CARG",                   {127.8, 10.6, 15.1, 4.0},  r8);
    label(detalle,    "QRLabel9",      "Coeficiente:",                      {154.5, 10.6, 17.7, 4.0},  b8);
    dataText(detalle, "QRDBText9",     parpu, "COE_FICI",                   {172.8, 10.6, 11.9, 4.0},  r8);
    label(detalle,    "QRLabel11",     "Horas Semanales Estándar:",         {108.0, 15.3, 40.0, 4.0},  b8);
    dataText(detalle, "QRDBText14",    parpu, "NRO_HSEM",                   {149.0, 15.3, 15.1, 4.0},  r8);
    label(detalle,    "QRLabel12",     "Tope Máximo: ",                     {108.0, 19.6, 22.0, 4.0},  b8).autoSize = false;
    // Stands in the value column and therefore uses the regular font; this text and that of
    // QRLabel15 are replaced before each detail band prints.
    label(detalle,    "QRLabel13",     "Tope Máximo:",                      {131.2, 19.6, 17.7, 4.0},  r8);
    label(detalle,    "QRLabel14",     "Tipo de Tope: ",                    {108.0, 23.8, 22.0, 4.0},  b8).autoSize = false;
    label(detalle,    "QRLabel15",     "Tope Máximo:",                      {131.2, 23.8, 17.7, 4.0},  r8);
    label(detalle,    "QRLabel16",     "Provisión Excedente: ",             {108.0, 28.0, 32.0, 4.0},  b8).autoSize = false;
    dataText(detalle, "QRDBText15",    parpu, "DtfNmbPrex",                 {141.6, 28.0, 15.3, 4.0},  r8);
    label(detalle,    "QRLabel17",     "Clase de Nómina Comp.:",            {108.0, 32.3, 36.8, 4.0},  b8).autoSize = false;
    dataText(detalle, "QRDBText16",    parpu, "DtfNmbTnno",                 {145.8, 32.3, 15.9, 4.0},  r8);
    label(detalle,    "QRLabel18",     "Prototipo Inactivos:",              {108.0, 36.5, 28.8, 4.0},  b8).autoSize = false;
    dataText(detalle, "QRDBText17",    parpu, "DtfNmbPrin",                 {137.3, 36.5, 14.3, 4.0},  r8);

    // --- QRSubDetail1: the associated companies, after each detail band ---------------
    //                  Band            Kind                  Height
    Band &sub = band(m, "QRSubDetail1", BandKind::SubDetail,  5.3);
    // Only the name is stored at this point; FormCreate supplies the dataset behind it. The master
    // band ties these lines to the detail record they belong to.
    sub.dataSet = QStringLiteral("QryNmDpapu");
    sub.masterBand = QStringLiteral("DetailBand1");
    //                Element        Content                              Position                  Alignment
    dataText(sub, "QRDBText10", "QryNmDpapu", "EMP_ASOC",          {48.9, 0.8, 15.1, 4.0},   r8).alignment = Qt::AlignRight | Qt::AlignTop;
    // The code to the left is right-aligned and ends at 48.9 + 15.1 = 64.0, which leaves a gap
    // before this name at 68.3, nearly under its heading at 69.1.
    dataText(sub, "QRDBText11", "QryNmDpapu", "DtfNmbEmpresa",     {68.3, 0.8, 20.6, 4.0},   r8);
    // clang-format on

    // Print if empty: the design's setting concerns a sub-detail's header and
    // footer groups, which this band has none of; an empty QryNmDpapu prints
    // no line.
    sub.printIfEmpty = false;
    // Records the design's value as text next to the field, which deliberately holds the opposite.
    sub.extra.insert(QStringLiteral("PrintIfEmpty"), QStringLiteral("True"));
    // Printed in its place after the detail band.
    for (qsizetype i = 0; i < m.bands.size(); ++i)
        if (m.bands.at(i).name == QLatin1String("DetailBand1")) {
            // Takes the last band of the list, so no other band may be added between creating
            // QRSubDetail1 and this loop. With five bands and DetailBand1 at index 2, the band
            // moves from 4 to 3. The move shifts list elements, so `sub` may then refer to another
            // band; the bindings below look their bands up by name again.
            m.bands.move(m.bands.size() - 1, i + 1);
            break;
        }

    // --- Event bindings ------------------------------------------------------------------
    m.band(QStringLiteral("DetailBand1"))->BeforePrint = [this](Band &Sender, bool &PrintBand) {
        // The handler captures this, so it must not be called after the report object is gone.
        DetailBand1BeforePrint(Sender, PrintBand);
    };
    m.band(QStringLiteral("QRSubDetail1"))->BeforePrint = [this](Band &Sender, bool &PrintBand) {
        QRSubDetail1BeforePrint(Sender, PrintBand);
    };
}

TRptNmParpu::~TRptNmParpu() = default;

// The base class does its part first; the data module is tested before its datasets are bound, so
// a missing one raises an exception with a readable message.
void TRptNmParpu::FormCreate(QObject *Sender)
{
    TRptReporteMaestro::FormCreate(Sender);
    // The module creates the data module first; anything else is a fault of
    // the caller, said plainly rather than followed by a null dereference.
    if (!DtmNmParpu)
        throw platform::core::Exception(
            QStringLiteral("El informe RptNmParpu necesita el módulo de datos DtmNmParpu."));
    // Both names are the keys used in the layout: a dataset bound under another name would not
    // reach the elements that refer to it.
    QCKReporte->bindDataSet(QStringLiteral("QryNmParpu"), DtmNmParpu->QryNmParpu);
    QCKReporte->bindDataSet(QStringLiteral("QryNmDpapu"), DtmNmParpu->QryNmDpapu);
    // The detail band belongs to the frame and gets its dataset here, whereas the sub-detail band
    // was given its own in the constructor.
    QCKReporte->model().band(QStringLiteral("DetailBand1"))->dataSet = QStringLiteral("QryNmParpu");
    QCKReporte->model().title = QStringLiteral("NOMINA - Relación Unidad de Negocio con Ordenes");
    QCKReporte->model().element(QStringLiteral("QRLblDescripcion"))->text.clear();
}

// Writes the text both to the band handed to the event and to the model's element of that name, so
// the two agree whether or not they are the same object. The element must exist in both.
void TRptNmParpu::Caption(Band &ABand, const QString &AElement, const QString &ACaption)
{
    ABand.element(AElement)->text = ACaption;
    QCKReporte->model().element(AElement)->text = ACaption;
}

// Runs before each detail band and takes its values from the record on which QryNmParpu stands at
// that moment. Texts set for one record stay in the elements until they are overwritten.
void TRptNmParpu::DetailBand1BeforePrint(Band &Sender, bool &PrintBand)
{
    const QString tipo = DtmNmParpu->QryNmParpuTIP_LIQU->asString();
    if (tipo == QLatin1String("E")) {
        Caption(Sender, QStringLiteral("QRLblTipoLiqu"), QStringLiteral("Empresa"));
        // Type E prints no company lines, as QRSubDetail1BeforePrint decides, so their headings
        // are emptied too.
        Caption(Sender, QStringLiteral("QRLblCodigo"), QString());
        Caption(Sender, QStringLiteral("QRLblNmbEmpr"), QString());
    } else if (tipo == QLatin1String("G")) {
        Caption(Sender, QStringLiteral("QRLblTipoLiqu"), QStringLiteral("Grupo"));
        // The headings must be written again here, because an earlier record of type E may have
        // emptied them.
        Caption(Sender, QStringLiteral("QRLblCodigo"), QStringLiteral("Código"));
        Caption(Sender, QStringLiteral("QRLblNmbEmpr"), QStringLiteral("Nombre Empresa"));
    }

    // A null limit has to clear the label, or the text of the previous record would remain. A
    // value of 5 prints as "5 Salarios Mínimos".
    if (DtmNmParpu->QryNmParpuTOP_EMPL->isNull())
        Caption(Sender, QStringLiteral("QRLabel13"), QString());
    else
        Caption(Sender, QStringLiteral("QRLabel13"),
                DtmNmParpu->QryNmParpuTOP_EMPL->asString() + QStringLiteral(" Salarios Mínimos"));

    Caption(Sender, QStringLiteral("QRLabel15"), DtmNmParpu->QryNmParpuTOP_TIPO->text());
    PrintBand = true;
}

void TRptNmParpu::QRSubDetail1BeforePrint(Band &Sender, bool &PrintBand)
{
    Q_UNUSED(Sender);
    // Tests the master record, not the sub-detail's own: E suppresses its lines and any other
    // value, an empty one included, lets them print. QryNmParpu must therefore still stand on the
    // record whose lines are being printed.
    PrintBand = DtmNmParpu->QryNmParpuTIP_LIQU->asString() != QLatin1String("E");
}

} // namespace RNmParpu
