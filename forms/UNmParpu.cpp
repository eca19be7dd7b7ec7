/*
 * Builds the window that edits a company's yearly profit-sharing parameters and runs its commands
 * on the datasets of DtmNmParpu. The constructor lays out the controls and binds the handlers, and
 * FormCreate then attaches the parameter dataset that the controls show. A change of company goes
 * through cmbEmpresaChange, which re-queries what depends on the company and links the five labels
 * to their programs. Codes are typed, with the concept name echoed from memory, or picked through
 * the lookup buttons. A new year is made in two steps: NuevoAPartirAnoActual1Click inserts the row
 * and keeps the associated companies in FAsociadasCopia and FAnoCopia, and CopiarAsociadas writes
 * them once the row is posted.
 */
#include "forms/UNmParpu.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpuHistorial.h"
#include "forms/UNmParpuImagenes.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvinfoayuda.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvpfield.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "host/general/Ugnservidor.h"
#include "lookup/DLLUFORM.h"
#include "platform/core/commatext.h"
#include "platform/core/convert.h"
#include "platform/core/exception.h"
#include "platform/db/controlsdisabled.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/param.h"
#include "platform/db/params.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/color.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/app/printer.h"
#include "platform/ui/app/printersetupdialog.h"
#include "platform/ui/controls/dbcombobox.h"
#include "platform/ui/controls/dbedit.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/dbradiogroup.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/createnamed.h"
#include "platform/ui/forms/geometry.h"
#include "platform/ui/forms/mainmenu.h"
#include "platform/ui/forms/menuitem.h"
#include "platform/ui/forms/taborder.h"
#include "reports/RNmParpu.h"

#include <QApplication>
#include <QFont>
#include <QKeySequence>
#include <QPrinter>
#include <QShortcut>

#include <utility>

using namespace platform::core;
using namespace platform::ui;
using DNmParpu::DtmNmParpu;

