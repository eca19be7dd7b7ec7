#include "lookup/DLLUFORM.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvpfield.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "lookup/DLLUFORMImagenes.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/app/color.h"
#include "platform/ui/controls/bitbtn.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/createnamed.h"
#include "platform/ui/forms/geometry.h"
#include "platform/ui/forms/modalresult.h"
#include "platform/ui/forms/taborder.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

using namespace platform::ui;
using platform::db::DataSet;
using platform::db::Field;

namespace DLLUFORM {

TCaptura *Captura = nullptr;
bool gBoDobleClic = false;
QStringList *gSlTitulos = nullptr;
QPointer<Uvpfield::TVPField> gBotonCaptura;
QString gStBusquedaAnterior;

namespace {

// A long list takes a while to arrive; the pointer says so meanwhile.
class CursorEspera final
{
public:
    CursorEspera() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QGuiApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

Label *Etiqueta(QWidget *AParent, const char *ANombre, const QString &ACaption, int ALeft, int ATop)
{
    auto *label = createNamed<Label>(AParent, ANombre);
    label->setCaption(ACaption);
    setPosition(label, ALeft, ATop);
    return label;
}

BitBtn *Boton(QWidget *AParent, const char *ANombre, const QString &ACaption, int ATop,
              const QImage &AGlifo)
{
    auto *boton = createNamed<BitBtn>(AParent, ANombre);
    setBounds(boton, 26, ATop, 92, 29);
    boton->setCaption(ACaption);
    boton->setGlyph(AGlifo, 2);
    return boton;
}

// A plain message box, as the dialog reports a fault of a lookup's settings.
void Mensaje(QWidget *AParent, const QString &ATexto)
{
    QMessageBox box(QMessageBox::NoIcon, AParent->windowTitle(), ATexto, QMessageBox::NoButton,
                    AParent);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
}

// An error message dialog with a single OK button.
void MensajeError(QWidget *AParent, const QString &ATexto)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), ATexto, QMessageBox::NoButton,
                    AParent);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
}

// The field of `ADataSet` whose name, upper-cased and trimmed, is `ANombre`.
Field *CampoLlamado(const DataSet *ADataSet, const QString &ANombre)
{
    for (Field *campo : ADataSet->fields()) {
        if (campo->fieldName().toUpper().trimmed() == ANombre)
            return campo;
    }
    return nullptr;
}

} // namespace

