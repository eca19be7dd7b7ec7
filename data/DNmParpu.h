#pragma once

#include "host/core/Usclientdataset.h"
#include "platform/db/blobfield.h"
#include "platform/db/datasource.h"
#include "platform/db/datetimefield.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"
#include "platform/ui/forms/datamodule.h"

#include <QString>
#include <QtGlobal>

namespace platform::report {
class DataSetAdapter;
class PdfExport;
class Report;
} // namespace platform::report

namespace DNmParpu {

// The statement the window hands its master-form base for the reports: the
// parameter rows with the names of their five codes, each name taken by a
// left join on the row's own company and code, so that a row whose code is
// empty or unmatched still comes, with a null name. One line, ending in a
// blank.
inline constexpr char16_t cSqlReportes[] =
    u"SELECT PA.ACT_USUA, PA.ACT_HORA, PA.ACT_ESTA, PA.COD_EMPR, PA.ANO_PROC, PA.POR_EMPL, "
    u"PA.POR_CARG, PA.COD_CONC, PA.VAL_UTIL, PA.TIP_LIQU, PA.TOT_EMPL, PA.TOT_CARG, "
    u"PA.COE_FICI, PA.COD_COCA, PA.NRO_HSEM, PA.TOP_EMPL, PA.TOP_TIPO, PA.COD_PREX, "
    u"PA.COD_TNNO, PA.COD_PRIN, ' ' as DtfNmbEmpresa, Co.nom_conc as DtfNmbCodConc, "
    u"Co2.nom_conc as DtfNmbCodCoca, BE.nom_prov as DtfNmbPrex, TN.nom_tnom as DtfNmbTnno, "
    u"Tp.nom_prot as DtfNmbPrin FROM NM_PARPU PA left join nm_conce CO on CO.cod_empr = "
    u"PA.COD_EMPR and CO.cod_conc = PA.COD_CONC left join nm_conce CO2 on CO2.cod_empr = "
    u"PA.COD_EMPR and CO2.cod_conc = PA.COD_COCA left join nm_bepro BE on BE.cod_empr = "
    u"PA.COD_EMPR and BE.cod_prov = PA.COD_PREX left join nm_tnomi TN on TN.cod_empr = "
    u"PA.COD_EMPR and TN.cod_tnom = PA.COD_TNNO left join nm_tprot TP ON TP.cod_empr = "
    u"PA.COD_EMPR AND TP.cod_prot = PA.COD_PRIN ";

// The statement that replaces the design lines of QryNmParpu when the data
// module is created; the join above names the table by the same alias.
inline constexpr char16_t cSqlBase[] = u"SELECT * FROM NM_PARPU PA";

// Number of associated companies the detail showed at its last data change.
// It outlives the datasets: closing the detail leaves it as it was, and the
// delete guard then ignores it.
extern qint32 gInNroDetalles;

// The module's data module: every dataset of the profit-sharing parameters
// and the rules that run on their events.
//
// The datasets reach the application server through the window's connection
// "FrmNmParpu.DCOMCnction", found when a dataset first needs it; the window
// is created after the data module, and no dataset opens before then. All
// datasets are closed once the data module exists.
//
// Rules: a new parameter row gets its defaults and audit stamp, entering edit
// renews the stamp, each row computes the names of its five codes (the two
// concepts from QryNmConse in memory, the other three by one-row queries for
// the current company), opening or moving QryNmParpu re-queries the
// associated companies of its current row, a new associated company needs a
// parameter row, and a parameter row whose associated companies are shown
// cannot be deleted. The current company is the application object's Tag,
// the current user Ugnnorma::gStCodiUsua.
class TDtmNmParpu : public platform::ui::DataModule
{
    Q_OBJECT

public:
    TDtmNmParpu();
    ~TDtmNmParpu() override;

    // Parameter rows, table NM_PARPU.
    Usclientdataset::SClientDataSet *QryNmParpu;
    platform::db::StringField *QryNmParpuACT_USUA;
    platform::db::DateTimeField *QryNmParpuACT_HORA;
    platform::db::StringField *QryNmParpuACT_ESTA;
    platform::db::SmallIntField *QryNmParpuCOD_EMPR;
    platform::db::SmallIntField *QryNmParpuANO_PROC;
    platform::db::FloatField *QryNmParpuPOR_EMPL;
    platform::db::FloatField *QryNmParpuPOR_CARG;
    platform::db::SmallIntField *QryNmParpuCOD_CONC;
    platform::db::FloatField *QryNmParpuVAL_UTIL;
    platform::db::StringField *QryNmParpuTIP_LIQU;
    platform::db::IntegerField *QryNmParpuTOT_EMPL;
    platform::db::IntegerField *QryNmParpuTOT_CARG;
    platform::db::FloatField *QryNmParpuCOE_FICI;
    platform::db::SmallIntField *QryNmParpuCOD_COCA;
    platform::db::SmallIntField *QryNmParpuNRO_HSEM;
    platform::db::FloatField *QryNmParpuTOP_EMPL;
    platform::db::IntegerField *QryNmParpuTOP_TIPO;
    platform::db::SmallIntField *QryNmParpuCOD_PREX;
    platform::db::SmallIntField *QryNmParpuCOD_TNNO;
    platform::db::SmallIntField *QryNmParpuCOD_PRIN;
    platform::db::StringField *QryNmParpuDtfNmbEmpresa;
    platform::db::StringField *QryNmParpuDtfNmbCodConc;
    platform::db::StringField *QryNmParpuDtfNmbCodCoca;
    platform::db::StringField *QryNmParpuDtfNmbPrex;
    platform::db::StringField *QryNmParpuDtfNmbTnno;
    platform::db::StringField *QryNmParpuDtfNmbPrin;
    platform::db::IntegerField *QryNmParpuCAS_CONT;

