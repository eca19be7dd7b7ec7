/*
 * Creates the parts of a maintenance window in one constructor and ties the grid, the navigator
 * and a data link to the single data source dtsFrm. Whatever dataset a derived window puts behind
 * dtsFrm, those three follow it together, and the link turns its events into a refresh of the
 * status display. A change of size ends in AjustarCliente, which places the menu and the client
 * panel and leaves the rest to Alinear. The order inside the constructor matters: the first layout
 * and the keyboard helper at its end use the component pointers without testing them.
 */
#include "host/general/UFormaMaestro.h"

#include "host/general/UTecladoMaestro.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvdatasetlog.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/Ugnservidor.h"
#include "platform/db/datalink.h"
#include "platform/db/datasource.h"
#include "platform/ui/app/color.h"
#include "platform/ui/app/requestwaiter.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/glyph.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/createnamed.h"
#include "platform/ui/forms/geometry.h"
#include "platform/ui/forms/mainmenu.h"
#include "platform/ui/forms/menuitem.h"

#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

// The frame's design data: its components, their sizes, captions and
// pictures, the event bindings, and the layout that follows the window's
// size. The rules (company change, browse, status) are in UFormaMaestro.cpp.

using namespace platform::ui;

namespace UFormaMaestro {

// Follows dtsFrm for the audit and status panels.
class TEnlaceFrm final : public platform::db::DataLink
{
public:
    // Runs from the form's initializer list, before the component pointers are set, so it may only
    // keep the reference and must not touch the form's parts.
    explicit TEnlaceFrm(TfrmFormaMaestro &AForma) : FForma(AForma) {}

protected:
    // The three notifications end in the same refresh, which takes no argument: it has to read the
    // present state from the form, whatever the event was.
    void activeChanged() override { FForma.MostrarEstado(); }
    void stateChanged() override { FForma.MostrarEstado(); }
    void dataChanged(platform::db::Field *) override { FForma.MostrarEstado(); }

private:
    TfrmFormaMaestro &FForma;
};

namespace {

// The frame's navigator asks in the suite's words before a row goes.
class TNavegadorFrm final : public Uvnavegador::TVNavegador
{
public:
    using TVNavegador::TVNavegador;

protected:
    // Returns true only for a click on "Sí"; "No", Esc and closing the box all keep the row.
    bool confirmDeletion() override
    {
        QMessageBox box(QMessageBox::Question, window()->windowTitle(),
                        QStringLiteral("¿Desea borrar el registro?"), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("MsgBorrar"));
        QPushButton *si = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
        // Enter answers "No", so a key pressed by habit does not delete a row.
        box.setDefaultButton(no);
        box.exec();
        return box.clickedButton() == si;
    }
};

// Makes a flat bar button of 24 × 24 with its glyph and hint. The glyphs
// are pictures of the module's resources (UFormaMaestro.qrc): 16 × 16,
// normal and disabled side by side.
SpeedButton *Boton(QWidget *AParent, const char *ANombre, const char *AGlifo, const QString &AHint)
{
    auto *boton = createNamed<SpeedButton>(AParent, ANombre);
    boton->setFlat(true);
    // The 2 is the number of images in the picture: a file of 32 × 16 gives a normal and a
    // disabled glyph of 16 × 16 each.
    boton->setGlyph(
        resourceImage(QStringLiteral(":/host/general/imagenes/%1.png").arg(QLatin1String(AGlifo))),
        2);
    boton->setHint(AHint);
    boton->setShowHint(true);
    return boton;
}

// Sets a position but no size; a label that needs a fixed width, such as LblEspera, must turn its
// automatic size off and set its own bounds.
Label *Etiqueta(QWidget *AParent, const char *ANombre, const QString &ACaption, int ALeft, int ATop)
{
    auto *label = createNamed<Label>(AParent, ANombre);
    label->setCaption(ACaption);
    setPosition(label, ALeft, ATop);
    return label;
}

// The trailing underscore keeps the function's name apart from the Panel class, which the using
// directive makes visible here.
Panel *Panel_(QWidget *AParent, const char *ANombre)
{
    auto *panel = createNamed<Panel>(AParent, ANombre);
    return panel;
}

// The image starts at 2, so it ends at 2 + 61 = 63 and leaves the same 2 pixels below it. Alinear
// uses this height again, so the bar never stretches with the window.
constexpr int cAltoBarra = 65; // GridPanel1: the product image is 61 high

} // namespace

// The link is made first but is attached to dtsFrm only further down, once the labels it refreshes
// exist.
TfrmFormaMaestro::TfrmFormaMaestro() : FEnlace(std::make_unique<TEnlaceFrm>(*this))
{
    setObjectName(QStringLiteral("frmFormaMaestro"));

    // --- Menu -------------------------------------------------------------
    MMnFrm = new MainMenu(this);
    MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
    Archivo1 = new MenuItem(this);
    Archivo1->setObjectName(QStringLiteral("Archivo1"));
    Archivo1->setCaption(QStringLiteral("&Archivo"));
    Imprimir1 = new MenuItem(this);
    Imprimir1->setObjectName(QStringLiteral("Imprimir1"));
    Imprimir1->setCaption(QStringLiteral("&Imprimir"));
    Imprimir3 = new MenuItem(this);
    Imprimir3->setObjectName(QStringLiteral("Imprimir3"));
    Imprimir3->setCaption(QStringLiteral("&Vista preliminar"));
    PrepararPgina1 = new MenuItem(this);
    PrepararPgina1->setObjectName(QStringLiteral("PrepararPgina1"));
    PrepararPgina1->setCaption(QStringLiteral("&Preparar página..."));
    // TTecladoMaestro adds a separator and "Salir" to this menu afterwards, so they come after
    // these three items.
    Archivo1->add(Imprimir1);
    Archivo1->add(Imprimir3);
    Archivo1->add(PrepararPgina1);
    MMnFrm->add(Archivo1);

    // Holds everything below the menu, so the positions inside it start at 0 whatever height the
    // menu takes.
    PnlCliente = Panel_(this, "PnlCliente");
    PnlCliente->setBevelOuter(Bevel::None);

    // --- Product image and button bar ---------------------------------------
    GridPanel1 = Panel_(PnlCliente, "GridPanel1");
    GridPanel1->setBevelOuter(Bevel::None);
    setBounds(GridPanel1, 0, 0, 725, cAltoBarra);
    PnlMenu = Panel_(GridPanel1, "PnlMenu");
    setBounds(PnlMenu, 0, 0, 538, cAltoBarra);
    PnlVandra = Panel_(GridPanel1, "PnlVandra");
    // The design width is made up of 538 for PnlMenu, 1 for the gap and 186 for this panel, 725 in
    // all. Alinear keeps both widths and moves only this panel.
    setBounds(PnlVandra, 539, 0, 186, cAltoBarra);
    ImgVandra = new Image(PnlVandra);
    ImgVandra->setObjectName(QStringLiteral("ImgVandra"));
    setBounds(ImgVandra, 0, 2, 186, 61);
    ImgVandra->setPicture(
        QPixmap::fromImage(resourceImage(QStringLiteral(":/host/general/imagenes/vandra.png"))));
    ImgVandra->setCenter(true);

    // Kept in a pointer to the base class; the deletion question still comes from TNavegadorFrm
    // because confirmDeletion is virtual.
    VNvgdrFrm = new TNavegadorFrm(PnlMenu);
    VNvgdrFrm->setObjectName(QStringLiteral("VNvgdrFrm"));
    setBounds(VNvgdrFrm, 4, 4, 240, 25);
    VNvgdrFrm->setFlat(true);
    VNvgdrFrm->setHints({QStringLiteral("Primero"), QStringLiteral("Anterior"),
                         QStringLiteral("Siguiente"), QStringLiteral("Último"),
                         QStringLiteral("Insertar"), QStringLiteral("Borrar"),
                         QStringLiteral("Modificar"), QStringLiteral("Grabar"),
                         QStringLiteral("Cancelar"), QStringLiteral("Refrescar")});
    VNvgdrFrm->setShowHint(true);
    DBQbe1 = new Uvsdbqbe::TVSDBQbe(PnlMenu);
    DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
    DBQbe1->setFlat(true);
    DBQbe1->setHint(QStringLiteral("Consulta por ejemplo"));
    DBQbe1->setShowHint(true);
    setBounds(DBQbe1, 250, 4, 25, 25);
    NotasVandra = new Uvnotas::TVNotas(PnlMenu);
    NotasVandra->setObjectName(QStringLiteral("NotasVandra"));
    NotasVandra->setFlat(true);
    NotasVandra->setHint(QStringLiteral("Notas"));
    NotasVandra->setShowHint(true);
    setBounds(NotasVandra, 276, 4, 25, 25);
    spbReporte = Boton(PnlMenu, "spbReporte", "impresora", QStringLiteral("Imprimir"));
    // The notes button ends at 276 + 25 = 301, so starting at 308 leaves a gap of 7 that sets the
    // report buttons apart. Within the group the step is 26: a button of 25 and 1 pixel between.
    setBounds(spbReporte, 308, 4, 25, 25);
    spbPreview = Boton(PnlMenu, "spbPreview", "vista", QStringLiteral("Vista preliminar"));
    setBounds(spbPreview, 334, 4, 25, 25);
    SpdBttnReportes = Boton(PnlMenu, "SpdBttnReportes", "reportes", QStringLiteral("Reportes"));
    setBounds(SpdBttnReportes, 360, 4, 25, 25);
    // A program's further reports would be listed here; a program without
    // any keeps the button disabled and says where its reports are.
    SpdBttnReportes->setEnabled(false);
    SpdBttnReportes->setHint(QStringLiteral("Este programa no tiene más reportes: use Imprimir o "
                                            "Vista preliminar."));
    LblEmpresa = Etiqueta(PnlMenu, "LblEmpresa", QStringLiteral("Empresa"), 6, 40);
    cmbEmpresa = new Uvscmbcodigo::TVsCmbCodigo(PnlMenu);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setDropDownList(true);
    setBounds(cmbEmpresa, 56, 36, 283, 22);

    // --- Browse grid, detail area, audit and status -------------------------
    PnlFrmPrncpal = Panel_(PnlCliente, "PnlFrmPrncpal");
    PnlFrmPrncpal->setBevelOuter(Bevel::None);
    setBounds(PnlFrmPrncpal, 0, cAltoBarra, 725, 498);
    Panel2 = Panel_(PnlFrmPrncpal, "Panel2");
    setBounds(Panel2, 1, 1, 723, 496);
    PnlGrdFrm = Panel_(Panel2, "PnlGrdFrm");
    PnlGrdFrm->setBevelOuter(Bevel::Lowered);
    // From here down the design positions agree with what Alinear computes at the design size: the
    // grid panel ends at 2 + 432 = 434, the audit panel at 434 + 38 = 472 and the status panel at
    // 472 + 22 = 494, 2 short of Panel2's height of 496. Change one height here and the others
    // have to follow.
    setBounds(PnlGrdFrm, 2, 2, 719, 432);
    DBGFrm = new Uvandradbgrid::TVandraDBgrid(PnlGrdFrm);
    DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
    setBounds(DBGFrm, 6, 6, 707, 420);
    // Rows are not edited in the grid; the navigator's insert and edit buttons bring up the detail
    // area for that.
    DBGFrm->setReadOnly(true);
    DBGFrm->setColorFilaA(clWindow);
    DBGFrm->setColorFilaB(Color::fromRgb(0xEE, 0xF3, 0xFA));
    DBGFrm->setColorFoco(clHighlight);
    ScBFrm = new ScrollBox(PnlGrdFrm);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::NoFrame); // the grid panel's bevel frames it
    // Takes the same rectangle as DBGFrm, here and in Alinear, so the two must not be shown at the
    // same time.
    setBounds(ScBFrm, 6, 6, 707, 420);