TCaptura::TCaptura()
{
    // --- Design data -------------------------------------------------------------------
    setObjectName(QStringLiteral("Captura"));
    // The design caption; every run replaces it with the lookup's title.
    setWindowTitle(QStringLiteral(";"));
    // A dialog frame without border icons: no close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setClientSize(this, 721, 409);
    setFixedSize(size()); // a dialog frame: not resizable
    setColor(this, clBtnFace);
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setPixelSize(11); // 8 points at 96 pixels per inch
    setFont(letra);

    Label3 = Etiqueta(this, "Label3", QStringLiteral("Campo"), 13, 7);
    CmbCampos = createNamed<Uvscmbcodigo::TVsCmbCodigo>(this, "CmbCampos");
    setBounds(CmbCampos, 13, 23, 190, 21);
    CmbCampos->setDropDownCount(15);
    Label4 = Etiqueta(this, "Label4", QStringLiteral("Busqueda Incremental"), 203, 7);
    edtBusqueda = createNamed<Edit>(this, "edtBusqueda");
    setBounds(edtBusqueda, 203, 23, 356, 21);
    Label5 = Etiqueta(this, "Label5", QStringLiteral("Busqueda por Valor"), 560, 7);
    edtValor = createNamed<Edit>(this, "edtValor");
    setBounds(edtValor, 560, 23, 121, 21);
    SpeedButton1 = createNamed<SpeedButton>(this, "SpeedButton1");
    setBounds(SpeedButton1, 681, 19, 28, 28);
    SpeedButton1->setFlat(true);
    SpeedButton1->setGlyph(DLLUFORMImagenes::GlifoBuscar(), 2);

    CdsTmp = new Usclientdataset::SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTmp->Company = 0;
    CdsTmp->SAuditFields = false;
    // A long list arrives on a worker thread, so the window paints and its
    // load can be cancelled.
    CdsTmp->FetchWait = [this](const std::function<bool()> &ATerminada) {
        return EsperarCarga(ATerminada);
    };
    Datos1 = new platform::db::DataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->setDataSet(CdsTmp);

    DBGrid1 = createNamed<Uvandradbgrid::TVandraDBgrid>(this, "DBGrid1");
    setBounds(DBGrid1, 13, 50, 546, 327);
    DBGrid1->setDataSource(Datos1);
    DBGrid1->setReadOnly(true); // a list to pick from
    DBGrid1->setShowTitles(true);
    DBGrid1->setShowIndicator(true);
    DBGrid1->setTabs(true);
    DBGrid1->setColorFilaA(clWhite);
    DBGrid1->setColorFilaB(clInfoBk);
    DBGrid1->setColorFoco(clHighlight);
    VNavegador1 = createNamed<Uvnavegador::TVNavegador>(this, "VNavegador1");
    setBounds(VNavegador1, 291, 378, 268, 28);
    VNavegador1->setDataSource(Datos1);
    VNavegador1->setVisibleButtons(NavigateButton::First | NavigateButton::Prior |
                                   NavigateButton::Next | NavigateButton::Last);
    VNavegador1->setFlat(true);

    Panel2 = createNamed<Panel>(this, "Panel2");
    setBounds(Panel2, 565, 50, 145, 148);
    Panel2->setBevelOuter(Bevel::Lowered);
    BitBtnAceptar = Boton(Panel2, "BitBtnAceptar", QStringLiteral("Aceptar"), 13,
                          DLLUFORMImagenes::GlifoAceptar());
    BitBtnAceptar->setDefault(true);
    BitBtnAceptar->setModalResult(ModalResult::Ok);
    BitBtn2 =
        Boton(Panel2, "BitBtn2", QStringLiteral("Cancelar"), 44, DLLUFORMImagenes::GlifoCancelar());
    BitBtn2->setCancel(true);
    BitBtn2->setModalResult(ModalResult::Cancel);
    VSDBQbe1 = createNamed<Uvsdbqbe::TVSDBQbe>(Panel2, "VSDBQbe1");
    setBounds(VSDBQbe1, 26, 76, 92, 29);
    VSDBQbe1->setCaption(QStringLiteral("Query     "));
    VSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    VSDBQbe1->setHint(QStringLiteral("Query By Example"));
    VSDBQbe1->setFlat(true);
    VSDBQbe1->PermiteFiltro = false;
    VSDBQbe1->Refrescar = true;
    VSDBQbe1->SQLUpperCase = true;
    BitBtn3 =
        Boton(Panel2, "BitBtn3", QStringLiteral("Ayuda"), 107, DLLUFORMImagenes::GlifoAyuda());
    // No help is attached to the list: the button says so instead of doing nothing.
    BitBtn3->setEnabled(false);
    BitBtn3->setHint(QStringLiteral("La ayuda de esta lista todavía no está disponible."));
    BitBtn3->setShowHint(true);

    sistemas = createNamed<Panel>(this, "sistemas");
    setBounds(sistemas, 565, 199, 145, 117);
    sistemas->setBevelOuter(Bevel::Lowered);
    ImgVandra = createNamed<Image>(sistemas, "ImgVandra");
    setBounds(ImgVandra, 3, 15, 138, 48);
    ImgVandra->setPicture(QPixmap::fromImage(DLLUFORMImagenes::ImagenVandra()));
    ImgVandra->setStretch(true);
    ImgVandra->setHint(QStringLiteral("Acerca de Vandra"));
    ImgVandra->setShowHint(true);
    LblVersion = createNamed<Label>(sistemas, "LblVersion");
    LblVersion->setAutoSize(false);
    setBounds(LblVersion, 39, 83, 67, 12);
    LblVersion->setAlignment(Qt::AlignCenter);
    QFont version(QStringLiteral("Arial"));
    version.setPixelSize(9); // 7 points
    LblVersion->setFont(version);
    setFontColor(LblVersion, clNavy);

    platform::ui::setTabOrder({Panel2, BitBtnAceptar, BitBtn2, BitBtn3, sistemas, CmbCampos,
                               edtBusqueda, edtValor, VNavegador1, DBGrid1});

    // --- Event bindings ----------------------------------------------------------------
    CdsTmp->AfterOpen = [this](DataSet *ADataSet) { CdsTmpAfterOpen(ADataSet); };
    Datos1->OnDataChange = [this](QObject *Sender, Field *AField) {
        Datos1DataChange(Sender, AField);
    };
    BitBtnAceptar->OnClick = [this](QObject *Sender) { BitBtnAceptarClick(Sender); };
    DBGrid1->OnDblClick = [this](QObject *Sender) { DBGrid1DblClick(Sender); };
    CmbCampos->OnClick = [this](QObject *Sender) { CmbCamposClick(Sender); };
    edtBusqueda->OnKeyPress = [this](QObject *Sender, QChar &Key) {
        edtBusquedaKeyPress(Sender, Key);
    };
    edtBusqueda->OnChange = [this](QObject *Sender) { edtBusquedaChange(Sender); };
    SpeedButton1->OnClick = [this](QObject *Sender) { SpeedButton1Click(Sender); };

    FVariables = std::make_unique<QStringList>();
    FValores = std::make_unique<QStringList>();
    FDestino = std::make_unique<QStringList>();
}

