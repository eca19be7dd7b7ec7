#include "host/general/UFormaMaestro.h"

#include "host/general/UTecladoMaestro.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvdatasetlog.h"
#include "host/core/Uvglifos.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/Ugnnorma.h"
#include "host/general/Ugnservidor.h"
#include "platform/db/datalink.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/param.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/combobox.h"
#include "platform/core/convert.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/core/exception.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/mainmenu.h"
#include "platform/ui/menuitem.h"
#include "platform/ui/panel.h"
#include "platform/ui/scrollbox.h"
#include "platform/ui/speedbutton.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>

using platform::db::DataSetState;
using namespace platform::core;
using namespace platform::ui;

namespace UFormaMaestro {

// Follows dtsFrm for the audit and status panels.
class TEnlaceFrm final : public platform::db::DataLink
{
public:
    explicit TEnlaceFrm(TfrmFormaMaestro &AForma) : FForma(AForma) {}

protected:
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
    bool confirmDeletion() override
    {
        QMessageBox box(QMessageBox::Question, window()->windowTitle(),
                        QStringLiteral("¿Desea borrar el registro?"), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("MsgBorrar"));
        QPushButton *si = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.exec();
        return box.clickedButton() == si;
    }
};

// Pictures of the frame, drawn here: the product image and the glyphs of the
// bar (16 × 16, normal and disabled side by side; the bottom-left pixel
// gives the transparent colour).
constexpr QRgb cFondoGlifo = qRgb(255, 0, 255);

QPixmap ImagenProducto()
{
    QPixmap pixmap(186, 61);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fondo(0, 0, 186, 61);
    fondo.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    fondo.setColorAt(1, QColor(0x0E, 0x2A, 0x52));
    p.fillRect(pixmap.rect(), fondo);
    // A stylised "V" of two strokes.
    QPainterPath v;
    v.moveTo(12, 12);
    v.lineTo(26, 49);
    v.lineTo(40, 12);
    p.setPen(QPen(QColor(0xF2, 0xB1, 0x34), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(v);
    QFont titulo(QStringLiteral("Arial"));
    titulo.setPixelSize(24);
    titulo.setBold(true);
    p.setFont(titulo);
    p.setPen(Qt::white);
    p.drawText(QRect(50, 8, 132, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vandra"));
    QFont lema(QStringLiteral("Arial"));
    lema.setPixelSize(10);
    p.setFont(lema);
    p.setPen(QColor(0xD6, 0xE4, 0xF5));
    p.drawText(QRect(51, 36, 132, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Recursos Humanos"));
    return pixmap;
}

enum class Glifo { Impresora, Vista, Reportes, Lista, Detalle };

void DibujarGlifo(QPainter &p, Glifo AGlifo, const QColor &ATinta, const QColor &ARelleno)
{
    p.setPen(ATinta);
    switch (AGlifo) {
    case Glifo::Impresora:
        p.fillRect(4, 1, 8, 5, Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.fillRect(1, 6, 14, 6, ARelleno);
        p.drawRect(1, 6, 13, 5);
        p.fillRect(4, 10, 8, 5, Qt::white);
        p.drawRect(4, 10, 7, 4);
        p.drawLine(5, 12, 10, 12);
        break;
    case Glifo::Vista:
        p.fillRect(2, 1, 9, 12, Qt::white);
        p.drawRect(2, 1, 8, 11);
        p.drawLine(4, 4, 8, 4);
        p.drawLine(4, 6, 7, 6);
        p.setBrush(ARelleno);
        p.drawEllipse(7, 7, 5, 5);
        p.setBrush(Qt::NoBrush);
        p.drawLine(12, 12, 14, 14);
        p.drawLine(11, 12, 13, 14);
        break;
    case Glifo::Reportes:
        p.fillRect(5, 1, 9, 11, Qt::white);
        p.drawRect(5, 1, 8, 10);
        p.fillRect(2, 4, 9, 11, Qt::white);
        p.drawRect(2, 4, 8, 10);
        for (int y = 6; y <= 12; y += 2)
            p.drawLine(4, y, 8, y);
        break;
    case Glifo::Lista:
        for (int y = 2; y <= 12; y += 5) {
            p.fillRect(1, y, 14, 4, y == 2 ? ARelleno : QColor(Qt::white));
            p.drawRect(1, y, 13, 3);
        }
        break;
    case Glifo::Detalle:
        p.fillRect(1, 1, 14, 13, Qt::white);
        p.drawRect(1, 1, 13, 12);
        for (int y = 4; y <= 10; y += 3) {
            p.drawLine(3, y, 6, y);
            p.fillRect(8, y - 1, 5, 3, ARelleno);
        }
        break;
    }
}

QImage BitmapGlifo(Glifo AGlifo)
{
    QImage bitmap(32, 16, QImage::Format_RGB32);
    bitmap.fill(cFondoGlifo);
    QPainter p(&bitmap);
    DibujarGlifo(p, AGlifo, QColor(0x20, 0x20, 0x20), QColor(0x3C, 0x78, 0xC8));
    p.translate(16, 0);
    DibujarGlifo(p, AGlifo, QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0));
    return bitmap;
}

QString TextoEstado(DataSetState AEstado)
{
    switch (AEstado) {
    case DataSetState::Inactive:
        return QStringLiteral("Sin datos");
    case DataSetState::Browse:
    case DataSetState::Calc:
        return QStringLiteral("Consultando");
    case DataSetState::Edit:
        return QStringLiteral("Modificando");
    case DataSetState::Insert:
        return QStringLiteral("Insertando");
    }
    return {};
}

// Makes a flat bar button of 24 × 24 with its glyph and hint.
SpeedButton *Boton(QWidget *AParent, const char *ANombre, Glifo AGlifo, const QString &AHint)
{
    auto *boton = new SpeedButton(AParent);
    boton->setObjectName(QString::fromLatin1(ANombre));
    boton->setFlat(true);
    boton->setGlyph(BitmapGlifo(AGlifo), 2);
    boton->setHint(AHint);
    boton->setShowHint(true);
    return boton;
}

Label *Etiqueta(QWidget *AParent, const char *ANombre, const QString &ACaption, int ALeft, int ATop)
{
    auto *label = new Label(AParent);
    label->setObjectName(QString::fromLatin1(ANombre));
    label->setCaption(ACaption);
    setPosition(label, ALeft, ATop);
    return label;
}

Panel *Panel_(QWidget *AParent, const char *ANombre)
{
    auto *panel = new Panel(AParent);
    panel->setObjectName(QString::fromLatin1(ANombre));
    return panel;
}

constexpr int cAltoBarra = 65; // GridPanel1: the product image is 61 high

} // namespace

TfrmFormaMaestro::TfrmFormaMaestro() : FEnlace(new TEnlaceFrm(*this))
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
    Archivo1->add(Imprimir1);
    Archivo1->add(Imprimir3);
    Archivo1->add(PrepararPgina1);
    MMnFrm->add(Archivo1);

    PnlCliente = Panel_(this, "PnlCliente");
    PnlCliente->setBevelOuter(Bevel::None);

    // --- Product image and button bar ---------------------------------------
    GridPanel1 = Panel_(PnlCliente, "GridPanel1");
    GridPanel1->setBevelOuter(Bevel::None);
    setBounds(GridPanel1, 0, 0, 725, cAltoBarra);
    PnlMenu = Panel_(GridPanel1, "PnlMenu");
    setBounds(PnlMenu, 0, 0, 538, cAltoBarra);
    PnlVandra = Panel_(GridPanel1, "PnlVandra");
    setBounds(PnlVandra, 539, 0, 186, cAltoBarra);
    ImgVandra = new Image(PnlVandra);
    ImgVandra->setObjectName(QStringLiteral("ImgVandra"));
    setBounds(ImgVandra, 0, 2, 186, 61);
    ImgVandra->setPicture(ImagenProducto());
    ImgVandra->setCenter(true);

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
    spbReporte = Boton(PnlMenu, "spbReporte", Glifo::Impresora, QStringLiteral("Imprimir"));
    setBounds(spbReporte, 308, 4, 25, 25);
    spbPreview = Boton(PnlMenu, "spbPreview", Glifo::Vista, QStringLiteral("Vista preliminar"));
    setBounds(spbPreview, 334, 4, 25, 25);
    SpdBttnReportes =
        Boton(PnlMenu, "SpdBttnReportes", Glifo::Reportes, QStringLiteral("Reportes"));
    setBounds(SpdBttnReportes, 360, 4, 25, 25);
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
    setBounds(PnlGrdFrm, 2, 2, 719, 432);
    DBGFrm = new Uvandradbgrid::TVandraDBgrid(PnlGrdFrm);
    DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
    setBounds(DBGFrm, 6, 6, 707, 420);
    DBGFrm->setReadOnly(true);
    DBGFrm->setColorFilaA(clWindow);
    DBGFrm->setColorFilaB(Color::fromRgb(0xEE, 0xF3, 0xFA));
    DBGFrm->setColorFoco(clHighlight);
    ScBFrm = new ScrollBox(PnlGrdFrm);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::NoFrame); // the grid panel's bevel frames it
    setBounds(ScBFrm, 6, 6, 707, 420);

    pnlAuditor = Panel_(Panel2, "pnlAuditor");
    setBounds(pnlAuditor, 2, 434, 719, 38);
    LblActUsua = Etiqueta(pnlAuditor, "LblActUsua", QStringLiteral("Usuario:"), 10, 12);
    LblValActUsua = Etiqueta(pnlAuditor, "LblValActUsua", QString(), 62, 12);
    LblActHora = Etiqueta(pnlAuditor, "LblActHora", QStringLiteral("Fecha:"), 200, 12);
    LblValActHora = Etiqueta(pnlAuditor, "LblValActHora", QString(), 244, 12);
    LblActEsta = Etiqueta(pnlAuditor, "LblActEsta", QStringLiteral("Estado:"), 460, 12);
    LblValActEsta = Etiqueta(pnlAuditor, "LblValActEsta", QString(), 508, 12);
    for (Label *valor : {LblValActUsua, LblValActHora, LblValActEsta}) {
        QFont negrita = valor->font();
        negrita.setBold(true);
        valor->setFont(negrita);
    }

    PnlStatus = Panel_(Panel2, "PnlStatus");
    PnlStatus->setBevelOuter(Bevel::Lowered);
    setBounds(PnlStatus, 2, 472, 719, 22);
    LblEstado = Etiqueta(PnlStatus, "LblEstado", TextoEstado(DataSetState::Inactive), 8, 4);
    LblRegistro = Etiqueta(PnlStatus, "LblRegistro", QString(), 160, 4);
    SpdBttnLista = Boton(PnlStatus, "SpdBttnLista", Glifo::Lista, QStringLiteral("Lista"));
    SpdBttnLista->setCaption(QStringLiteral("Lista"));
    SpdBttnLista->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnLista->setCheckable(true);
    setBounds(SpdBttnLista, 560, 1, 76, 20);
    SpdBttnDetalle = Boton(PnlStatus, "SpdBttnDetalle", Glifo::Detalle, QStringLiteral("Detalle"));
    SpdBttnDetalle->setCaption(QStringLiteral("Detalle"));
    SpdBttnDetalle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnDetalle->setCheckable(true);
    setBounds(SpdBttnDetalle, 638, 1, 76, 20);

    // --- Data access ----------------------------------------------------------
    dtsFrm = new platform::db::DataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DBGFrm->setDataSource(dtsFrm);
    VNvgdrFrm->setDataSource(dtsFrm);
    FEnlace->setDataSource(dtsFrm);

    DCOMCnction = new Usdcomconnection::SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    DCOMCnction->ServerGUID = QString::fromUtf16(Ugnservidor::cServerGUID);
    DCOMCnction->ServerName = QString::fromUtf16(Ugnservidor::cServerName);

    CdsGnEmpre = new Usclientdataset::SClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->ProviderName = QStringLiteral("DtsGnEmpre");
    CdsGnEmpre->setRemoteServer(DCOMCnction);
    CdsGnEmpre->params().add(QStringLiteral("PSM_COD_EMPR"), platform::db::FieldType::SmallInt);
    CdsGnUempr = new Usclientdataset::SClientDataSet(this);
    CdsGnUempr->setObjectName(QStringLiteral("CdsGnUempr"));
    CdsGnUempr->ProviderName = QStringLiteral("DtsGnUempr");
    CdsGnUempr->setRemoteServer(DCOMCnction);
    VDtstLgFrm = new Uvdatasetlog::TVDatasetLog(this);
    VDtstLgFrm->setObjectName(QStringLiteral("VDtstLgFrm"));

    setClientSize(this, 725, 563 + MMnFrm->sizeHint().height());

    // --- Events -----------------------------------------------------------------
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    cmbEmpresa->OnChange = [this](QObject *Sender) {
        if (!FBoLlenando)
            CambioEmpresa(Sender);
    };
    SpdBttnReportes->OnClick = [this](QObject *Sender) { SpdBttnReportesClick(Sender); };
    SpdBttnLista->OnClick = [this](QObject *) { MostrarLista(); };
    SpdBttnDetalle->OnClick = [this](QObject *) { MostrarDetalle(); };
    DBGFrm->OnDblClick = [this](QObject *) {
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

    TecladoMaestro = new UTecladoMaestro::TTecladoMaestro(this);
}

TfrmFormaMaestro::~TfrmFormaMaestro()
{
    delete FEnlace;
}

void TfrmFormaMaestro::CambiarAltura(int AAltura)
{
    resize(width(), AAltura);
    AjustarCliente();
}

void TfrmFormaMaestro::CambiarTamano(int AAncho, int AAlto)
{
    resize(AAncho, AAlto);
    AjustarCliente();
}

void TfrmFormaMaestro::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
    DCOMCnction->open();
    const platform::remote::AccountInfo cuenta = DCOMCnction->Account();
    Ugnnorma::gStCodiUsua = cuenta.code;
    Ugnnorma::gStTipoUsuario = cuenta.type;
    // The program-path request sends the sign-on password again.
    Ugnnorma::gStPassUsua = Ugnnorma::gStParPas;

    Usclientdataset::SClientDataSet *datos = DataSetFrm();
    VDtstLgFrm->setDataSet(datos);
    NotasVandra->setDataSet(datos);
    NotasVandra->Usuario = Ugnnorma::gStCodiUsua;

    CdsGnUempr->close();
    CdsGnUempr->open();
    FBoLlenando = true;
    cmbEmpresa->Limpiar();
    platform::db::Field *codigo = CdsGnUempr->fieldByName(QStringLiteral("COD_EMPR"));
    platform::db::Field *nombre = CdsGnUempr->fieldByName(QStringLiteral("NOM_EMPR"));
    for (CdsGnUempr->first(); !CdsGnUempr->eof(); CdsGnUempr->next())
        cmbEmpresa->Agregar(trimText(nombre->value().toString()), codigo->value().toString());
    FBoLlenando = false;
    const QList<int> codigos = CodigosEmpresa();
    if (codigos.isEmpty()) {
        throw Exception(QStringLiteral("El usuario %1 no tiene empresas asignadas.")
                            .arg(Ugnnorma::gStCodiUsua));
    }
    int inicial = codigos.first();
    const QString pedida = trimText(Ugnnorma::gStParEmp);
    if (!pedida.isEmpty()) {
        try {
            inicial = toInt32(pedida);
        } catch (const EConvertError &) {
            throw Exception(QStringLiteral("«%1» no es un código de empresa válido.").arg(pedida));
        }
        if (!codigos.contains(inicial)) {
            throw Exception(QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                                .arg(Ugnnorma::gStCodiUsua)
                                .arg(inicial));
        }
    }
    FBoLlenando = true;
    cmbEmpresa->SeleccionarCodigo(QString::number(inicial));
    FBoLlenando = false;
    CambioEmpresa(cmbEmpresa);
    MostrarLista();
}

QList<int> TfrmFormaMaestro::CodigosEmpresa() const
{
    QList<int> codigos;
    for (const QString &codigo : cmbEmpresa->Codigos)
        codigos.append(codigo.toInt());
    return codigos;
}

int TfrmFormaMaestro::EmpresaElegida() const
{
    return cmbEmpresa->Codigo().toInt();
}

void TfrmFormaMaestro::ElegirEmpresa(int ACodigo)
{
    if (!cmbEmpresa->SeleccionarCodigo(QString::number(ACodigo)))
        throw Exception(QStringLiteral("La empresa %1 no está en la lista.").arg(ACodigo));
}

void TfrmFormaMaestro::CambioEmpresa(QObject *Sender)
{
    cmbEmpresaChange(Sender);
    AbrirNavegacion();
}

void TfrmFormaMaestro::cmbEmpresaChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int empresa = EmpresaElegida();
    Usclientdataset::SClientDataSet *datos = DataSetFrm();
    if (datos && datos->isEditing()) {
        // The pending row belongs to the company shown so far: store it (or
        // keep it, with the selector back on its company, when it is refused).
        try {
            datos->checkBrowseMode();
        } catch (...) {
            FBoLlenando = true;
            cmbEmpresa->SeleccionarCodigo(QString::number(application().Tag));
            FBoLlenando = false;
            throw;
        }
    }
    application().Tag = empresa;
    Ugnnorma::gStCodiEmpr = QString::number(empresa);
    if (datos)
        datos->close();
    CdsGnEmpre->close();
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(empresa));
    CdsGnEmpre->open();
}

void TfrmFormaMaestro::SpdBttnReportesClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (Usclientdataset::SClientDataSet *datos = DataSetFrm())
        datos->close();
}

Usclientdataset::SClientDataSet *TfrmFormaMaestro::DataSetFrm() const
{
    return qobject_cast<Usclientdataset::SClientDataSet *>(dtsFrm->dataSet());
}

void TfrmFormaMaestro::AbrirNavegacion()
{
    Usclientdataset::SClientDataSet *datos = DataSetFrm();
    if (!datos)
        return;
    if (datos != FDataSetNavegado) {
        FDataSetNavegado = datos;
        FStSqlNavegacion = trimText(datos->commandText());
    }
    datos->close();
    // The company is a bound parameter; the statement around it is the
    // dataset's own.
    datos->setCommandText(QStringLiteral("SELECT * FROM (%1) FRM WHERE COD_EMPR = :PSM_COD_EMPR")
                              .arg(FStSqlNavegacion));
    platform::db::Param *empresa = datos->findParam(QStringLiteral("PSM_COD_EMPR"));
    if (!empresa)
        empresa =
            datos->params().add(QStringLiteral("PSM_COD_EMPR"), platform::db::FieldType::SmallInt);
    empresa->setValue(qint16(application().Tag));
    // Queries by example narrow the company's rows: the company's statement
    // is their base, and it has its WHERE already.
    DBQbe1->SetDataset(datos);
    DBQbe1->Tag = 1;
    datos->open();
}

void TfrmFormaMaestro::MostrarLista()
{
    ScBFrm->hide();
    DBGFrm->show();
    SpdBttnLista->setChecked(true);
    SpdBttnDetalle->setChecked(false);
}

void TfrmFormaMaestro::MostrarDetalle()
{
    DBGFrm->hide();
    ScBFrm->show();
    SpdBttnLista->setChecked(false);
    SpdBttnDetalle->setChecked(true);
}

bool TfrmFormaMaestro::DetalleVisible() const
{
    return !ScBFrm->isHidden();
}

void TfrmFormaMaestro::MostrarEstado()
{
    const platform::db::DataSet *datos = dtsFrm ? dtsFrm->dataSet() : nullptr;
    const DataSetState estado = datos ? dtsFrm->state() : DataSetState::Inactive;
    LblEstado->setCaption(TextoEstado(estado));
    auto texto = [datos](const char *AColumna) {
        const platform::db::Field *campo =
            datos && datos->isActive() ? datos->findField(QString::fromLatin1(AColumna)) : nullptr;
        return campo ? campo->displayText() : QString();
    };
    LblValActUsua->setCaption(texto("ACT_USUA"));
    LblValActHora->setCaption(texto("ACT_HORA"));
    LblValActEsta->setCaption(texto("ACT_ESTA"));
    if (!datos || !datos->isActive())
        LblRegistro->setCaption(QString());
    else if (estado == DataSetState::Insert)
        LblRegistro->setCaption(QStringLiteral("Registro nuevo de %1").arg(datos->recordCount()));
    else if (datos->isEmpty())
        LblRegistro->setCaption(QStringLiteral("Sin registros"));
    else
        LblRegistro->setCaption(
            QStringLiteral("Registro %1 de %2").arg(datos->recNo()).arg(datos->recordCount()));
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
    PnlCliente->setGeometry(0, menu, width(), qMax(0, height() - menu));
    Alinear();
}

// The panels follow the client area as the frame's design aligns them: the
// bar on top, the main panel below; inside it the status panel at the
// bottom, the audit panel above it and the grid panel filling the rest.
void TfrmFormaMaestro::Alinear()
{
    const int ancho = PnlCliente->width();
    const int alto = PnlCliente->height();
    GridPanel1->setGeometry(0, 0, ancho, cAltoBarra);
    PnlVandra->setGeometry(qMax(PnlMenu->width() + 1, ancho - PnlVandra->width()), 0,
                           PnlVandra->width(), cAltoBarra);
    PnlFrmPrncpal->setGeometry(0, cAltoBarra, ancho, qMax(0, alto - cAltoBarra));
    const QRect principal = PnlFrmPrncpal->rect().adjusted(1, 1, -1, -1);
    Panel2->setGeometry(principal);
    const QRect interior = Panel2->rect().adjusted(2, 2, -2, -2);
    const int status = PnlStatus->height();
    const int auditor = pnlAuditor->height();
    PnlStatus->setGeometry(interior.left(), interior.bottom() + 1 - status, interior.width(),
                           status);
    pnlAuditor->setGeometry(interior.left(), PnlStatus->y() - auditor, interior.width(), auditor);
    PnlGrdFrm->setGeometry(interior.left(), interior.top(), interior.width(),
                           qMax(0, pnlAuditor->y() - interior.top()));
    const QRect vista = PnlGrdFrm->rect().adjusted(6, 6, -6, -6);
    DBGFrm->setGeometry(vista);
    ScBFrm->setGeometry(vista);
    SpdBttnDetalle->move(PnlStatus->width() - 81, SpdBttnDetalle->y());
    SpdBttnLista->move(PnlStatus->width() - 159, SpdBttnLista->y());
}

} // namespace UFormaMaestro
