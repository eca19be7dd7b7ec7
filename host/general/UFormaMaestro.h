#pragma once

#include "platform/core/export.h"

#include "platform/ui/forms/form.h"

#include "platform/remote/protocol.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform::db {
class DataSource;
} // namespace platform::db

namespace platform::ui {
class Image;
class Label;
class MainMenu;
class MenuItem;
class Panel;
class ScrollBox;
class SpeedButton;
} // namespace platform::ui

namespace Usclientdataset {
class SClientDataSet;
}
namespace Usdcomconnection {
class SDCOMConnection;
}
namespace Uvandradbgrid {
class TVandraDBgrid;
}
namespace Uvdatasetlog {
class TVDatasetLog;
}
namespace Uvnavegador {
class TVNavegador;
}
namespace Uvnotas {
class TVNotas;
}
namespace Uvscmbcodigo {
class TVsCmbCodigo;
}
namespace Uvsdbqbe {
class TVSDBQbe;
}

namespace UTecladoMaestro {
class TTecladoMaestro;
}

// The master-form base of the suite's maintenance windows.
namespace UFormaMaestro {

class TEnlaceFrm;

// The frame of a maintenance window: the menu, the button bar (navigator,
// query by example, notes, report, preview and reports buttons, company
// selector), the audit and status panels, and one place shared by the browse
// grid and the detail area. A derived window puts its controls into the
// detail area (ScBFrm->content()), binds dtsFrm to its dataset and runs the
// base's handlers as its inherited steps.
//
// Creation (FormCreate) opens the session through DCOMCnction, sets the
// user globals of Ugnnorma from it, fills the company selector with the
// companies of the account and reports Ugnnorma::gStParEmp (or the first
// company when it is empty) as a change of company. A change of company runs
// cmbEmpresaChange (the derived window's, which calls the base's first) and
// then opens the browse: the dataset behind dtsFrm, for the current company.
//
// The browse is the statement the dataset holds when it is first opened
// here, restricted to the rows whose COD_EMPR is the current company (a bound
// parameter, PSM_COD_EMPR); that statement is the base of DBQbe1's queries
// by example, which narrow it further. The navigator inserts, edits, posts, cancels,
// deletes (after "¿Desea borrar el registro?") and refreshes; a refused post
// or delete lets the server's message reach the error display and keeps the
// row as the user left it.
class VANDRA_EXPORT TfrmFormaMaestro : public platform::ui::Form
{
    Q_OBJECT

public:
    TfrmFormaMaestro();
    ~TfrmFormaMaestro() override;

    // Resizing on the host's request, once the host has embedded the window.
    void CambiarAltura(int AAltura);
    void CambiarTamano(int AAncho, int AAlto);

    // Handlers a derived window replaces and calls as its inherited step.
    virtual void FormCreate(QObject *Sender);
    // Makes the company chosen in cmbEmpresa current: the application
    // object's Tag, Ugnnorma::gStCodiEmpr and CdsGnEmpre follow it, and the
    // browse is closed until the change is over.
    virtual void cmbEmpresaChange(QObject *Sender);
    // Closes the browse, so that the derived window's next open runs the
    // statement as it prepared it.
    virtual void SpdBttnReportesClick(QObject *Sender);

    // Join statement of the window's report, set by the derived window after creation.
    QString StSqlReportes;

    // Browse grid or detail area.
    void MostrarLista();
    void MostrarDetalle();
    bool DetalleVisible() const;

    // The companies of the selector, in its order, and the chosen one (0
    // when none is chosen).
    QList<int> CodigosEmpresa() const;
    int EmpresaElegida() const;
    // Chooses a company of the selector as the user would.
    void ElegirEmpresa(int ACodigo);

    // Components. The menu and the button bar.
    platform::ui::MainMenu *MMnFrm;
    platform::ui::MenuItem *Archivo1;
    platform::ui::MenuItem *Imprimir1;
    platform::ui::MenuItem *Imprimir3;
    platform::ui::MenuItem *PrepararPgina1;
    platform::ui::Panel *PnlCliente; // the client area, under the menu
    platform::ui::Panel *GridPanel1;
    platform::ui::Panel *PnlVandra;
    platform::ui::Image *ImgVandra;
    platform::ui::Panel *PnlMenu;
    Uvnavegador::TVNavegador *VNvgdrFrm;
    Uvsdbqbe::TVSDBQbe *DBQbe1;
    Uvnotas::TVNotas *NotasVandra;
    platform::ui::SpeedButton *spbReporte;
    platform::ui::SpeedButton *spbPreview;
    platform::ui::SpeedButton *SpdBttnReportes;
    platform::ui::Label *LblEmpresa;
    Uvscmbcodigo::TVsCmbCodigo *cmbEmpresa; // names, the company codes beside them

    // The main panel: browse grid and detail area, audit and status panels.
    platform::ui::Panel *PnlFrmPrncpal;
    platform::ui::Panel *Panel2;
    platform::ui::Panel *PnlGrdFrm;
    Uvandradbgrid::TVandraDBgrid *DBGFrm;
    platform::ui::ScrollBox *ScBFrm;
    platform::ui::Panel *pnlAuditor;
    platform::ui::Label *LblActUsua;
    platform::ui::Label *LblActHora;
    platform::ui::Label *LblActEsta;
    platform::ui::Label *LblValActUsua;
    platform::ui::Label *LblValActHora;
    platform::ui::Label *LblValActEsta;
    platform::ui::Panel *PnlStatus;
    platform::ui::Label *LblEstado;
    platform::ui::Label *LblRegistro;
    platform::ui::Label *LblEspera; // what a long wait for the server waits for
    platform::ui::SpeedButton *SpdBttnLista;
    platform::ui::SpeedButton *SpdBttnDetalle;

    // Data access.
    platform::db::DataSource *dtsFrm;
    Usdcomconnection::SDCOMConnection *DCOMCnction;
    Usclientdataset::SClientDataSet *CdsGnEmpre; // the current company
    Usclientdataset::SClientDataSet *CdsGnUempr; // the companies of the account
    Uvdatasetlog::TVDatasetLog *VDtstLgFrm;

    // Keyboard, "Salir" and the close prompt (UTecladoMaestro).
    UTecladoMaestro::TTecladoMaestro *TecladoMaestro;

protected:
    // The reads, and the method calls that only read, that the change to
    // company `AEmpresa` makes, so that the sign-on asks for them in one
    // request with the selector's companies (on a server with batches). A
    // derived window adds its own after calling this one.
    virtual void LecturasEmpresa(int AEmpresa,
                                 QList<platform::remote::protocol::FetchRequest> &ALecturas,
                                 QList<platform::remote::protocol::CallRequest> &ALlamadas);

    // Lays the parts out for the window's present size.
    void AjustarCliente();
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TEnlaceFrm;

    // A change of company: the handler chain, then the browse.
    void CambioEmpresa(QObject *Sender);
    // The company the window will most likely start on (0: none known).
    int EmpresaInicialProbable() const;
    void AbrirNavegacion();
    Usclientdataset::SClientDataSet *DataSetFrm() const;
    void Alinear();
    void MostrarEstado();

    std::unique_ptr<TEnlaceFrm> FEnlace;
    QString FStSqlNavegacion; // the dataset's own statement, before the company condition
    Usclientdataset::SClientDataSet *FDataSetNavegado = nullptr;
    bool FBoLlenando = false;
    // The company whose reads the sign-on asked for (0: those kept are the
    // current company's).
    int FEmpresaLeida = 0;
};

} // namespace UFormaMaestro