TCaptura::~TCaptura()
{
    FVariables.reset();
    FValores.reset();
    FDestino.reset();
}

void TCaptura::AjustarVersion()
{
    const QRect diseno(39, 83, 67, 12);
    const int ancho = qMax(diseno.width(),
                           LblVersion->fontMetrics().horizontalAdvance(LblVersion->caption()) + 2);
    setBounds(LblVersion, diseno.center().x() + 1 - ancho / 2, diseno.top(), ancho,
              diseno.height());
}

QString TCaptura::TextoVersion(const QDate &fecha)
{
    return QStringLiteral("Versión ") + fecha.toString(QStringLiteral("yy")) +
           QStringLiteral(".0 ") + fecha.toString(QStringLiteral("yyyy"));
}

bool TCaptura::EsperarCarga(const std::function<bool()> &ATerminada)
{
    // After a cancel nothing more of this run is waited for (the reopening
    // of the former statement either).
    if (FCargaCancelada)
        return false;
    // Most lists come at once: waiting for them here, without running any
    // event, keeps such a lookup exactly as if it loaded on this thread.
    QElapsedTimer inmediata;
    inmediata.start();
    while (!ATerminada()) {
        if (inmediata.elapsed() >= kEsperaInmediata)
            break;
        QThread::msleep(1);
    }
    if (ATerminada())
        return true;
    {
        // A short wait shows nothing; meanwhile no key or click is handled,
        // so nothing else can start a request.
        QEventLoop bucle;
        QTimer sondeo;
        QElapsedTimer reloj;
        reloj.start();
        connect(&sondeo, &QTimer::timeout, &bucle, [&] {
            if (ATerminada() || reloj.elapsed() >= kEsperaSinProgreso)
                bucle.quit();
        });
        sondeo.start(5);
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
        if (ATerminada())
            return true;
    }

    // The progress dialog is modal to the whole program for the same reason.
    QProgressDialog progreso(QStringLiteral("Cargando la lista, espere por favor…"),
                             QStringLiteral("Cancelar"), 0, 0, this);
    progreso.setObjectName(QStringLiteral("ProgresoCarga"));
    progreso.setWindowTitle(windowTitle());
    progreso.setWindowModality(Qt::ApplicationModal);
    progreso.setAutoReset(false);
    progreso.setAutoClose(false);
    progreso.setMinimumDuration(0);
    bool cancelada = false;
    QEventLoop bucle;
    QTimer sondeo;
    connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        if (ATerminada())
            bucle.quit();
    });
    const auto cancelar = [&] {
        cancelada = true;
        bucle.quit();
    };
    // The dialog closed any other way is a cancel too.
    connect(&progreso, &QProgressDialog::canceled, &bucle, cancelar);
    connect(&progreso, &QDialog::rejected, &bucle, cancelar);
    // The wait cursor of the load would hide that the dialog can be used.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    progreso.show();
    sondeo.start(5);
    bucle.exec();
    sondeo.stop();
    progreso.hide();
    QGuiApplication::restoreOverrideCursor();
    if (!cancelada)
        return true;

    FCargaCancelada = true;
    // The lookup ends as cancelled: a criteria dialog waiting for the load
    // closes, and so does the list when it is on the screen.
    for (QDialog *dialogo : findChildren<QDialog *>()) {
        if (dialogo != &progreso && dialogo->isVisible())
            dialogo->reject();
    }
    if (isVisible())
        setModalResult(this, ModalResult::Cancel);
    return false;
}

void TCaptura::Centrar()
{
    const QScreen *pantalla = QGuiApplication::primaryScreen();
    if (!pantalla)
        return;
    QRect marco = frameGeometry();
    marco.moveCenter(pantalla->availableGeometry().center());
    move(marco.topLeft());
}