namespace UNmParpu {

// Must point to the window before FormCreate runs, because FormCreate asks for the user's code
// through this pointer and not through its own object.
TFrmNmParpu *FrmNmParpu = nullptr;

namespace {

// The program code of this module, as the host knows it.
const QString cNombProg = QStringLiteral("ZUdIzodi");

// The programs that keep the codes of the five linked labels, in the order of
// the labels, as the program-path request expects them.
const QString cCodigosProgramas =
    QStringLiteral(R"("VNmConce","VNmConce","VNmBepro","VNmTnomi","VNmTprot")");

// Where a control of the detail area goes; edits and the combo box are 22
// high, labels 14.
Label *Etiqueta(QWidget *AParent, const char *ANombre, const QString &ACaption, int ALeft, int ATop)
{
    // The caption is set before the bounds, since the width comes from the label's size hint and
    // automatic sizing is off; a caption changed later would keep the old width. The hint also
    // depends on the font, which is why the constructor sets the font of PnlCliente before it
    // makes any label.
    auto *label = createNamed<Label>(AParent, ANombre);
    label->setCaption(ACaption);
    label->setAutoSize(false);
    setBounds(label, ALeft, ATop, label->sizeHint().width(), 14);
    return label;
}

DBEdit *Edicion(QWidget *AParent, const char *ANombre, platform::db::DataSource *ASource,
                const char *ACampo, int ALeft, int ATop, int AWidth)
{
    // Binds by field name to a data source that may still have no dataset: the constructor makes
    // the edits first, and FormCreate attaches QryNmParpu to dtsFrm afterwards.
    auto *edit = createNamed<DBEdit>(AParent, ANombre);
    edit->setDataSource(ASource);
    edit->setDataField(QString::fromLatin1(ACampo));
    setBounds(edit, ALeft, ATop, AWidth, 22);
    return edit;
}

// A name echo: shows the calculated name of the code on its left; Tab passes over it.
DBEdit *Eco(QWidget *AParent, const char *ANombre, platform::db::DataSource *ASource,
            const char *ACampo, int ALeft, int ATop, int AWidth)
{
    // An ordinary bound edit, so that the calculated name follows the row by itself. EcoConcepto
    // writes over its text while a code is being typed, before the row's calculated fields are
    // renewed.
    DBEdit *edit = Edicion(AParent, ANombre, ASource, ACampo, ALeft, ATop, AWidth);
    setTabStop(edit, false);
    setColor(edit, clInactiveBorder);
    return edit;
}

// The arguments of the program-path request for company `ACodiEmpr`: the
// program codes, the credentials, the user's type and code, and the result.
QList<Usdcomconnection::TCallArg> ArgumentosRutas(QVariant &ACodigos, QVariant &AResultado,
                                                  const QString &ACodiEmpr)
{
    // The codes, the user's type and code, and the result are passed by reference, so the caller's
    // variables have to live until the call has ended; cmbEmpresaChange reads the server's answer
    // out of AResultado. The order of the five arguments is the order the remote method receives
    // them in. The company comes as a parameter so that the request can be built for one that is
    // not yet the current company.
    return {Usdcomconnection::ByRef(ACodigos), UNmParpu::TextoCredenciales(ACodiEmpr),
            Usdcomconnection::ByRef(Ugnnorma::gStTipoUsuario),
            Usdcomconnection::ByRef(Ugnnorma::gStCodiUsua), Usdcomconnection::ByRef(AResultado)};
}

} // namespace

// Creates the window in a fixed order: the sizes of the inherited parts, the browse grid, the
// detail controls, the tab order, the menu items and last the event bindings, which need the
// controls to exist. It accepts a missing data module and then leaves the bindings to its datasets
// out, whereas FormCreate and the commands use DtmNmParpu without a test.
TFrmNmParpu::TFrmNmParpu()
{
    setObjectName(QStringLiteral("FrmNmParpu"));
    setWindowTitle(QStringLiteral(
        "GESTIÓN Y ADMÓN. REC. HUMANOS - Nómina - Parámetros de Participación de Utilidades"));
    setWindowIcon(UNmParpuImagenes::IconoVentana());
    QFont letra = PnlCliente->font();
    letra.setPixelSize(11); // text height 14; the menu bar keeps the host's font
    PnlCliente->setFont(letra);
    // The height of 563 is for the area below the menu; the menu bar's own height is added to it,
    // so that a taller menu font does not cut the bottom of the form.
    setClientSize(this, 725, 563 + MMnFrm->sizeHint().height());

    // --- Inherited parts this window sets ----------------------------------------
    setBounds(PnlFrmPrncpal, PnlFrmPrncpal->x(), PnlFrmPrncpal->y(), 725, 498);
    setBounds(Panel2, Panel2->x(), Panel2->y(), 723, 496);
    setBounds(PnlGrdFrm, PnlGrdFrm->x(), PnlGrdFrm->y(), 719, 432);
    setBounds(DBGFrm, DBGFrm->x(), DBGFrm->y(), 707, 420);
    setBounds(ScBFrm, ScBFrm->x(), ScBFrm->y(), 707, 420);
    setBounds(pnlAuditor, pnlAuditor->x(), 434, 719, pnlAuditor->height());
    setBounds(PnlStatus, PnlStatus->x(), 472, 719, PnlStatus->height());
    setBounds(GridPanel1, GridPanel1->x(), GridPanel1->y(), 725, GridPanel1->height());
    setBounds(PnlVandra, 539, PnlVandra->y(), PnlVandra->width(), PnlVandra->height());
    setBounds(ImgVandra, ImgVandra->x(), ImgVandra->y(), ImgVandra->width(), 61);
    setBounds(PnlMenu, PnlMenu->x(), PnlMenu->y(), 538, PnlMenu->height());
    VNvgdrFrm->setHints({});
    DBQbe1->SQLUpperCase = true;
    NotasVandra->TituloForma = QStringLiteral("Parámetros de Participación de Utilidades");
    NotasVandra->Forma = QStringLiteral("FrmNmParpu");
    NotasVandra->Campo = QStringLiteral("ANO_PROC");
    // The server's identity has to be in place before a dataset opens, because the datasets of the
    // data module reach the application server through this connection.
    DCOMCnction->ServerGUID = QString::fromUtf16(Ugnservidor::cServerGUID);
    DCOMCnction->ServerName = QString::fromUtf16(Ugnservidor::cServerName);
    AjustarCliente();

    // The browse grid: every column visible, titles the fields' display labels.
    DBGFrm->setColumns({
        {QStringLiteral("ANO_PROC"), QStringLiteral("Año Proceso"), 70},
        {QStringLiteral("POR_EMPL"), QStringLiteral("% por Empleado"), 100},
        {QStringLiteral("POR_CARG"), QStringLiteral("% por Carga"), 76},
        {QStringLiteral("COD_CONC"), QStringLiteral("Concepto"), 60},
        {QStringLiteral("DtfNmbCodConc"), QStringLiteral("Nombre Concepto"), 170},
        {QStringLiteral("VAL_UTIL"), QStringLiteral("Valor Utilidad"), 100},
        {QStringLiteral("TOT_EMPL"), QStringLiteral("Total Empleados"), 96},
        {QStringLiteral("TOT_CARG"), QStringLiteral("Total Cargas"), 80},
        {QStringLiteral("NRO_HSEM"), QStringLiteral("Nro. Horas Semana Estándar"), 160},
        {QStringLiteral("TOP_EMPL"), QStringLiteral("Tope Máximo"), 80},
        {QStringLiteral("TOP_TIPO"), QStringLiteral("Tipo de Tope"), 150},
    });
    {
        // The cap's kind shows its caption beside its number.
        QList<platform::ui::DBGridColumn> columnas = DBGFrm->columns();
        // The captions are put on the last column, which must therefore stay TOP_TIPO; a column
        // added after it would take them instead. The pairs repeat those of DBRadioGroup1, so that
        // a row holding 3 reads "Solo Empleado" in the grid and in the detail alike. Change both
        // places together.
        columnas.last().Captions = {{QStringLiteral("1"), QStringLiteral("Empleado Completo")},
                                    {QStringLiteral("2"), QStringLiteral("Carga Completa")},
                                    {QStringLiteral("3"), QStringLiteral("Solo Empleado")},
                                    {QStringLiteral("4"), QStringLiteral("Solo Carga")},
                                    {QStringLiteral("0"), QStringLiteral("Proporcional")}};
        DBGFrm->setColumns(columnas);
    }

    // --- Detail area ----------------------------------------------------------------
    QWidget *area = ScBFrm->content();
    // The detail controls share the window's main data source, so one dataset attached to it in
    // FormCreate serves them together with the browse.
    platform::db::DataSource *fuente = dtsFrm;

    Label5 = Etiqueta(area, "Label5", QStringLiteral("Año Proceso"), 13, 7);
    DBCmbANOPROC = createNamed<DBComboBox>(area, "DBCmbANOPROC");
    DBCmbANOPROC->setDataSource(fuente);
    DBCmbANOPROC->setDataField(QStringLiteral("ANO_PROC"));
    setBounds(DBCmbANOPROC, 13, 22, 68, 22);
    Label1 = Etiqueta(area, "Label1", QStringLiteral("% por Empleado"), 139, 7);
    DBEdtPOREMPL = Edicion(area, "DBEdtPOREMPL", fuente, "POR_EMPL", 139, 22, 78);
    Label2 = Etiqueta(area, "Label2", QStringLiteral("% por Carga"), 247, 7);
    DBEdtPORCARG = Edicion(area, "DBEdtPORCARG", fuente, "POR_CARG", 247, 22, 78);
    Label3 = Etiqueta(area, "Label3", QStringLiteral("Valor Utilidad"), 366, 7);
    DBEdtVALUTIL = Edicion(area, "DBEdtVALUTIL", fuente, "VAL_UTIL", 366, 22, 86);
    Label4 = Etiqueta(area, "Label4", QStringLiteral("Total Empleados"), 470, 7);
    DBEdtTOTEMPL = Edicion(area, "DBEdtTOTEMPL", fuente, "TOT_EMPL", 470, 22, 78);
    Label6 = Etiqueta(area, "Label6", QStringLiteral("Total Cargas"), 567, 7);
    DBEdtTOTCARG = Edicion(area, "DBEdtTOTCARG", fuente, "TOT_CARG", 567, 22, 78);

    LblCodConc = Etiqueta(area, "LblCodConc", QStringLiteral("Concepto Utilidad Empleado"), 13, 53);
    // The three controls of a code stand edge to edge. Here the edit starts at 13 and is 64 wide,
    // the echo starts at 78 and is 244 wide, and its lookup button starts at 323, one pixel after
    // the echo ends at 322. Widening one of them means moving those to its right, the button
    // further down included.
    DBEdtCODCONC = Edicion(area, "DBEdtCODCONC", fuente, "COD_CONC", 13, 68, 64);
    DBEdtDtfNmbCodConc = Eco(area, "DBEdtDtfNmbCodConc", fuente, "DtfNmbCodConc", 78, 68, 244);
    LblCodCoca = Etiqueta(area, "LblCodCoca", QStringLiteral("Concepto Utilidad Carga"), 13, 96);
    DBEdtCODCOCA = Edicion(area, "DBEdtCODCOCA", fuente, "COD_COCA", 13, 111, 64);
    DBEdtDtfNmbCodCoca = Eco(area, "DBEdtDtfNmbCodCoca", fuente, "DtfNmbCodCoca", 78, 111, 244);
    Label7 = Etiqueta(area, "Label7", QStringLiteral("Coeficiente"), 366, 53);
    DBEdtCOEFICI = Edicion(area, "DBEdtCOEFICI", fuente, "COE_FICI", 366, 68, 86);

    DBRgrTIPLIQU = createNamed<DBRadioGroup>(area, "DBRgrTIPLIQU");
    DBRgrTIPLIQU->setDataSource(fuente);
    DBRgrTIPLIQU->setDataField(QStringLiteral("TIP_LIQU"));
    DBRgrTIPLIQU->setCaption(QStringLiteral(" Liquida por "));
    DBRgrTIPLIQU->setColumns(2);
    DBRgrTIPLIQU->setItems({QStringLiteral("Empresa"), QStringLiteral("Grupo")});
    // Values pair with the items by position. "E" has to stay first, because DBRgrTIPLIQUChange
    // recognises settlement by company by index 0, and "G" is the value that
    // NuevoAPartirAnoActual1Click tests before it copies the associated companies.
    DBRgrTIPLIQU->setValues({QStringLiteral("E"), QStringLiteral("G")});
    setBounds(DBRgrTIPLIQU, 470, 50, 176, 41);

    Label8 = Etiqueta(area, "Label8", QStringLiteral("Horas Semana Estándar"), 366, 96);
    DBEdit1 = Edicion(area, "DBEdit1", fuente, "NRO_HSEM", 366, 111, 83);
    Label9 = Etiqueta(area, "Label9", QStringLiteral("Tope en Salarios Mínimos"), 14, 144);
    DBEdit2 = Edicion(area, "DBEdit2", fuente, "TOP_EMPL", 14, 159, 86);

    DBRadioGroup1 = createNamed<DBRadioGroup>(area, "DBRadioGroup1");
    DBRadioGroup1->setDataSource(fuente);
    DBRadioGroup1->setDataField(QStringLiteral("TOP_TIPO"));
    DBRadioGroup1->setCaption(QStringLiteral(" Tipo de Tope "));
    DBRadioGroup1->setColumns(3);
    DBRadioGroup1->setItems({QStringLiteral("Empleado Completo"), QStringLiteral("Carga Completa"),
                             QStringLiteral("Solo Empleado"), QStringLiteral("Solo Carga"),
                             QStringLiteral("Proporcional")});
    // Paired with the items by position and not by number: the fifth button, "Proporcional",
    // stores 0, while the first four store 1 to 4. Reordering the items without the values would
    // change the meaning of saved rows.
    DBRadioGroup1->setValues({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("4"), QStringLiteral("0")});
    setBounds(DBRadioGroup1, 144, 140, 409, 53);

    Label10 = Etiqueta(area, "Label10", QStringLiteral("Provisión Excedente de Tope"), 13, 200);
    DBEdit3 = Edicion(area, "DBEdit3", fuente, "COD_PREX", 13, 215, 43);
    DBEdit4 = Eco(area, "DBEdit4", fuente, "DtfNmbPrex", 56, 215, 266);
    Label11 =
        Etiqueta(area, "Label11", QStringLiteral("Clase de Nómina Complementarios"), 357, 200);
    DBEdit5 = Edicion(area, "DBEdit5", fuente, "COD_TNNO", 357, 215, 43);
    DBEdit6 = Eco(area, "DBEdit6", fuente, "DtfNmbTnno", 400, 215, 266);
    Label12 = Etiqueta(area, "Label12", QStringLiteral("Prototipo Inactivos"), 13, 240);
    DBEdit7 = Edicion(area, "DBEdit7", fuente, "COD_PRIN", 13, 255, 43);
    DBEdit8 = Eco(area, "DBEdit8", fuente, "DtfNmbPrin", 56, 255, 266);

    // Associated companies: off until the settlement switch says otherwise.
    DBGNmDpapu = createNamed<DBGrid>(area, "DBGNmDpapu");
    setBounds(DBGNmDpapu, 106, 283, 467, 105);
    DBGNmDpapu->setColumns({
        {QStringLiteral("EMP_ASOC"), QStringLiteral("Empresa"), 71},
        {QStringLiteral("DtfNmbEmpresa"), QStringLiteral("Nombre Empresa"), 260},
    });
    QFont titulos(QStringLiteral("Arial"));
    titulos.setPixelSize(11);
    titulos.setStyleStrategy(QFont::PreferDefault);
    DBGNmDpapu->setTitleFont(titulos);
    DBGNmDpapu->setTitleColor(clBlack);
    DBGNmDpapu->setEnabled(false);
    setColor(DBGNmDpapu, clInactiveBorder);
    VNvgAsociadas = createNamed<Uvnavegador::TVNavegador>(area, "VNvgAsociadas");
    setBounds(VNvgAsociadas, 213, 394, 234, 25);
    // The refresh button is the only one left out. The detail's query depends on the current
    // parameter row and is renewed by the data module when that row opens or moves.
    VNvgAsociadas->setVisibleButtons(DBNavigator::AllButtons &
                                     ~NavigateButtons(NavigateButton::Refresh));
    VNvgAsociadas->setFlat(true);
    VNvgAsociadas->setEnabled(false);
    // The grid and the navigator share one data source, so the navigator's buttons act on the row
    // that the grid marks.
    if (DtmNmParpu) {
        DBGNmDpapu->setDataSource(DtmNmParpu->DtsNmDpapu);
        VNvgAsociadas->setDataSource(DtmNmParpu->DtsNmDpapu);
    }

    // Lookup buttons, right of the echo of the code each fills.
    auto lupa = [this, area](const char *ANombre, int ALeft, int ATop, const char *AVariable,
                             const char *ADestino, const QStringList &ATitulos) {
        // AVariable is the column read from the picked row and ADestino the field of QryNmParpu
        // that receives it; they differ when a code is stored under another name, as COD_CONC
        // going into COD_COCA. The query text is not set here, because it contains the company,
        // which can change while the window is open; PrepararConsulta writes it at each click.
        auto *boton = createNamed<Uvpfield::TVPField>(area, ANombre);
        setBounds(boton, ALeft, ATop, 22, 22);
        boton->setFlat(true);
        boton->setHint(QStringLiteral("Lupa"));
        boton->setShowHint(true);
        boton->setParentShowHint(false);
        boton->setDataSet(DtmNmParpu ? DtmNmParpu->QryNmParpu : nullptr);
        boton->DataBaseName = QStringLiteral("DBVandra");
        boton->Variables = QStringList{QString::fromLatin1(AVariable)};
        boton->Destino = QStringList{QString::fromLatin1(ADestino)};
        boton->Titulo = QStringLiteral("Lista de Conceptos");
        boton->Titulos = ATitulos;
        return boton;
    };
    const QString codigo = QStringLiteral("Código");
    const QString nombre = QStringLiteral("Nombre");
    VPFldCodConc = lupa("VPFldCodConc", 323, 68, "COD_CONC", "COD_CONC", {codigo, nombre});
    VPFldCodCoca = lupa("VPFldCodCoca", 323, 111, "COD_CONC", "COD_COCA", {codigo, nombre});
    // Three titles for three columns: the titles go by position with the select list that
    // VPField1Click writes, whose third column is ind_prov. A column added there needs its title
    // here.
    VPField1 = lupa("VPField1", 323, 215, "cod_prov", "cod_prex",
                    {codigo, nombre, QStringLiteral("Tipo")});
    VPField2 =
        lupa("VPField2", 667, 215, "cod_tnom", "cod_tnno",
             {QStringLiteral("Tipo de Nómina"), QStringLiteral("Descripción de Tipo de Nómina")});
    VPField3 = lupa("VPField3", 323, 255, "cod_prot", "cod_prin", {codigo, nombre});

    VNotas1 = createNamed<Uvnotas::TVNotas>(area, "VNotas1");
    setBounds(VNotas1, 80, 23, 22, 22);
    VNotas1->setFlat(true);
    VNotas1->setDataSet(DtmNmParpu ? DtmNmParpu->QryNmParpu : nullptr);
    VNotas1->TituloForma = QStringLiteral("Parámetros de Participación de Utilidades");
    VNotas1->Forma = QStringLiteral("FrmNmParpu");
    VNotas1->Campo = QStringLiteral("ANO_PROC");

    VInfoAyuda1 = new Uvinfoayuda::TVInfoAyuda(this);
    VInfoAyuda1->setObjectName(QStringLiteral("VInfoAyuda1"));

    // The order follows the reading order of the form. The echoes are listed to keep their place
    // in the chain, although Eco has taken their tab stop away.
    platform::ui::setTabOrder({
        DBCmbANOPROC,       // 0
        DBEdtPOREMPL,       // 1
        DBEdtPORCARG,       // 2
        DBEdtVALUTIL,       // 3
        DBEdtTOTEMPL,       // 4
        DBEdtTOTCARG,       // 5
        DBEdtCODCONC,       // 6
        DBEdtDtfNmbCodConc, // 7
        DBEdtCODCOCA,       // 8
        DBEdtDtfNmbCodCoca, // 9
        DBEdtCOEFICI,       // 10
        DBRgrTIPLIQU,       // 11
        DBEdit1,            // 12
        DBEdit2,            // 13
        DBRadioGroup1,      // 14
        DBEdit3,            // 15
        DBEdit4,            // 16
        DBEdit5,            // 17
        DBEdit6,            // 18
        DBEdit7,            // 19
        DBEdit8,            // 20
        DBGNmDpapu,         // 21
        VNvgAsociadas,      // 22
    });
    // The buttons beside the codes come after the fields, so the keyboard
    // reaches them without breaking the order of the fields.
    platform::ui::setTabOrder(
        {VNvgAsociadas, VPFldCodConc, VPFldCodCoca, VPField1, VPField2, VPField3, VNotas1});
    // With this policy the buttons take the focus from the Tab key but not from a mouse click, so
    // clicking a lookup leaves the focus in the edit where the user was typing.
    for (QWidget *boton : std::initializer_list<QWidget *>{VPFldCodConc, VPFldCodCoca, VPField1,
                                                           VPField2, VPField3, VNotas1})
        boton->setFocusPolicy(Qt::TabFocus);

    NuevoAPartirAnoActual1 = new MenuItem(this);
    NuevoAPartirAnoActual1->setObjectName(QStringLiteral("NuevoAPartirAnoActual1"));
    NuevoAPartirAnoActual1->setCaption(QStringLiteral("&Nuevo a partir del año actual"));
    NuevoAPartirAnoActual1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    Archivo1->insert(Imprimir1, NuevoAPartirAnoActual1);
    HistorialCambios1 = new MenuItem(this);
    HistorialCambios1->setObjectName(QStringLiteral("HistorialCambios1"));
    HistorialCambios1->setCaption(QStringLiteral("&Historial de cambios"));
    HistorialCambios1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    Archivo1->insert(Imprimir1, HistorialCambios1);

    // --- Event bindings ---------------------------------------------------------------
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    // One handler serves the print and preview buttons, both menu items and the window's print
    // command. It ignores its sender, so that each of these ways ends in the same preview.
    auto reporte = [this](QObject *Sender) { BitBtnReporte(Sender); };
    spbReporte->OnClick = reporte;
    spbPreview->OnClick = reporte;
    Imprimir3->OnClick = reporte;
    Imprimir1->OnClick = reporte;
    setCommand(CommandRole::Print, [this] { BitBtnReporte(spbReporte); });
    PrepararPgina1->OnClick = [this](QObject *Sender) { PrepararPgina1Click(Sender); };
    SpdBttnReportes->OnClick = [this](QObject *Sender) { SpdBttnReportesClick(Sender); };
    DBEdtCODCONC->OnChange = [this](QObject *Sender) { DBEdtCODCONCChange(Sender); };
    auto carga = [this](QObject *Sender) { DBEdtCODCOCAChange(Sender); };
    DBEdtCODCOCA->OnChange = carga;
    DBEdit3->OnChange = carga;
    DBEdit5->OnChange = carga;
    DBEdit7->OnChange = carga;
    // This handler also switches the associated companies on and off. The grid and the navigator
    // start disabled, so they stay closed until the radio group reports a change.
    DBRgrTIPLIQU->OnChange = [this](QObject *Sender) { DBRgrTIPLIQUChange(Sender); };
    VPFldCodConc->OnClick = [this](QObject *Sender) { VPFldCodConcClick(Sender); };
    VPFldCodCoca->OnClick = [this](QObject *Sender) { VPFldCodCocaClick(Sender); };
    VPField1->OnClick = [this](QObject *Sender) { VPField1Click(Sender); };
    VPField2->OnClick = [this](QObject *Sender) { VPField2Click(Sender); };
    VPField3->OnClick = [this](QObject *Sender) { VPField3Click(Sender); };
    NuevoAPartirAnoActual1->OnClick = [this](QObject *Sender) {
        NuevoAPartirAnoActual1Click(Sender);
    };
    HistorialCambios1->OnClick = [this](QObject *Sender) { HistorialCambios1Click(Sender); };
    // F3 and Ctrl+L open the lookup of the code that has the focus, without leaving the keyboard.
    // The call runs inside guarded because Qt does not support an exception leaving a slot.
    for (const QKeySequence &tecla :
         {QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
        auto *corto = new QShortcut(tecla, this);
        connect(corto, &QShortcut::activated, this,
                [this] { guarded([this] { BuscarCodigoEnfocado(this); }); });
    }
    // The copied companies wait for the post and are not written at the insert, because an
    // associated company needs a parameter row to belong to. The handler runs after ordinary posts
    // too; CopiarAsociadas then finds its list empty and returns.
    if (DtmNmParpu)
        DtmNmParpu->QryNmParpu->AfterPost = [this](platform::db::DataSet *) { CopiarAsociadas(); };
}

TFrmNmParpu::~TFrmNmParpu() = default;

QString TFrmNmParpu::CodiUsua() const
{
    return Ugnnorma::gStCodiUsua;
}

// The dataset and the program name are set before the base handler runs, so that the base works
// with this module's values. The statement for the reports is handed over last.
void TFrmNmParpu::FormCreate(QObject *Sender)
{
    dtsFrm->setDataSet(DtmNmParpu->QryNmParpu);
    DBQbe1->SetDataset(DtmNmParpu->QryNmParpu);
    Ugnnorma::gStNombProg = cNombProg;
    TfrmFormaMaestro::FormCreate(Sender);
    LlenarAnos(QDateTime::currentDateTime());
    VNotas1->Usuario = FrmNmParpu->CodiUsua();
    StSqlReportes = QString::fromUtf16(DNmParpu::cSqlReportes);
}

// Offers fifteen years, newest first: eight back, the current one and six ahead. In 2024 the list
// runs from 2030 down to 2016. The date is a parameter, so the method itself does not depend on
// the clock.
void TFrmNmParpu::LlenarAnos(const QDateTime &AHoy)
{
    const qint16 ano = qint16(Ugnlibre::DtmGnLibre->Year(AHoy));
    QStringList anos;
    for (int i = ano + 6; i >= ano - 8; --i)
        anos.append(QString::number(i));
    DBCmbANOPROC->setItems(anos);
}

// Adds to the base's lists the requests that cmbEmpresaChange makes with a company, without
// opening a dataset here. They are built for AEmpresa and not for the application's Tag, since
// that company need not be the current one. Parameter values and types mirror those set there, a
// qint16 for the header company and a qint32 for the concepts; a change on one side belongs on the
// other too.
void TFrmNmParpu::LecturasEmpresa(int AEmpresa,
                                  QList<platform::remote::protocol::FetchRequest> &ALecturas,
                                  QList<platform::remote::protocol::CallRequest> &ALlamadas)
{
    TfrmFormaMaestro::LecturasEmpresa(AEmpresa, ALecturas, ALlamadas);
    ALecturas.append(DtmNmParpu->QryGnEmpre2->ReadRequest([AEmpresa](platform::db::Params &p) {
        p.paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(AEmpresa));
    }));
    QVariant codigos = QVariantList{cCodigosProgramas};
    QVariant resultado;
    ALlamadas.append(Usdcomconnection::TAppServer::request(
        QStringLiteral("BuscarPathProgramaArreglo"),
        ArgumentosRutas(codigos, resultado, QString::number(AEmpresa))));
    // As Ugnlibre::DtmGnLibre->ReConsultar sets it.
    ALecturas.append(DtmNmParpu->QryNmConse->ReadRequest(
        [AEmpresa](platform::db::Params &p) { p.at(0)->setValue(qint32(AEmpresa)); }));
}

// Brings the window to the company just chosen. The base handler goes first, and the company is
// read from the application's Tag only after it, so the queries below use the value the base
// leaves there. An exception on the way stops the rest: if the program paths do not arrive, the
// concepts are not re-queried and the label keys are not set.
void TFrmNmParpu::cmbEmpresaChange(QObject *Sender)
{
    TfrmFormaMaestro::cmbEmpresaChange(Sender);
    const int empresa = application().Tag;

    auto reconsultarEmpresa = [empresa](Usclientdataset::SClientDataSet *ADataSet) {
        // A parameter takes effect when the dataset opens, so an open dataset is closed first;
        // setting the value alone would leave the rows of the previous company.
        ADataSet->close();
        ADataSet->paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(empresa));
        ADataSet->open();
    };
    reconsultarEmpresa(DtmNmParpu->QryGnEmpre2);