    pnlAuditor = Panel_(Panel2, "pnlAuditor");
    setBounds(pnlAuditor, 2, 434, 719, 38);
    LblActUsua = Etiqueta(pnlAuditor, "LblActUsua", QStringLiteral("Usuario:"), 10, 12);
    LblValActUsua = Etiqueta(pnlAuditor, "LblValActUsua", QString(), 62, 12);
    LblActHora = Etiqueta(pnlAuditor, "LblActHora", QStringLiteral("Fecha:"), 200, 12);
    LblValActHora = Etiqueta(pnlAuditor, "LblValActHora", QString(), 244, 12);
    LblActEsta = Etiqueta(pnlAuditor, "LblActEsta", QStringLiteral("Estado:"), 460, 12);
    LblValActEsta = Etiqueta(pnlAuditor, "LblValActEsta", QString(), 508, 12);
    // The bold font starts from each label's own font, so its face and size are kept.
    for (Label *valor : {LblValActUsua, LblValActHora, LblValActEsta}) {
        QFont negrita = valor->font();
        negrita.setBold(true);
        valor->setFont(negrita);
    }

    PnlStatus = Panel_(Panel2, "PnlStatus");
    PnlStatus->setBevelOuter(Bevel::Lowered);
    setBounds(PnlStatus, 2, 472, 719, 22);
    LblEstado = Etiqueta(PnlStatus, "LblEstado", QString(), 8, 4); // MostrarEstado fills it
    LblRegistro = Etiqueta(PnlStatus, "LblRegistro", QString(), 160, 4);
    // A long wait for the server says here what it waits for, over the state
    // and the record number.
    LblEspera = Etiqueta(PnlStatus, "LblEspera", QString(), 8, 4);
    // With the automatic size off, the caption cannot change the width set below. The label ends
    // at 8 + 548 = 556, just before the "Lista" button at 560 in the design size.
    LblEspera->setAutoSize(false);
    setBounds(LblEspera, 8, 4, 548, 14);
    LblEspera->hide();
    // The labels may go one by one as the window is destroyed, while its
    // connection signs off.
    platform::ui::RequestWaiter::addStatusDisplay(
        LblEspera, [espera = QPointer<Label>(LblEspera), estado = QPointer<Label>(LblEstado),
                    registro = QPointer<Label>(LblRegistro)](const QString &texto) {
            // A QPointer becomes null when its label is destroyed, so a text that arrives after
            // that is dropped instead of reaching a dead label.
            if (!espera || !estado || !registro)
                return;
            espera->setCaption(texto);
            // A text that is not empty shows the wait and hides the other two labels; an empty
            // text ends the wait and brings them back. The three lines must test the same
            // condition, since the labels overlap.
            espera->setVisible(!texto.isEmpty());
            estado->setVisible(texto.isEmpty());
            registro->setVisible(texto.isEmpty());
        });
    SpdBttnLista = Boton(PnlStatus, "SpdBttnLista", "lista", QStringLiteral("Lista"));
    SpdBttnLista->setCaption(QStringLiteral("Lista"));
    SpdBttnLista->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnLista->setCheckable(true);
    setBounds(SpdBttnLista, 560, 1, 76, 20);
    SpdBttnDetalle = Boton(PnlStatus, "SpdBttnDetalle", "detalle", QStringLiteral("Detalle"));
    SpdBttnDetalle->setCaption(QStringLiteral("Detalle"));
    SpdBttnDetalle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnDetalle->setCheckable(true);
    setBounds(SpdBttnDetalle, 638, 1, 76, 20);