bool TCaptura::EjecutarCaptura(const QString &DataBaseName, DataSet *DataSet,
                               const QStringList &Consulta, const QStringList &Variables,
                               const QStringList &Destino, QStringList &Valores,
                               QStringList &Titulos, const QString &Titulo)
{
    bool resultado = false;
    gBoDobleClic = false;
    FCargaCancelada = false;
    FVariables->clear();
    FValores->clear();
    FDestino->clear();
    FVariables->append(Variables);
    FDestino->append(Destino);
    FDataSet = DataSet;
    setWindowTitle(Titulo);

    // The temporary dataset is left closed whatever happens, as after a run.
    struct Cierre
    {
        Usclientdataset::SClientDataSet *d;
        ~Cierre()
        {
            d->close();
            d->ForgetLoaded();
        }
    } cierre{CdsTmp};

    CdsTmp->DataBaseName = DataBaseName;
    CdsTmp->setCommandText(QString());
    CdsTmp->setCommandText(Usclientdataset::SClientDataSet::joinLines(Consulta));
    VSDBQbe1->SetDataset(CdsTmp);
    gSlTitulos = &Titulos;

    // Any line holding the letters WHERE counts, inside a longer word too.
    VSDBQbe1->Tag = 0;
    for (const QString &linea : Consulta) {
        if (linea.toUpper().contains(QLatin1String("WHERE"))) {
            VSDBQbe1->Tag = 1;
            break;
        }
    }

    platform::core::FormatSettings &formato = platform::core::formatSettings();
    if (formato.shortDateFormat.trimmed().isEmpty())
        formato.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    VSDBQbe1->FormatoFecha = formato.shortDateFormat;
    VSDBQbe1->UsarFormatoFecha = true;
    VSDBQbe1->Inicializar(false);

    // Open empty first: the columns get their titles before the dialog shows.
    const QString vacia =
        VSDBQbe1->Tag == 0 ? QStringLiteral(" WHERE 1=0") : QStringLiteral(" AND 1=0");
    if (FBoAbrir) {
        // A list filled at once costs one request: the empty opening and the
        // list travel together, behind the progress the user can cancel, and
        // each opening then takes its own answer (a statement may fail only
        // with the empty condition).
        try {
            const CursorEspera cursor;
            CdsTmp->LoadTogether({VSDBQbe1->SentenciaBase() + vacia, VSDBQbe1->SentenciaBase()});
        } catch (...) {
            if (FCargaCancelada)
                return false;
            throw;
        }
    }
    VSDBQbe1->Vquery(vacia);
    DBGrid1->setEnabled(true);

    // The show step runs as the dialog is shown, before it is on the screen.
    // A load the user cancelled ends the lookup as cancelled, without a
    // message and with nothing collected.
    try {
        FormShow(this);
    } catch (...) {
        if (FCargaCancelada)
            return false;
        throw;
    }
    if (FCargaCancelada)
        return false;
    Centrar();
    const ModalResult modal = showModal(this);
    resultado = !FCargaCancelada && (modal == ModalResult::Ok || gBoDobleClic);

    if (!FValores->isEmpty()) {
        Valores.clear();
        Valores.append(*FValores);
    }
    return resultado;
}

void TCaptura::FormShow(QObject *Sender)
{
    Q_UNUSED(Sender);
    VSDBQbe1->setFlat(false);
    LblVersion->setCaption(TextoVersion(QDate::currentDate()));
    AjustarVersion();
    if (FBoAbrir) {
        const CursorEspera cursor;
        VSDBQbe1->Vquery(QString());
    } else
        VSDBQbe1->click();

    CmbCampos->Limpiar();
    const bool conTitulos = gSlTitulos && !gSlTitulos->isEmpty();
    for (int i = 0; i < CdsTmp->fieldCount(); ++i) {
        const QString nombre = CdsTmp->field(i)->fieldName();
        // Fewer titles than columns (after the titles message): the rest keep their names.
        CmbCampos->Agregar(conTitulos ? gSlTitulos->value(i, nombre) : nombre, nombre);
    }
    CmbCampos->setItemIndex(CmbCampos->count() > 0 ? 0 : -1);
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::CdsTmpAfterOpen(DataSet *ADataSet)
{
    Q_UNUSED(ADataSet);
    if (gSlTitulos && !gSlTitulos->isEmpty()) {
        if (gSlTitulos->size() != CdsTmp->fieldCount()) {
            Mensaje(this, QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        } else {
            for (int i = 0; i < gSlTitulos->size(); ++i)
                CdsTmp->field(i)->setDisplayLabel(gSlTitulos->at(i));
        }
    }
    // Makes the grid lay out its columns and titles anew.
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
}

void TCaptura::Datos1DataChange(QObject *Sender, Field *AField)
{
    Q_UNUSED(Sender);
    Q_UNUSED(AField);
    BitBtnAceptar->setEnabled(CdsTmp->isActive() && CdsTmp->recordCount() > 0);
}

void TCaptura::CmbCamposClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::edtBusquedaKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Key);
    gStBusquedaAnterior = edtBusqueda->text();
}