    {
        QVariant codigos = QVariantList{cCodigosProgramas};
        QVariant resultado;
        DCOMCnction->AppServer().call(QStringLiteral("BuscarPathProgramaArreglo"),
                                      ArgumentosRutas(codigos, resultado, Ugnnorma::gStCodiEmpr));
        // The answer is expected as a list whose first element is one text with the paths
        // separated by commas. The type, the emptiness and the first element are tested in that
        // order, so first() is not reached on an empty list; an answer of another shape raises an
        // error that names the company.
        const QVariantList arreglo = resultado.toList();
        if (resultado.typeId() != QMetaType::QVariantList || arreglo.isEmpty() ||
            !arreglo.first().canConvert<QString>()) {
            throw Exception(QStringLiteral("El servidor de aplicaciones no devolvió las rutas de "
                                           "los programas de la empresa %1.")
                                .arg(empresa));
        }
        // Paths and labels are matched by position: the first path goes with LblCodConc and the
        // fifth with Label12. That holds only while cCodigosProgramas and EtiquetasEnlazadas keep
        // the same order.
        VInfoAyuda1->AsignarEventosMouseDown(EtiquetasEnlazadas(),
                                             ArregloRutas(arreglo.first().toString()));
    }

    // Renews the concept list held in memory. EcoConcepto and the calculated names of the two
    // concepts search it, so with the previous company's rows a code would show the wrong name.
    Ugnlibre::DtmGnLibre->ReConsultar(DtmNmParpu->QryNmConse, {qint32(empresa)});
    // Each call joins the key column of the linked table to the field of the parameter row that
    // holds its value. Two labels use cod_conc, because COD_CONC and COD_COCA both refer to the
    // concepts table.
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_conc"), QStringLiteral("COD_CONC"),
                                        LblCodConc);
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_conc"), QStringLiteral("COD_COCA"),
                                        LblCodCoca);
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prov"), QStringLiteral("COD_PREX"),
                                        Label10);
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_tnom"), QStringLiteral("COD_TNNO"),
                                        Label11);
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prot"), QStringLiteral("COD_PRIN"),
                                        Label12);
    reconsultarEmpresa(DtmNmParpu->QryGnEmpre);
}

