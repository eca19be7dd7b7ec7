#pragma once

#include "host/general/UFormaMaestro.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace platform::ui {
class DBComboBox;
class DBEdit;
class DBGrid;
class DBRadioGroup;
class Label;
class MenuItem;
} // namespace platform::ui

namespace Uvinfoayuda {
class TVInfoAyuda;
}
namespace Uvnavegador {
class TVNavegador;
}
namespace Uvnotas {
class TVNotas;
}
namespace Uvpfield {
class TVPField;
}

namespace UNmParpu {

// The maintenance window of the profit-sharing parameters, the window the host embeds.
//
// Its detail area edits the current row of DNmParpu's QryNmParpu (through the
// base's dtsFrm) and shows the associated companies of a group settlement
// (DtsNmDpapu). Creation binds the base to QryNmParpu, sets the program code
// and runs the base's creation, which reports the first company as a change:
// the company datasets, the concept list and the links of five labels to the
// programs that keep their codes follow every change of company.
class TFrmNmParpu : public UFormaMaestro::TfrmFormaMaestro
{
    Q_OBJECT

public:
    TFrmNmParpu();
    ~TFrmNmParpu() override;

    // The current user code (Ugnnorma::gStCodiUsua); reads nothing of the window.
    QString CodiUsua() const;

    // Handlers.
    void FormCreate(QObject *Sender) override;
    void cmbEmpresaChange(QObject *Sender) override;
    void SpdBttnReportesClick(QObject *Sender) override;
    void BitBtnReporte(QObject *Sender);
    void PrepararPgina1Click(QObject *Sender);
    void DBEdtCODCONCChange(QObject *Sender);
    void DBEdtCODCOCAChange(QObject *Sender);
    void DBRgrTIPLIQUChange(QObject *Sender);
    void VPFldCodConcClick(QObject *Sender);
    void VPFldCodCocaClick(QObject *Sender);
    void VPField1Click(QObject *Sender);
    void VPField2Click(QObject *Sender);
    void VPField3Click(QObject *Sender);
    // F3 or Ctrl+L: the lookup of the code edit that has the focus.
    void BuscarCodigoEnfocado(QObject *Sender);
    // "Nuevo a partir del año actual": a new row for the next year of the
    // current company with the current row's values; a group settlement's
    // associated companies follow once the new row is posted.
    void NuevoAPartirAnoActual1Click(QObject *Sender);
    // "Historial de cambios": the stored changes of the current row, newest
    // first, in a read-only dialog that prints them.
    void HistorialCambios1Click(QObject *Sender);

    // The process years offered for ANO_PROC, around the year of `AHoy`.
    void LlenarAnos(const QDateTime &AHoy);

    // Detail area, in tab order.
    platform::ui::Label *Label5;
    platform::ui::DBComboBox *DBCmbANOPROC;
    platform::ui::Label *Label1;
    platform::ui::DBEdit *DBEdtPOREMPL;
    platform::ui::Label *Label2;
    platform::ui::DBEdit *DBEdtPORCARG;
    platform::ui::Label *Label3;
    platform::ui::DBEdit *DBEdtVALUTIL;
    platform::ui::Label *Label4;
    platform::ui::DBEdit *DBEdtTOTEMPL;
    platform::ui::Label *Label6;
    platform::ui::DBEdit *DBEdtTOTCARG;
    platform::ui::Label *LblCodConc;
    platform::ui::DBEdit *DBEdtCODCONC;
    platform::ui::DBEdit *DBEdtDtfNmbCodConc;
    platform::ui::Label *LblCodCoca;
    platform::ui::DBEdit *DBEdtCODCOCA;
    platform::ui::DBEdit *DBEdtDtfNmbCodCoca;
    platform::ui::Label *Label7;
    platform::ui::DBEdit *DBEdtCOEFICI;
    platform::ui::DBRadioGroup *DBRgrTIPLIQU;
    platform::ui::Label *Label8;
    platform::ui::DBEdit *DBEdit1;
    platform::ui::Label *Label9;
    platform::ui::DBEdit *DBEdit2;
    platform::ui::DBRadioGroup *DBRadioGroup1;
    platform::ui::Label *Label10;
    platform::ui::DBEdit *DBEdit3;
    platform::ui::DBEdit *DBEdit4;
    platform::ui::Label *Label11;
    platform::ui::DBEdit *DBEdit5;
    platform::ui::DBEdit *DBEdit6;
    platform::ui::Label *Label12;
    platform::ui::DBEdit *DBEdit7;
    platform::ui::DBEdit *DBEdit8;
    platform::ui::DBGrid *DBGNmDpapu;
    Uvnavegador::TVNavegador *VNvgAsociadas;
    // Lookup buttons, the notes button and the help information of the labels.
    Uvpfield::TVPField *VPFldCodConc;
    Uvpfield::TVPField *VPFldCodCoca;
    Uvpfield::TVPField *VPField1;
    Uvpfield::TVPField *VPField2;
    Uvpfield::TVPField *VPField3;
    Uvnotas::TVNotas *VNotas1;
    Uvinfoayuda::TVInfoAyuda *VInfoAyuda1;
    platform::ui::MenuItem *NuevoAPartirAnoActual1; // Archivo, Ctrl+Shift+N
    platform::ui::MenuItem *HistorialCambios1;      // Archivo, Ctrl+H

protected:
    // The company change's own reads: the company, the program paths and the
    // concept list.
    void LecturasEmpresa(int AEmpresa, QList<platform::remote::protocol::FetchRequest> &ALecturas,
                         QList<platform::remote::protocol::CallRequest> &ALlamadas) override;

private:
    // The concept-name echo of one code edit into its echo edit.
    void EcoConcepto(platform::ui::DBEdit *ACodigo, platform::ui::DBEdit *AEco);
    // Fills a lookup button's statement for the current company; the
    // prototype list adds its own condition.
    void PrepararConsulta(Uvpfield::TVPField *ABoton, const QString &ALinea1,
                          const QString &ALinea3 = {});
    // The year a copy proposes: the one after the company's newest.
    int SiguienteAno();
    // After the copy of a year is posted: its associated companies.
    void CopiarAsociadas();
    QList<QVariant> FAsociadasCopia; // EMP_ASOC of the copied row, while pending
    QVariant FAnoCopia;              // the year of the pending copy
    // The five linked labels, in the order of the program codes.
    QList<platform::ui::Label *> EtiquetasEnlazadas() const;
};

// The credentials text of the program-path request: user code, a blank,
// password, a blank, company code and user type; of the current company
// (Ugnnorma::gStCodiEmpr) or of `ACodiEmpr`.
QString TextoCredenciales();
QString TextoCredenciales(const QString &ACodiEmpr);

// Items of a comma text: separated by commas, and outside double quotes by
// blanks and control characters as well; a quoted item is taken whole, a
// doubled quote inside standing for one (platform::core::splitCommaText).
QStringList SepararTextoComas(const QString &ATexto);

// The path array handed to the help-information component: element i holds
// item i of the comma text.
QVariantList ArregloRutas(const QString &ATexto);

// Set while the module loads, valid until it unloads.
extern TFrmNmParpu *FrmNmParpu;

} // namespace UNmParpu