    // --- Data access ----------------------------------------------------------
    dtsFrm = new platform::db::DataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DBGFrm->setDataSource(dtsFrm);
    VNvgdrFrm->setDataSource(dtsFrm);
    // Comes after the labels are created, because each notification from now on may run
    // MostrarEstado.
    FEnlace->setDataSource(dtsFrm);

    DCOMCnction = new Usdcomconnection::SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    // These only name the server. The session is opened later, in FormCreate, so a derived
    // window's constructor still runs without one.
    DCOMCnction->ServerGUID = QString::fromUtf16(Ugnservidor::cServerGUID);
    DCOMCnction->ServerName = QString::fromUtf16(Ugnservidor::cServerName);

    CdsGnEmpre = new Usclientdataset::SClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->setRemoteServer(DCOMCnction);
    // Declared here with its type, so that a change of company has only to give it a value before
    // the dataset is opened.
    CdsGnEmpre->params().add(QStringLiteral("PSM_COD_EMPR"), platform::db::FieldType::SmallInt);
    CdsGnUempr = new Usclientdataset::SClientDataSet(this);
    CdsGnUempr->setObjectName(QStringLiteral("CdsGnUempr"));
    CdsGnUempr->ProviderName = QStringLiteral("DtsGnUempr");
    CdsGnUempr->setRemoteServer(DCOMCnction);
    VDtstLgFrm = new Uvdatasetlog::TVDatasetLog(this);
    VDtstLgFrm->setObjectName(QStringLiteral("VDtstLgFrm"));