// Fills the company and date markers in the statement of QryNmParpu with values, lets the base run
// the reports command, then reopens the dataset and returns to the year that was showing.
void TFrmNmParpu::SpdBttnReportesClick(QObject *Sender)
{
    Usclientdataset::SClientDataSet *datos = DtmNmParpu->QryNmParpu;
    // The reopen below would drop a pending row: it is settled first, as
    // before a move (a refused post stops the command with the row kept),
    // and the window comes back to the row it showed.
    datos->checkBrowseMode();
    // Taken before the statement changes. It stays null when the dataset is closed or empty, and
    // the search at the end is then skipped.
    const QVariant ano = datos->isActive() && !datos->isEmpty()
                             ? DtmNmParpu->QryNmParpuANO_PROC->value()
                             : QVariant();
    const QString cEmpresa = QStringLiteral(":P_COD_EMPR");
    const QString cInicio = QStringLiteral(":P_FEC_INIC");
    const QString cFin = QStringLiteral(":P_FEC_FINA");
    auto contiene = [datos](const QString &AMarca) {
        return datos->commandText().toUpper().contains(AMarca);
    };
    auto reemplazar = [datos](const QString &AMarca, const QString &AValor) {
        QString texto = datos->commandText();
        texto.replace(AMarca, AValor, Qt::CaseSensitive);
        datos->setCommandText(texto);
    };

    if (contiene(cInicio))
        reemplazar(cEmpresa, QString::number(application().Tag));
    // Both dates are read from the parameters before either marker is replaced, as a replacement
    // sets the command text anew and removes the marker that the parameter stands for.
    QString inicio;
    QString fin;
    if (contiene(cInicio) && contiene(cFin)) {
        inicio = datos->paramByName(QStringLiteral("P_FEC_INIC"))->text();
        fin = datos->paramByName(QStringLiteral("P_FEC_FINA"))->text();
    }
    // The texts become SQL literals: a quote inside one is doubled, so the
    // text can never end the literal and change the statement.
    auto literal = [](QString ATexto) {
        // For example, the text 1'2 becomes '1''2', which the server reads back as 1'2. An empty
        // text becomes a pair of quotes, so the statement keeps its form.
        ATexto.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + ATexto + QLatin1Char('\'');
    };
    if (contiene(cInicio))
        reemplazar(cInicio, literal(inicio));
    if (contiene(cFin))
        reemplazar(cFin, literal(fin));
    TfrmFormaMaestro::SpdBttnReportesClick(Sender);
    datos->open();
    // The year is enough to find the row again, because within one company it identifies the
    // parameter row.
    if (!ano.isNull())
        datos->locate(QStringLiteral("ANO_PROC"), ano);
}