void TCaptura::edtBusquedaChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QString texto = edtBusqueda->text();
    if (texto.isEmpty() || !CdsTmp->isActive())
        return;
    const Field *columna = CdsTmp->findField(CmbCampos->Codigos.value(CmbCampos->itemIndex()));
    if (!columna)
        return;
    QVariant valor;
    try {
        // Converted as an assignment to the column would convert it; a text
        // column's prefix is then searched as typed, trailing blank included.
        valor = columna->convert(texto);
        if (platform::remote::isTextType(columna->dataType()))
            valor = texto;
    } catch (const platform::core::EConvertError &) {
        // Refused silently: the text goes back to what it was before the key.
        edtBusqueda->setText(gStBusquedaAnterior);
        edtValor->clear();
        return;
    }
    CdsTmp->locate(columna->fieldName(), valor,
                   platform::db::LocateOption::CaseInsensitive |
                       platform::db::LocateOption::PartialKey);
}

void TCaptura::SpeedButton1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    gStBusquedaAnterior = edtBusqueda->text();
    edtBusqueda->setText(edtValor->text());
}

void TCaptura::BitBtnAceptarClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    for (qsizetype i = 0; i < FVariables->size(); ++i) {
        const QString numero = QString::number(i + 1);
        const QString variable = FVariables->at(i).toUpper().trimmed();
        if (variable.isEmpty()) {
            Mensaje(this, QStringLiteral("[Error en VARIABLES][Linea (") + numero +
                              QStringLiteral(") vacia ]"));
            return;
        }
        (*FVariables)[i] = variable;

        const Field *columna = nullptr;
        if (FDataSet) {
            columna = CampoLlamado(CdsTmp, variable);
            if (!columna) {
                Mensaje(this, QStringLiteral("[Error en VARIABLES][no existe variable <") +
                                  variable + QStringLiteral("> en Query ]"));
                return;
            }
        } else {
            columna = CdsTmp->fieldByName(variable);
        }
        const QString valor = columna->asString();
        FValores->append(valor);
        if (!FDataSet)
            continue;

        // A missing Destino line counts as a blank one.
        const QString destino = FDestino->value(i).toUpper().trimmed();
        if (i < FDestino->size())
            (*FDestino)[i] = destino;
        if (destino.isEmpty()) {
            Mensaje(this, QStringLiteral("[Error en DESTINO][Linea (") + numero +
                              QStringLiteral(") vacia ]"));
            return;
        }
        if (!FDataSet->isEditing())
            continue;

        if (gBotonCaptura) {
            const QString lookUpField = gBotonCaptura->LookUpField;
            if (!lookUpField.isEmpty()) {
                if (const Field *campo = CdsTmp->findField(lookUpField.trimmed())) {
                    gBotonCaptura->LookUpValue = campo->asString();
                } else {
                    MensajeError(this, QStringLiteral(" Error de parametrización de componente [") +
                                           gBotonCaptura->Name() +
                                           QStringLiteral("] campo LookUpField [") + lookUpField +
                                           QStringLiteral("] no encontrado en query de consulta "));
                }
            } else {
                gBotonCaptura->LookUpValue.clear();
            }
        }

        // The target's handlers tell a picked value by a Tag of 1000 or more.
        Field *objetivo = FDataSet->fieldByName(destino);
        const int tag = objetivo->Tag;
        objetivo->Tag = tag + 1000;
        try {
            objetivo->setAsString(valor);
        } catch (...) {
            objetivo->Tag = tag;
            throw;
        }
        objetivo->Tag = tag;
    }
}

void TCaptura::DBGrid1DblClick(QObject *Sender)
{
    if (!CdsTmp->isActive() || CdsTmp->recordCount() == 0)
        return;
    // Counted as accepted even when writing a value failed, as the accept button does.
    struct Cierre
    {
        TCaptura *dialogo;
        ~Cierre()
        {
            dialogo->close();
            gBoDobleClic = true;
        }
    } cierre{this};
    BitBtnAceptarClick(Sender);
}

bool CapturarCampo(Uvpfield::TVPField *ABoton)
{
    if (!Captura) {
        throw platform::core::Exception(
            QStringLiteral("El diálogo de búsqueda no está creado; no se puede abrir la lista."));
    }
    Captura->setBoAbrir(ABoton->Tag == 0);
    gBotonCaptura = ABoton;
    return Captura->EjecutarCaptura(ABoton->DataBaseName, ABoton->DataSet(), ABoton->Consulta,
                                    ABoton->Variables, ABoton->Destino, ABoton->Valores,
                                    ABoton->Titulos, ABoton->Titulo);
}

} // namespace DLLUFORM