    // Associated companies of the current parameter row, table NM_DPAPU.
    Usclientdataset::SClientDataSet *QryNmDpapu;
    platform::db::StringField *QryNmDpapuACT_USUA;
    platform::db::DateTimeField *QryNmDpapuACT_HORA;
    platform::db::StringField *QryNmDpapuACT_ESTA;
    platform::db::SmallIntField *QryNmDpapuCOD_EMPR;
    platform::db::SmallIntField *QryNmDpapuEMP_ASOC;
    platform::db::SmallIntField *QryNmDpapuANO_PROC;
    platform::db::StringField *QryNmDpapuDtfNmbEmpresa;

    // Concepts of the current company, ordered by name.
    Usclientdataset::SClientDataSet *QryNmConse;
    platform::db::SmallIntField *QryNmConsecod_conc;
    platform::db::StringField *QryNmConsenom_conc;

    // One provision.
    Usclientdataset::SClientDataSet *QryNmBepro;
    platform::db::SmallIntField *QryNmBeprocod_prov;
    platform::db::StringField *QryNmBeproind_prov;
    platform::db::StringField *QryNmBeprotip_prov;
    platform::db::StringField *QryNmBepronom_prov;

    // One payroll class.
    Usclientdataset::SClientDataSet *QryNmTnomi;
    platform::db::StringField *QryNmTnomiNOM_TNOM;

    // One prototype.
    Usclientdataset::SClientDataSet *QryNmTprot;
    platform::db::StringField *QryNmTprotnom_prot;

    // The current company, short.
    Usclientdataset::SClientDataSet *QryGnEmpre;
    platform::db::SmallIntField *QryGnEmprecod_empr;
    platform::db::StringField *QryGnEmprenom_empr;

    // The current company, full (the reports' page header).
    Usclientdataset::SClientDataSet *QryGnEmpre2;
    platform::db::SmallIntField *QryGnEmpre2COD_EMPR;
    platform::db::StringField *QryGnEmpre2INI_EMPR;
    platform::db::StringField *QryGnEmpre2NOM_EMPR;
    platform::db::BlobField *QryGnEmpre2BMP_REPO;
    platform::db::FloatField *QryGnEmpre2NIT_EMPR;
    platform::db::SmallIntField *QryGnEmpre2PAI_EMPR;

    // All companies: the names of the associated companies.
    Usclientdataset::SClientDataSet *QryEmpresas;
    platform::db::SmallIntField *QryEmpresasCOD_EMPR;
    platform::db::StringField *QryEmpresasINI_EMPR;
    platform::db::StringField *QryEmpresasNOM_EMPR;
    platform::db::BlobField *QryEmpresasBMP_REPO;
    platform::db::FloatField *QryEmpresasNIT_EMPR;
    platform::db::SmallIntField *QryEmpresasPAI_EMPR;

    // A second dataset of associated companies, their names looked up in
    // QryGnEmpre, bound to the detail's new-record rule (which writes the
    // fields of QryNmDpapu). Nothing opens or shows it.
    Usclientdataset::SClientDataSet *SClientDataSet1;
    platform::db::StringField *SClientDataSet1ACT_USUA;
    platform::db::DateTimeField *SClientDataSet1ACT_HORA;
    platform::db::StringField *SClientDataSet1ACT_ESTA;
    platform::db::SmallIntField *SClientDataSet1COD_EMPR;
    platform::db::SmallIntField *SClientDataSet1EMP_ASOC;
    platform::db::SmallIntField *SClientDataSet1ANO_PROC;
    platform::db::StringField *SClientDataSet1DtfNmbEmpresa;

    // Presents QryNmDpapu to the window's grid and navigator.
    platform::db::DataSource *DtsNmDpapu;

    // The scripted parameters report (template reports/frxRNmParpu.fr3,
    // compiled in) and the datasets it reads, under their report names.
    platform::report::Report *frxRNmParpu;
    platform::report::DataSetAdapter *frxDBQryNmParpu;
    platform::report::DataSetAdapter *frxDBQryNmDpapu;
    platform::report::DataSetAdapter *frxDBDQryGnEmpre;
    // The PDF choice of the report's preview.
    platform::report::PdfExport *frxPDFExport1;

    // Event handlers.
    void DataModuleCreate(QObject *Sender);
    void QryNmParpuNewRecord(platform::db::DataSet *DataSet);
    void QryNmParpuAfterEdit(platform::db::DataSet *DataSet);
    void QryNmParpuCalcFields(platform::db::DataSet *DataSet);
    void QryNmParpuAfterOpen(platform::db::DataSet *DataSet);
    void QryNmParpuAfterScroll(platform::db::DataSet *DataSet);
    void QryNmParpuBeforeDelete(platform::db::DataSet *DataSet);
    void QryNmDpapuNewRecord(platform::db::DataSet *DataSet);
    void DtsNmDpapuDataChange(QObject *Sender, platform::db::Field *Field);
    void frxRNmParpuGetValue(const QString &VarName, QVariant &Value);

private:
    // Re-queries the associated companies of the current parameter row.
    void ConsultarDetalle();
    // Re-queries a one-row name dataset for the current company and the code
    // (parameter AParametro) and returns ANombre of its row, null without one.
    QVariant ConsultarNombre(Usclientdataset::SClientDataSet *ADataSet, const QString &AParametro,
                             qint32 ACodigo, platform::db::Field *ANombre);
};

// Set while the module loads, valid until it unloads.
extern TDtmNmParpu *DtmNmParpu;

} // namespace DNmParpu