void TFrmNmParpu::BitBtnReporte(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The orientation is read from the shared printer at each print, so a page set-up made just
    // before is taken into account.
    const QPageLayout::Orientation orientacion = platform::ui::Printer().pageLayout().orientation();
    RNmParpu::RptNmParpu->QCKReporte->model().page.orientation = orientacion;
    // The banded report is not the one shown: the page the user confirmed
    // in the page set-up must reach the report that is previewed and printed.
    DtmNmParpu->frxRNmParpu->model().page.orientation = orientacion;
    DtmNmParpu->frxRNmParpu->showReport(true);
}

void TFrmNmParpu::PrepararPgina1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Nothing is copied from the dialog here: BitBtnReporte reads the orientation from the printer
    // when a report is next shown.
    RNmParpu::RptNmParpu->PrinterSetupDialog1->Execute(this);
}

void TFrmNmParpu::DBEdtCODCONCChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    EcoConcepto(DBEdtCODCONC, DBEdtDtfNmbCodConc);
}

void TFrmNmParpu::DBEdtCODCOCAChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    EcoConcepto(DBEdtCODCOCA, DBEdtDtfNmbCodCoca);
}

void TFrmNmParpu::EcoConcepto(DBEdit *ACodigo, DBEdit *AEco)
{
    // The text of the edit changes when the browse moves to another row as well. The echo then
    // shows the row's own calculated name, so it is written by hand only while the row is being
    // edited.
    if (!DtmNmParpu->QryNmParpu->isEditing())
        return;
    const QString texto = ACodigo->text();
    if (texto.isEmpty()) {
        AEco->setText(QString());
        return;
    }
    // The echo is a convenience while typing: a code that is no number, or a
    // concept list that cannot be searched, only clears it.
    try {
        // The search runs on the concepts in memory, so it costs no server query per key. Typing
        // 12 looks up concept 1 first and then concept 12. A text that is no number leaves through
        // the exception, which the handler below turns into an empty echo.
        const int codigo = toInt32(texto);
        if (DtmNmParpu->QryNmConse->locate(QStringLiteral("cod_conc"), codigo))
            AEco->setText(DtmNmParpu->QryNmConsenom_conc->value().toString());
    } catch (const std::exception &) {
        AEco->setText(QString());
    }
}