    // The height is the bar's 65 plus the main panel's 498, 563 in all, with the menu added
    // because the client panel starts below it.
    setClientSize(this, 725, 563 + MMnFrm->sizeHint().height());

    // --- Events -----------------------------------------------------------------
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    cmbEmpresa->OnChange = [this](QObject *Sender) {
        // While FBoLlenando is set, a change in the selector does not start a change of company;
        // code that fills the list must set it first and clear it afterwards.
        if (!FBoLlenando)
            CambioEmpresa(Sender);
    };
    SpdBttnReportes->OnClick = [this](QObject *Sender) { SpdBttnReportesClick(Sender); };
    SpdBttnLista->OnClick = [this](QObject *) { MostrarLista(); };
    SpdBttnDetalle->OnClick = [this](QObject *) { MostrarDetalle(); };
    DBGFrm->OnDblClick = [this](QObject *) {
        // DataSetFrm may give null, and a closed or empty browse has no row to show in detail, so
        // the double click then does nothing.
        if (DataSetFrm() && DataSetFrm()->isActive() && !DataSetFrm()->isEmpty())
            MostrarDetalle();
    };
    VNvgdrFrm->OnClick = [this](QObject *, NavigateButton AButton) {
        // A row being entered or changed is edited in the detail area.
        if (AButton == NavigateButton::Insert || AButton == NavigateButton::Edit)
            MostrarDetalle();
    };

