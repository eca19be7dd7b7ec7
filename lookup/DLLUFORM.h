#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/forms/form.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform::db {

class DataSource;
class Field;
} // namespace platform::db

namespace platform::ui {
class BitBtn;
class Edit;
class Image;
class Label;
class Panel;
class SpeedButton;
} // namespace platform::ui

namespace Usclientdataset {
class SClientDataSet;
}
namespace Uvandradbgrid {
class TVandraDBgrid;
}
namespace Uvnavegador {
class TVNavegador;
}
namespace Uvpfield {
class TVPField;
}
namespace Uvscmbcodigo {
class TVsCmbCodigo;
}
namespace Uvsdbqbe {
class TVSDBQbe;
}

namespace DLLUFORM {

// The module's pick-from-list dialog that the lookup buttons run: the rows
// of a lookup statement in a grid with titled columns, found by
// incremental search, by a typed value or by query by example; accepting a
// row copies its values into the row being edited of the button's dataset
// and hands them back to the button.
//
// The statement travels as client SQL to provider "DtsPTemporal" through
// the temporary dataset CdsTmp, so it runs under the server's read-only
// rules; the window builds it from constants and the company code, and
// what the user types (query by example) travels as bound parameters.
class TCaptura : public platform::ui::Form
{
    Q_OBJECT

public:
    TCaptura();
    ~TCaptura() override;

    // Runs one lookup (see CapturarCampo) and returns whether a row was
    // accepted (the accept button, Enter, or a double click on a row).
    bool EjecutarCaptura(const QString &DataBaseName, platform::db::DataSet *DataSet,
                         const QStringList &Consulta, const QStringList &Variables,
                         const QStringList &Destino, QStringList &Valores, QStringList &Titulos,
                         const QString &Titulo);

    // The version text of the about panel on `fecha` ("Versión 26.0 2026").
    static QString TextoVersion(const QDate &fecha);

    // Handlers.
    void FormShow(QObject *Sender);
    void CdsTmpAfterOpen(platform::db::DataSet *DataSet);
    void Datos1DataChange(QObject *Sender, platform::db::Field *Field);
    void BitBtnAceptarClick(QObject *Sender);
    void DBGrid1DblClick(QObject *Sender);
    void CmbCamposClick(QObject *Sender);
    void edtBusquedaKeyPress(QObject *Sender, QChar &Key);
    void edtBusquedaChange(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);

    // What the last run left, for whoever looks after it.
    bool BoAbrir() const { return FBoAbrir; }
    void setBoAbrir(bool abrir) { FBoAbrir = abrir; }
    const QStringList &Valores() const { return *FValores; }
    const QStringList &Variables() const { return *FVariables; }
    const QStringList &Destino() const { return *FDestino; }
    platform::db::DataSet *DataSetDestino() const { return FDataSet; }

    // Components.
    platform::ui::Label *Label3;
    Uvscmbcodigo::TVsCmbCodigo *CmbCampos;
    platform::ui::Label *Label4;
    platform::ui::Edit *edtBusqueda;
    platform::ui::Label *Label5;
    platform::ui::Edit *edtValor;
    platform::ui::SpeedButton *SpeedButton1;
    Uvandradbgrid::TVandraDBgrid *DBGrid1;
    Uvnavegador::TVNavegador *VNavegador1;
    platform::ui::Panel *Panel2;
    platform::ui::BitBtn *BitBtnAceptar;
    platform::ui::BitBtn *BitBtn2;
    Uvsdbqbe::TVSDBQbe *VSDBQbe1;
    platform::ui::BitBtn *BitBtn3;
    platform::ui::Panel *sistemas;
    platform::ui::Image *ImgVandra;
    platform::ui::Label *LblVersion;
    platform::db::DataSource *Datos1;
    Usclientdataset::SClientDataSet *CdsTmp;

    // How long a list may take to arrive before the progress dialog shows.
    static constexpr int kEsperaSinProgreso = 500; // ms
    // How long the window waits for a list without painting (a quick list).
    static constexpr int kEsperaInmediata = 100; // ms

private:
    void Centrar();
    // The version label wide enough for its text, around its design centre.
    void AjustarVersion();
    // Waits for the rows of CdsTmp while they are fetched on a worker
    // thread; false when the user gave up (Cancelar in the progress dialog).
    bool EsperarCarga(const std::function<bool()> &ATerminada);

    bool FBoAbrir = true;
    // The user cancelled a load in this run: the run ends as cancelled.
    bool FCargaCancelada = false;
    std::unique_ptr<QStringList> FValores;
    std::unique_ptr<QStringList> FVariables;
    std::unique_ptr<QStringList> FDestino;
    QPointer<platform::db::DataSet> FDataSet;
};

// Set while the module loads, valid until it unloads.
extern TCaptura *Captura;
// The last lookup was closed by a double click on the list.
extern bool gBoDobleClic;
// The running button's Titulos list itself (not a copy).
extern QStringList *gSlTitulos;
// The button whose lookup runs; the accept action reads its LookUpField and
// writes its LookUpValue.
extern QPointer<Uvpfield::TVPField> gBotonCaptura;
// The search text before the last key press or value transfer.
extern QString gStBusquedaAnterior;

// Runs the lookup of `ABoton` in Captura: the list is filled at once when
// the button's Tag is 0, else the user states criteria first; returns
// whether a row was accepted. Fills the button's Valores and LookUpValue
// and may write the current row of its DataSet.
bool CapturarCampo(Uvpfield::TVPField *ABoton);

} // namespace DLLUFORM