// The order is part of the contract: it matches the program codes in cCodigosProgramas, and the
// paths that come back are assigned to the labels by position.
QList<Label *> TFrmNmParpu::EtiquetasEnlazadas() const
{
    return {LblCodConc, LblCodCoca, Label10, Label11, Label12};
}

void TFrmNmParpu::PrepararConsulta(Uvpfield::TVPField *ABoton, const QString &ALinea1,
                                   const QString &ALinea3)
{
    // Cleared first, since the button keeps its lines between clicks and a second click would
    // otherwise append a second select. The company condition is added to each lookup, so ALinea3
    // has to start with "and". For company 5, VPField3 gets its select, then "where cod_empr = 5",
    // then "and tip_prot = 'P'".
    ABoton->Consulta.clear();
    ABoton->Consulta.append(ALinea1);
    ABoton->Consulta.append(QStringLiteral("where cod_empr = ") +
                            QString::number(application().Tag));
    if (!ALinea3.isEmpty())
        ABoton->Consulta.append(ALinea3);
}

void TFrmNmParpu::VPFldCodConcClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    PrepararConsulta(VPFldCodConc, QStringLiteral("select cod_conc, nom_conc from nm_conce"));
    // Picked or cancelled: the dialog has written the row when a value was picked.
    DLLUFORM::CapturarCampo(VPFldCodConc);
}