    MostrarLista();
    MostrarEstado();
    AjustarCliente();

    // Must come last: its constructor uses the menu, the detail area and the other parts. It also
    // sets the focus policy of the speed buttons that exist by now, so those a derived window adds
    // later keep their own.
    TecladoMaestro = new UTecladoMaestro::TTecladoMaestro(this);
}

// Defined here because the unique_ptr needs the complete TEnlaceFrm to delete it. The link, a
// member, goes before the base class destroys the form's children, dtsFrm among them.
TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::CambiarAltura(int AAltura)
{
    // On a visible window the resize event lays the parts out as well; doing it twice is harmless,
    // since the layout depends only on the present size.
    resize(width(), AAltura);
    AjustarCliente();
}

void TfrmFormaMaestro::CambiarTamano(int AAncho, int AAlto)
{
    resize(AAncho, AAlto);
    AjustarCliente();
}

void TfrmFormaMaestro::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    AjustarCliente();
}

// A hidden window hears of its new size only when it is shown; the parts
// follow at once all the same.
void TfrmFormaMaestro::AjustarCliente()
{
    const int menu = MMnFrm->sizeHint().height();
    MMnFrm->setGeometry(0, 0, width(), menu);
    // In a window lower than its menu the height becomes 0 instead of negative.
    PnlCliente->setGeometry(0, menu, width(), qMax(0, height() - menu));
    Alinear();
}

// The panels follow the client area as the frame's design aligns them: the
// bar on top, the main panel below; inside it the status panel at the
// bottom, the audit panel above it and the grid panel filling the rest.
void TfrmFormaMaestro::Alinear()
{
    // Works from the outside in: each setGeometry changes the panel's size at once, and the next
    // step reads that new size through rect() or width(). The steps cannot be reordered freely.
    const int ancho = PnlCliente->width();
    const int alto = PnlCliente->height();
    GridPanel1->setGeometry(0, 0, ancho, cAltoBarra);
    // Keeps the image at the right edge until it would cover the button bar. With a width of 1000
    // it goes to 1000 - 186 = 814; with 600 the result 414 is too small, so it stays at 538 + 1 =
    // 539 and is cut off at the right.
    PnlVandra->setGeometry(qMax(PnlMenu->width() + 1, ancho - PnlVandra->width()), 0,
                           PnlVandra->width(), cAltoBarra);
    PnlFrmPrncpal->setGeometry(0, cAltoBarra, ancho, qMax(0, alto - cAltoBarra));
    const QRect principal = PnlFrmPrncpal->rect().adjusted(1, 1, -1, -1);
    Panel2->setGeometry(principal);
    const QRect interior = Panel2->rect().adjusted(2, 2, -2, -2);
    // The heights of these two panels are read, not computed, so they stay as the constructor set
    // them and the grid panel takes up the difference.
    const int status = PnlStatus->height();
    const int auditor = pnlAuditor->height();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. At the design size that
    // is 493 + 1 - 22 = 472.
    PnlStatus->setGeometry(interior.left(), interior.bottom() + 1 - status, interior.width(),
                           status);
    pnlAuditor->setGeometry(interior.left(), PnlStatus->y() - auditor, interior.width(), auditor);
    PnlGrdFrm->setGeometry(interior.left(), interior.top(), interior.width(),
                           qMax(0, pnlAuditor->y() - interior.top()));
    const QRect vista = PnlGrdFrm->rect().adjusted(6, 6, -6, -6);
    DBGFrm->setGeometry(vista);
    ScBFrm->setGeometry(vista);
    // Counted from the right edge: 81 is the button's 76 plus a margin of 5, and 159 adds another
    // 76 and a gap of 2. At the design width of 719 this gives 638 and 560, as in the constructor.
    SpdBttnDetalle->move(PnlStatus->width() - 81, SpdBttnDetalle->y());
    SpdBttnLista->move(PnlStatus->width() - 159, SpdBttnLista->y());
}

} // namespace UFormaMaestro