void TFrmNmParpu::VPFldCodCocaClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The same list of concepts as for COD_CONC; only the button's Destino differs, so the picked
    // code goes into COD_COCA.
    PrepararConsulta(VPFldCodCoca, QStringLiteral("select cod_conc, nom_conc from nm_conce"));
    DLLUFORM::CapturarCampo(VPFldCodCoca);
}

void TFrmNmParpu::VPField1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    PrepararConsulta(VPField1, QStringLiteral("select cod_prov, nom_prov, ind_prov from nm_bepro"));
    DLLUFORM::CapturarCampo(VPField1);
}

void TFrmNmParpu::VPField2Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    PrepararConsulta(VPField2, QStringLiteral("select cod_tnom, nom_tnom from nm_tnomi "));
    DLLUFORM::CapturarCampo(VPField2);
}

void TFrmNmParpu::VPField3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The third line narrows the list to the prototypes of type P, on top of the company
    // condition.
    PrepararConsulta(VPField3, QStringLiteral("select cod_prot, nom_prot from nm_tprot "),
                     QStringLiteral("and tip_prot = 'P' "));
    DLLUFORM::CapturarCampo(VPField3);
}

void TFrmNmParpu::BuscarCodigoEnfocado(QObject *Sender)
{
    // Compares the focused widget with the five code edits. With the focus anywhere else, or
    // nowhere, the shortcut does nothing.
    QWidget *foco = QApplication::focusWidget();
    if (foco == DBEdtCODCONC)
        VPFldCodConcClick(Sender);
    else if (foco == DBEdtCODCOCA)
        VPFldCodCocaClick(Sender);
    else if (foco == DBEdit3)
        VPField1Click(Sender);
    else if (foco == DBEdit5)
        VPField2Click(Sender);
    else if (foco == DBEdit7)
        VPField3Click(Sender);
}

void TFrmNmParpu::HistorialCambios1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    UNmParpuHistorial::MostrarHistorial(this);
}

// Starts a new parameter row from the current one under the next year. What it needs from the
// current row and its detail is read before the insert, because the insert makes the new row
// current. The associated companies are only remembered here and are written after the post.
void TFrmNmParpu::NuevoAPartirAnoActual1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    Usclientdataset::SClientDataSet *datos = DtmNmParpu->QryNmParpu;
    // There must be a row to copy from; on a closed or empty dataset the field values below would
    // come from no row.
    if (!datos->isActive() || datos->isEmpty())
        throw Exception(QStringLiteral("No hay un año de esta empresa del que partir: "
                                       "registre primero un año."));
    // The detail is tested too, because an associated company still being typed belongs to the
    // year copied from and has to be settled there first.
    if (datos->isEditing() || DtmNmParpu->QryNmDpapu->isEditing())
        throw Exception(QStringLiteral("Guarde o cancele los cambios del registro antes de crear "
                                       "el año siguiente."));
    // Everything but the key and the audit stamp, which a new row gets fresh.
    const QStringList propios{QStringLiteral("COD_EMPR"), QStringLiteral("ANO_PROC"),
                              QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"),
                              QStringLiteral("ACT_ESTA")};
    QList<QPair<platform::db::Field *, QVariant>> valores;
    // Only stored fields are taken. The names of the codes are calculated for each row, so the new
    // row works them out again from the copied codes.
    for (platform::db::Field *campo : datos->fields()) {
        if (campo->fieldKind() == platform::db::FieldKind::Data &&
            !propios.contains(campo->fieldName(), Qt::CaseInsensitive))
            valores.append({campo, campo->value()});
    }
    // Asked before the insert, since SiguienteAno also looks at the year of the current row.
    const int ano = SiguienteAno();
    QList<QVariant> asociadas;
    // Companies are collected only when the row settles by group, the one case in which the detail
    // applies; otherwise the list stays empty and CopiarAsociadas has nothing to do.
    if (DtmNmParpu->QryNmParpuTIP_LIQU->asString() == QLatin1String("G") &&
        DtmNmParpu->QryNmDpapu->isActive()) {
        platform::db::DataSet *detalle = DtmNmParpu->QryNmDpapu;
        // Walking the detail moves its current row, so the position is kept here and restored on
        // both ways out, after the full walk and before an error is passed on.
        const int fila = detalle->recNo();
        // The grid does not follow the walk, and follows the detail again
        // however it ends.
        platform::db::ControlsDisabled quieto(detalle);
        try {
            for (detalle->first(); !detalle->eof(); detalle->next())
                asociadas.append(DtmNmParpu->QryNmDpapuEMP_ASOC->value());
        } catch (...) {
            try {
                detalle->setRecNo(fila);
            } catch (...) {
                // The walk's own error is the one to show.
            }
            throw;
        }
        detalle->setRecNo(fila);
        quieto.release();
    }
    // The insert runs the new-record rule first, which gives the row its defaults and audit stamp.
    // The copied values then replace the defaults, while the company and the stamp, being left out
    // of the copy, remain as the rule set them.
    datos->insert();
    DtmNmParpu->QryNmParpuANO_PROC->setValue(ano);
    for (const auto &[campo, valor] : valores)
        campo->setValue(valor);
    // Stored only after the insert and the assignments have succeeded, so a failure above leaves
    // no copy waiting for some later post. The year goes with the list, because it is how
    // CopiarAsociadas recognises the row the companies belong to.
    FAsociadasCopia = asociadas;
    FAnoCopia = ano;
    MostrarDetalle();
    DBCmbANOPROC->setFocus();
}

int TFrmNmParpu::SiguienteAno()
{
    // The company's newest year on the server: the browse may be narrowed
    // by a query by example, and another user may have added one.
    Usclientdataset::SClientDataSet consulta;
    consulta.ProviderName = QStringLiteral("DtsPTemporal");
    // Not an answer of the connection's from before another user's new year.
    consulta.FreshReads = true;
    consulta.setRemoteServer(DCOMCnction);
    consulta.setCommandText(QStringLiteral("SELECT MAX(ANO_PROC) AS ANO_PROC FROM NM_PARPU "
                                           "WHERE COD_EMPR = :P_COD_EMPR"));
    consulta.params()
        .add(QStringLiteral("P_COD_EMPR"), platform::db::FieldType::SmallInt)
        ->setValue(qint16(application().Tag));
    consulta.open();
    // MAX over no rows still returns one row, holding null, so null means that the server has no
    // year for the company, and the current row's year is used alone. With 2022 on screen and 2024
    // on the server the result is 2025; with null it is 2023.
    const QVariant ultimo = consulta.fieldCount() > 0 ? consulta.field(0)->value() : QVariant();
    const int actual = DtmNmParpu->QryNmParpuANO_PROC->asInteger();
    return qMax(actual, ultimo.isNull() ? actual : ultimo.toInt()) + 1;
}

// Second half of the copy, run after each post of a parameter row. It writes the remembered
// companies under the new row, provided that row carries the year the copy was made for.
void TFrmNmParpu::CopiarAsociadas()
{
    if (FAsociadasCopia.isEmpty())
        return;
    // The list is emptied before anything is written, so it serves one post only. If a company is
    // refused halfway, those already posted stay, and a later post of the parameter row does not
    // insert them again.
    const QList<QVariant> asociadas = std::exchange(FAsociadasCopia, {});
    if (DtmNmParpu->QryNmParpuANO_PROC->value() != FAnoCopia)
        return; // the copy was dropped; this is another row
    // The detail still shows the companies of the year copied from.
    DtmNmParpu->QryNmParpuAfterScroll(DtmNmParpu->QryNmParpu);
    platform::db::DataSet *detalle = DtmNmParpu->QryNmDpapu;
    for (const QVariant &empresa : asociadas) {
        // Each company is inserted and posted on its own. EMP_ASOC is the only field set here; the
        // others are left to the detail's new-record rule, which the insert triggers.
        detalle->insert();
        DtmNmParpu->QryNmDpapuEMP_ASOC->setValue(empresa);
        detalle->post();
    }
}

// Opens the associated companies for editing unless the settlement is by company, and gives the
// grid the matching colour. Only index 0, "Empresa", closes them. The rows of the detail are not
// touched, so switching back and forth loses none.
void TFrmNmParpu::DBRgrTIPLIQUChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    const bool porEmpresa = DBRgrTIPLIQU->itemIndex() == 0;
    DBGNmDpapu->setEnabled(!porEmpresa);
    VNvgAsociadas->setEnabled(!porEmpresa);
    setColor(DBGNmDpapu, porEmpresa ? clInactiveBorder : clInfoBk);
}

// For calls made on behalf of the current company. The other overload takes the company, because
// LecturasEmpresa prepares requests for one that may not be current.
QString TextoCredenciales()
{
    return TextoCredenciales(Ugnnorma::gStCodiEmpr);
}

QString TextoCredenciales(const QString &ACodiEmpr)
{
    using namespace Ugnnorma;
    return gStCodiUsua + QLatin1Char(' ') + gStPassUsua + QLatin1Char(' ') + ACodiEmpr +
           gStTipoUsuario;
}

QStringList SepararTextoComas(const QString &ATexto)
{
    return platform::core::splitCommaText(ATexto);
}

// Keeps the order of the text, which the caller relies on to match the paths with the labels. Each
// path becomes a variant of its own, so a text with five paths gives a list of five.
QVariantList ArregloRutas(const QString &ATexto)
{
    QVariantList rutas;
    for (const QString &ruta : SepararTextoComas(ATexto))
        rutas.append(ruta);
    return rutas;
}

} // namespace UNmParpu
