#include "data/DNmParpu.h"

#include "host/general/Ugnnorma.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/report/engine/datasetadapter.h"
#include "platform/report/engine/report.h"
#include "platform/report/output/pdfexport.h"
#include "platform/ui/app/application.h"

#include <QDateTime>
#include <QStringList>

#include <tuple>

namespace DNmParpu {

using platform::db::BlobField;
using platform::db::DataSet;
using platform::db::DateTimeField;
using platform::db::Field;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::FloatField;
using platform::db::IntegerField;
using platform::db::ParamDirection;
using platform::db::SmallIntField;
using platform::db::StringField;
using Usclientdataset::SClientDataSet;

// Written by DtsNmDpapuDataChange and read by QryNmParpuBeforeDelete. It belongs to the namespace,
// not to an object, so two instances of the data module would share one count.
qint32 gInNroDetalles = 0;
// The constructor does not assign this pointer. The handlers reach the module through the captured
// this, so they do not depend on when it is set.
TDtmNmParpu *DtmNmParpu = nullptr;

namespace {

// Design-data helpers: each makes one component with the settings its
// arguments give, named as the design names it. Texts are UTF-8.

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A client dataset of the data module on `provider`; changes go to
// `mainTable` (empty: read only). Every dataset reaches the server through
// the window's connection and selects its rows by its own parameters.
SClientDataSet *clientDataSet(QObject *owner, const char *name, const char *provider,
                              const char *mainTable = "", bool auditFields = true)
{
    auto *d = new SClientDataSet(owner);
    // The name has to be set before any field is made, because field() builds each field's object
    // name from it.
    d->setObjectName(text(name));
    d->setRemoteServer(QStringLiteral("FrmNmParpu.DCOMCnction"));
    d->ProviderName = text(provider);
    d->SMainTable = text(mainTable);
    d->SAuditFields = auditFields;
    d->Company = 0;
    return d;
}

// The statement's lines, each ending in a line break, kept as SQL;
// CommandText follows them, each line ending in CR LF.
void statement(SClientDataSet *d, const char *lines)
{
    d->setSQLText(text(lines));
}

// Parameters are found later by name through paramByName, so the name here must match both the
// marker in the statement and the text used by the rule that sets it.
void param(SClientDataSet *d, const char *name, FieldType type,
           ParamDirection direction = ParamDirection::Input)
{
    d->params().add(text(name), type, direction);
}

// A field named after its dataset and column; no label: the column name shows.
template <class F> F *field(DataSet *d, const char *column, const char *label = "")
{
    // The field is built on its dataset. With dataset QryNmParpu and column COD_EMPR the object
    // name becomes QryNmParpuCOD_EMPR, the same as the class member that holds the pointer.
    auto *f = new F(d);
    f->setFieldName(text(column));
    f->setObjectName(d->objectName() + f->fieldName());
    // An empty label is skipped rather than set, which leaves the field's own default in force.
    if (*label)
        f->setDisplayLabel(text(label));
    return f;
}

StringField *fixedChar(DataSet *d, const char *column, int size, const char *label = "")
{
    auto *f = field<StringField>(d, column, label);
    f->setFixedChar(true);
    f->setSize(size);
    return f;
}

FloatField *currency(DataSet *d, const char *column, const char *label)
{
    auto *f = field<FloatField>(d, column, label);
    f->setCurrency(true);
    return f;
}

// The value of such a field is not read from the statement: QryNmParpuCalcFields has to fill it,
// and a name it does not set stays null.
StringField *calculated(DataSet *d, const char *column, int size, const char *label)
{
    auto *f = field<StringField>(d, column, label);
    f->setFieldKind(FieldKind::Calculated);
    f->setSize(size);
    return f;
}

// Makes a text field filled from another dataset: the value of keyFields in this row is matched
// with lookupKeyFields in lookupDataSet, and resultField of the matching row is shown. For
// example, EMP_ASOC 3 in QryNmDpapu finds the row of QryEmpresas with COD_EMPR 3 and shows its
// NOM_EMPR. The lookup dataset must already exist, since its pointer is stored here.
StringField *lookupText(DataSet *d, const char *column, int size, const char *label,
                        DataSet *lookupDataSet, const char *keyFields, const char *lookupKeyFields,
                        const char *resultField)
{
    auto *f = field<StringField>(d, column, label);
    f->setFieldKind(FieldKind::Lookup);
    f->setSize(size);
    f->setLookupDataSet(lookupDataSet);
    f->setKeyFields(text(keyFields));
    f->setLookupKeyFields(text(lookupKeyFields));
    f->setLookupResultField(text(resultField));
    return f;
}

// Returns the pointer it was given, with its type kept, so it can wrap a factory call inside an
// assignment.
template <class F> F *required(F *f)
{
    f->setRequired(true);
    return f;
}

// The parameters and fields of an associated-companies dataset (QryNmDpapu
// and SClientDataSet1 share them; only where the company name is looked up
// differs), in the order of its columns.
std::tuple<StringField *, DateTimeField *, StringField *, SmallIntField *, SmallIntField *,
           SmallIntField *, StringField *>
associatedCompanies(SClientDataSet *d, DataSet *companies, const char *companyKey,
                    const char *companyName)
{
    // ConsultarDetalle sets both parameters by these names on QryNmDpapu before opening it;
    // together they limit the detail to one company and one year.
    param(d, "P_COD_EMPR", FieldType::SmallInt);
    param(d, "P_ANO_PROC", FieldType::SmallInt);
    // A braced list creates the fields from left to right: the column order.
    return {fixedChar(d, "ACT_USUA", 8),
            field<DateTimeField>(d, "ACT_HORA"),
            fixedChar(d, "ACT_ESTA", 1),
            field<SmallIntField>(d, "COD_EMPR"),
            field<SmallIntField>(d, "EMP_ASOC", "Empresa"),
            field<SmallIntField>(d, "ANO_PROC", "Año Proceso"),
            lookupText(d, "DtfNmbEmpresa", 80, "Nombre Empresa", companies, "EMP_ASOC", companyKey,
                       companyName)};
}

// The running context the rules stamp rows with.
qint32 EmpresaActual()
{
    // Read anew at each call, so a change of the application's Tag takes effect from the next
    // event without rebuilding the module.
    return platform::ui::application().Tag;
}

QString UsuarioActual()
{
    return Ugnnorma::gStCodiUsua;
}

} // namespace

TDtmNmParpu::TDtmNmParpu()
{
    setObjectName(QStringLiteral("DtmNmParpu"));
    OnCreate = [this](QObject *Sender) { DataModuleCreate(Sender); };

    // The name datasets first: the detail's lookup field needs QryEmpresas.

    // QryEmpresas: all companies; provider "DtsEmpresas", its own statement.
    QryEmpresas = clientDataSet(this, "QryEmpresas", "DtsEmpresas");
    QryEmpresasCOD_EMPR = required(field<SmallIntField>(QryEmpresas, "COD_EMPR"));
    QryEmpresasINI_EMPR = required(fixedChar(QryEmpresas, "INI_EMPR", 10));
    QryEmpresasNOM_EMPR = required(fixedChar(QryEmpresas, "NOM_EMPR", 80));
    QryEmpresasBMP_REPO = field<BlobField>(QryEmpresas, "BMP_REPO");
    QryEmpresasNIT_EMPR = required(field<FloatField>(QryEmpresas, "NIT_EMPR"));
    QryEmpresasPAI_EMPR = field<SmallIntField>(QryEmpresas, "PAI_EMPR");

    // QryGnEmpre: the current company, short; provider "DtsGnEmpre".
    QryGnEmpre = clientDataSet(this, "QryGnEmpre", "DtsGnEmpre");
    param(QryGnEmpre, "PSM_COD_EMPR", FieldType::SmallInt);
    QryGnEmprecod_empr = field<SmallIntField>(QryGnEmpre, "cod_empr");
    QryGnEmprenom_empr = fixedChar(QryGnEmpre, "nom_empr", 80);

    // QryGnEmpre2: the current company, full; provider "DtsGnEmpre", no audit.
    QryGnEmpre2 = clientDataSet(this, "QryGnEmpre2", "DtsGnEmpre", "", false);
    param(QryGnEmpre2, "PSM_COD_EMPR", FieldType::SmallInt);
    QryGnEmpre2COD_EMPR = required(field<SmallIntField>(QryGnEmpre2, "COD_EMPR"));
    QryGnEmpre2INI_EMPR = required(fixedChar(QryGnEmpre2, "INI_EMPR", 10));
    QryGnEmpre2NOM_EMPR = required(fixedChar(QryGnEmpre2, "NOM_EMPR", 80));
    QryGnEmpre2BMP_REPO = field<BlobField>(QryGnEmpre2, "BMP_REPO");
    QryGnEmpre2NIT_EMPR = required(field<FloatField>(QryGnEmpre2, "NIT_EMPR"));
    QryGnEmpre2PAI_EMPR = field<SmallIntField>(QryGnEmpre2, "PAI_EMPR");

    // QryNmConse: the concept list; provider "DtsPNmConse".
    QryNmConse = clientDataSet(this, "QryNmConse", "DtsPNmConse");
    statement(QryNmConse, "select cod_conc, nom_conc\n"
                          "from nm_conce\n"
                          "where cod_empr = :codempr\n"
                          "order by nom_conc\n");
    param(QryNmConse, "codempr", FieldType::SmallInt);
    QryNmConsecod_conc = field<SmallIntField>(QryNmConse, "cod_conc");
    QryNmConsenom_conc = fixedChar(QryNmConse, "nom_conc", 40);

    // QryNmBepro: one provision; provider "DtsPNmBepro".
    QryNmBepro = clientDataSet(this, "QryNmBepro", "DtsPNmBepro");
    statement(QryNmBepro, "SELECT\n"
                          "  cod_prov, ind_prov, tip_prov, nom_prov\n"
                          "FROM nm_bepro\n"
                          "WHERE cod_empr = :P_COD_EMPR\n"
                          "  AND cod_prov = :P_COD_PROV\n");
    param(QryNmBepro, "P_COD_EMPR", FieldType::Integer);
    param(QryNmBepro, "P_COD_PROV", FieldType::Integer);
    QryNmBeprocod_prov = field<SmallIntField>(QryNmBepro, "cod_prov");
    QryNmBeproind_prov = fixedChar(QryNmBepro, "ind_prov", 1);
    QryNmBeprotip_prov = fixedChar(QryNmBepro, "tip_prov", 1);
    QryNmBepronom_prov = fixedChar(QryNmBepro, "nom_prov", 40);

    // QryNmTnomi: one payroll class; provider "DtsPNmTnomi". The code
    // parameter is declared without type; the rule gives it one.
    QryNmTnomi = clientDataSet(this, "QryNmTnomi", "DtsPNmTnomi");
    statement(QryNmTnomi, "SELECT\n"
                          "  nom_tnom\n"
                          "FROM nm_tnomi\n"
                          "WHERE cod_empr = :P_COD_EMPR\n"
                          "  AND cod_tnom = :P_COD_TNOM\n"
                          " \n");
    param(QryNmTnomi, "P_COD_EMPR", FieldType::Integer);
    param(QryNmTnomi, "P_COD_TNOM", FieldType::Unknown, ParamDirection::Unknown);
    QryNmTnomiNOM_TNOM = fixedChar(QryNmTnomi, "NOM_TNOM", 40);

    // QryNmTprot: one prototype; provider "DtsPNmTprot".
    QryNmTprot = clientDataSet(this, "QryNmTprot", "DtsPNmTprot");
    statement(QryNmTprot, "SELECT\n"
                          "  nom_prot\n"
                          "FROM nm_tprot\n"
                          "WHERE cod_empr = :P_COD_EMPR\n"
                          "  AND cod_prot = :P_COD_PROT\n");
    param(QryNmTprot, "P_COD_EMPR", FieldType::Integer);
    param(QryNmTprot, "P_COD_PROT", FieldType::Integer);
    QryNmTprotnom_prot = fixedChar(QryNmTprot, "nom_prot", 40);

    // QryNmParpu: the parameter rows; provider "DtsPNmParpu", table NM_PARPU.
    QryNmParpu = clientDataSet(this, "QryNmParpu", "DtsPNmParpu", "NM_PARPU");
    statement(QryNmParpu, "SELECT *\n"
                          "FROM NM_PARPU\n");
    QryNmParpuACT_USUA = fixedChar(QryNmParpu, "ACT_USUA", 8, "Usuario");
    QryNmParpuACT_HORA = field<DateTimeField>(QryNmParpu, "ACT_HORA", "Fecha");
    QryNmParpuACT_ESTA = fixedChar(QryNmParpu, "ACT_ESTA", 1, "Estado");
    QryNmParpuCOD_EMPR = field<SmallIntField>(QryNmParpu, "COD_EMPR", "Empresa");
    QryNmParpuANO_PROC = field<SmallIntField>(QryNmParpu, "ANO_PROC", "Año Proceso");
    QryNmParpuPOR_EMPL = field<FloatField>(QryNmParpu, "POR_EMPL", "% por Empleado");
    QryNmParpuPOR_CARG = field<FloatField>(QryNmParpu, "POR_CARG", "% por Carga");
    QryNmParpuCOD_CONC = field<SmallIntField>(QryNmParpu, "COD_CONC", "Concepto");
    QryNmParpuVAL_UTIL = currency(QryNmParpu, "VAL_UTIL", "Valor Utilidad");
    QryNmParpuTIP_LIQU = fixedChar(QryNmParpu, "TIP_LIQU", 1, "Tipo liquidación");
    QryNmParpuTOT_EMPL = field<IntegerField>(QryNmParpu, "TOT_EMPL", "Total Empleados");
    QryNmParpuTOT_CARG = field<IntegerField>(QryNmParpu, "TOT_CARG", "Total Cargas");
    QryNmParpuCOE_FICI = currency(QryNmParpu, "COE_FICI", "Coeficiente");
    QryNmParpuCOD_COCA = field<SmallIntField>(QryNmParpu, "COD_COCA", "Concepto Utilidad Carga");
    QryNmParpuNRO_HSEM = field<SmallIntField>(QryNmParpu, "NRO_HSEM", "Nro. Horas Semana Estándar");
    QryNmParpuTOP_EMPL = field<FloatField>(QryNmParpu, "TOP_EMPL", "Tope Máximo");
    QryNmParpuTOP_TIPO = field<IntegerField>(QryNmParpu, "TOP_TIPO", "Tipo de Tope");
    QryNmParpuCOD_PREX = field<SmallIntField>(QryNmParpu, "COD_PREX", "Provisión Excedente");
    QryNmParpuCOD_TNNO =
        field<SmallIntField>(QryNmParpu, "COD_TNNO", "Clase de Nómina Complementarios");
    QryNmParpuCOD_PRIN = field<SmallIntField>(QryNmParpu, "COD_PRIN", "Prototipo Inactivos");
    QryNmParpuDtfNmbEmpresa = calculated(QryNmParpu, "DtfNmbEmpresa", 10, "Nombre Empresa");
    QryNmParpuDtfNmbCodConc = calculated(QryNmParpu, "DtfNmbCodConc", 40, "Nombre Concepto");
    QryNmParpuDtfNmbCodCoca =
        calculated(QryNmParpu, "DtfNmbCodCoca", 40, "Nombre Concepto Utilidad Carga");
    QryNmParpuDtfNmbPrex =
        calculated(QryNmParpu, "DtfNmbPrex", 40, "Nombre Provision Excedente Tope");
    QryNmParpuDtfNmbTnno =
        calculated(QryNmParpu, "DtfNmbTnno", 40, "Nombre Clase de Nómina Complementarios");
    QryNmParpuDtfNmbPrin = calculated(QryNmParpu, "DtfNmbPrin", 40, "Nombre Prototipo Inactivos");
    QryNmParpuCAS_CONT = field<IntegerField>(QryNmParpu, "CAS_CONT", "Secuencial WorkFlow");
    QryNmParpuCAS_CONT->setVisible(false);
    // A row is the company's year: found again by them after another user
    // changed it.
    QryNmParpuCOD_EMPR->setInKey(true);
    QryNmParpuANO_PROC->setInKey(true);
    QryNmParpu->OnNewRecord = [this](DataSet *d) { QryNmParpuNewRecord(d); };
    QryNmParpu->AfterEdit = [this](DataSet *d) { QryNmParpuAfterEdit(d); };
    QryNmParpu->OnCalcFields = [this](DataSet *d) { QryNmParpuCalcFields(d); };
    QryNmParpu->OnDeclareReads = [this](const platform::db::ExpectedRows &rows,
                                        QList<platform::db::ExpectedRead> &reads) {
        QryNmParpuDeclareReads(rows, reads);
    };
    QryNmParpu->AfterOpen = [this](DataSet *d) { QryNmParpuAfterOpen(d); };
    QryNmParpu->BeforeDelete = [this](DataSet *d) { QryNmParpuBeforeDelete(d); };

    // QryNmDpapu: the associated companies; provider "DtsPNmDpapu" with its
    // own statement, table NM_DPAPU.
    QryNmDpapu = clientDataSet(this, "QryNmDpapu", "DtsPNmDpapu", "NM_DPAPU");
    std::tie(QryNmDpapuACT_USUA, QryNmDpapuACT_HORA, QryNmDpapuACT_ESTA, QryNmDpapuCOD_EMPR,
             QryNmDpapuEMP_ASOC, QryNmDpapuANO_PROC, QryNmDpapuDtfNmbEmpresa) =
        associatedCompanies(QryNmDpapu, QryEmpresas, "COD_EMPR", "NOM_EMPR");
    QryNmDpapu->OnNewRecord = [this](DataSet *d) { QryNmDpapuNewRecord(d); };

    // SClientDataSet1: as QryNmDpapu, the name looked up in QryGnEmpre.
    SClientDataSet1 = clientDataSet(this, "SClientDataSet1", "DtsPNmDpapu", "NM_DPAPU");
    std::tie(SClientDataSet1ACT_USUA, SClientDataSet1ACT_HORA, SClientDataSet1ACT_ESTA,
             SClientDataSet1COD_EMPR, SClientDataSet1EMP_ASOC, SClientDataSet1ANO_PROC,
             SClientDataSet1DtfNmbEmpresa) =
        associatedCompanies(SClientDataSet1, QryGnEmpre, "cod_empr", "nom_empr");
    SClientDataSet1->OnNewRecord = [this](DataSet *d) { QryNmDpapuNewRecord(d); };

    // DtsNmDpapu: QryNmDpapu for the window; its changes keep the detail count.
    DtsNmDpapu = new platform::db::DataSource(this);
    DtsNmDpapu->setObjectName(QStringLiteral("DtsNmDpapu"));
    DtsNmDpapu->setDataSet(QryNmDpapu);
    DtsNmDpapu->OnDataChange = [this](QObject *Sender, Field *f) {
        DtsNmDpapuDataChange(Sender, f);
    };

    // frxDBQryNmParpu, frxDBQryNmDpapu, frxDBDQryGnEmpre: the report's
    // datasets, left open when the report ends, decimals passed as they are.
    const auto adapter = [this](const char *name, const char *userName, DataSet *dataSet) {
        auto *a = new platform::report::DataSetAdapter(this);
        a->setObjectName(text(name));
        a->UserName = text(userName);
        a->DataSet = dataSet;
        a->CloseDataSource = false;
        a->BCDToCurrency = false;
        return a;
    };
    frxDBQryNmParpu = adapter("frxDBQryNmParpu", "QryNmParpu", QryNmParpu);
    frxDBQryNmDpapu = adapter("frxDBQryNmDpapu", "QryNmDpapu", QryNmDpapu);
    frxDBDQryGnEmpre = adapter("frxDBDQryGnEmpre", "QryGnEmpre", QryGnEmpre2);
    for (const char *alias :
         {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"})
        frxDBDQryGnEmpre->FieldAliases.insert(text(alias), text(alias));

    // frxRNmParpu: template, datasets and variable values.
    frxRNmParpu = new platform::report::Report(this);
    frxRNmParpu->setObjectName(QStringLiteral("frxRNmParpu"));
    frxRNmParpu->loadFromFile(QStringLiteral(":/reports/frxRNmParpu.fr3"));
    if (frxRNmParpu->model().title.isEmpty())
        frxRNmParpu->model().title = QStringLiteral("Parámetros de Participación de Utilidades");
    frxRNmParpu->addDataSet(frxDBQryNmParpu);
    frxRNmParpu->addDataSet(frxDBQryNmDpapu);
    frxRNmParpu->addDataSet(frxDBDQryGnEmpre);
    frxRNmParpu->OnGetValue = [this](const QString &VarName, QVariant &Value) {
        frxRNmParpuGetValue(VarName, Value);
    };

    // frxPDFExport1: the PDF export of the preview.
    frxPDFExport1 = new platform::report::PdfExport(this);
    frxPDFExport1->setObjectName(QStringLiteral("frxPDFExport1"));
    // The PDF names the suite that wrote it; its subject is the report's
    // title (PdfExport uses the document's title when none is set).
    frxPDFExport1->settings.author = QStringLiteral("Vandra");
    frxPDFExport1->settings.imageQuality = 95;
    frxPDFExport1->settings.showProgress = true;
    frxPDFExport1->settings.overwritePrompt = false;
    frxPDFExport1->settings.outline = false;
    frxPDFExport1->settings.printOptimized = false;
    frxPDFExport1->settings.background = false;
}

// Nothing is deleted by hand: the components were created with this module, or with one of its
// datasets, as owner.
TDtmNmParpu::~TDtmNmParpu() = default;

// Runs as the OnCreate handler and completes the wiring begun in the constructor. It has to run
// before QryNmParpu is first opened, or that opening would use the design statement.
void TDtmNmParpu::DataModuleCreate(QObject *Sender)
{
    QryNmParpu->AfterScroll = [this](DataSet *d) { QryNmParpuAfterScroll(d); };
    // Replaces the whole text set in the constructor. The new statement has no condition of its
    // own, so as it stands it selects the rows of all companies.
    QryNmParpu->setSQLText(QString::fromUtf16(cSqlBase));
}

// Answers four variable names. The company and user are read when the report asks, so they are
// those current at that moment and not those at creation.
void TDtmNmParpu::frxRNmParpuGetValue(const QString &VarName, QVariant &Value)
{
    // Each name is compared exactly, case included, and every comparison is
    // made; a name that matches none leaves the slot as it came.
    if (VarName == QLatin1String("gStDateFormat"))
        Value = platform::core::formatSettings().shortDateFormat;
    if (VarName == QLatin1String("gSmCodEmpr"))
        Value = qint32(EmpresaActual());
    if (VarName == QLatin1String("gStCodUsua"))
        Value = UsuarioActual(); // what the window's CodiUsua returns
    if (VarName == QLatin1String("gStNomProg"))
        Value = QStringLiteral("ZUdIzodi");
}

// Fills a row just being added; fields not set here keep what the dataset gave them. State "A"
// marks a new row, and QryNmParpuAfterEdit turns it into "M" when the row is edited later.
void TDtmNmParpu::QryNmParpuNewRecord(DataSet *DataSet)
{
    QryNmParpuACT_USUA->setValue(UsuarioActual());
    QryNmParpuACT_HORA->setValue(QDateTime::currentDateTime());
    QryNmParpuACT_ESTA->setValue(QStringLiteral("A"));
    QryNmParpuCOD_EMPR->setValue(EmpresaActual());
    QryNmParpuTIP_LIQU->setValue(QStringLiteral("E"));
}

// Overwrites user, time and state as soon as editing starts, so a row keeps only its latest stamp.
// A row added by one user and later edited by another ends with the second user and "M". The
// company is left alone: it was set when the row was created.
void TDtmNmParpu::QryNmParpuAfterEdit(DataSet *DataSet)
{
    QryNmParpuACT_USUA->setValue(UsuarioActual());
    QryNmParpuACT_HORA->setValue(QDateTime::currentDateTime());
    QryNmParpuACT_ESTA->setValue(QStringLiteral("M"));
}

// Computes the names for one row in two ways. Concept names use locate, which moves the cursor of
// QryNmConse, so each name is copied right after its own search: with COD_CONC 5 and COD_COCA 8,
// the cursor goes to 5, the first name is taken, then it goes to 8 for the second. An empty code
// skips the search, and a code not found leaves the name unset.
void TDtmNmParpu::QryNmParpuCalcFields(DataSet *DataSet)
{
    // The concept names come from the list the window loaded for the
    // company: no server request per row.
    if (!QryNmParpuCOD_CONC->isNull() &&
        QryNmConse->locate(QStringLiteral("cod_conc"), QryNmParpuCOD_CONC->value()))
        QryNmParpuDtfNmbCodConc->setValue(QryNmConsenom_conc->value());
    if (!QryNmParpuCOD_COCA->isNull() &&
        QryNmConse->locate(QStringLiteral("cod_conc"), QryNmParpuCOD_COCA->value()))
        QryNmParpuDtfNmbCodCoca->setValue(QryNmConsenom_conc->value());

    // The code must be present and the name still null before the server is asked, so a name
    // already computed costs no further query. A code with no match yields null again, and the
    // next calculation of that row repeats the query. With all three codes filled and no names
    // yet, one row costs three queries.
    if (!QryNmParpuCOD_PREX->isNull() && QryNmParpuDtfNmbPrex->isNull())
        QryNmParpuDtfNmbPrex->setValue(ConsultarNombre(QryNmBepro, QStringLiteral("P_COD_PROV"),
                                                       QryNmParpuCOD_PREX->asInteger(),
                                                       QryNmBepronom_prov));
    if (!QryNmParpuCOD_TNNO->isNull() && QryNmParpuDtfNmbTnno->isNull())
        QryNmParpuDtfNmbTnno->setValue(ConsultarNombre(QryNmTnomi, QStringLiteral("P_COD_TNOM"),
                                                       QryNmParpuCOD_TNNO->asInteger(),
                                                       QryNmTnomiNOM_TNOM));
    if (!QryNmParpuCOD_PRIN->isNull() && QryNmParpuDtfNmbPrin->isNull())
        QryNmParpuDtfNmbPrin->setValue(ConsultarNombre(QryNmTprot, QStringLiteral("P_COD_PROT"),
                                                       QryNmParpuCOD_PRIN->asInteger(),
                                                       QryNmTprotnom_prot));
}

// The reads the rows' names and associated companies will make, asked for
// together before the rows compute them: the three name queries of each
// code the rows hold (as the calculation sends them) and the associated
// companies of each row (as a move to it sends them).
void TDtmNmParpu::QryNmParpuDeclareReads(const platform::db::ExpectedRows &Rows,
                                         QList<platform::db::ExpectedRead> &Reads)
{
    const struct
    {
        SClientDataSet *consulta;
        const char *parametro;
        Field *codigo;
    } nombres[] = {{QryNmBepro, "P_COD_PROV", QryNmParpuCOD_PREX},
                   {QryNmTnomi, "P_COD_TNOM", QryNmParpuCOD_TNNO},
                   {QryNmTprot, "P_COD_PROT", QryNmParpuCOD_PRIN}};
    for (int fila = Rows.first; fila <= Rows.last; ++fila) {
        for (const auto &n : nombres) {
            const QVariant codigo = Rows.value(fila, n.codigo);
            if (codigo.isNull())
                continue;
            Reads.append({n.consulta, n.consulta->paramsWith([&](platform::db::Params &p) {
                              ParametrosNombre(p, QString::fromLatin1(n.parametro), codigo.toInt());
                          })});
        }
        const qint16 empresa = qint16(Rows.value(fila, QryNmParpuCOD_EMPR).toInt());
        const qint16 ano = qint16(Rows.value(fila, QryNmParpuANO_PROC).toInt());
        Reads.append({QryNmDpapu, QryNmDpapu->paramsWith([&](platform::db::Params &p) {
                          ParametrosDetalle(p, empresa, ano);
                      })});
    }
}

void TDtmNmParpu::ParametrosNombre(platform::db::Params &AParametros, const QString &AParametro,
                                   qint32 ACodigo)
{
    AParametros.paramByName(QStringLiteral("P_COD_EMPR"))->setAsInteger(EmpresaActual());
    AParametros.paramByName(AParametro)->setAsInteger(ACodigo);
}

void TDtmNmParpu::ParametrosDetalle(platform::db::Params &AParametros, qint16 AEmpresa, qint16 AAno)
{
    AParametros.paramByName(QStringLiteral("P_COD_EMPR"))->setAsSmallInt(AEmpresa);
    AParametros.paramByName(QStringLiteral("P_ANO_PROC"))->setAsSmallInt(AAno);
}

QVariant TDtmNmParpu::ConsultarNombre(SClientDataSet *ADataSet, const QString &AParametro,
                                      qint32 ACodigo, Field *ANombre)
{
    ADataSet->close();
    ParametrosNombre(ADataSet->params(), AParametro, ACodigo);
    ADataSet->open();
    return ANombre->value();
}

// Covers the first row shown after opening, while QryNmParpuAfterScroll covers later moves. Both
// end in the same reload, and repeating it gives the same detail at the cost of another query.
void TDtmNmParpu::QryNmParpuAfterOpen(DataSet *DataSet)
{
    ConsultarDetalle();
}

void TDtmNmParpu::QryNmParpuAfterScroll(DataSet *DataSet)
{
    ConsultarDetalle();
}

void TDtmNmParpu::ConsultarDetalle()
{
    QryNmDpapu->close();
    ParametrosDetalle(QryNmDpapu->params(), QryNmParpuCOD_EMPR->asSmallInt(),
                      QryNmParpuANO_PROC->asSmallInt());
    QryNmDpapu->open();
}

void TDtmNmParpu::QryNmParpuBeforeDelete(DataSet *DataSet)
{
    // An exception raised before the delete stops it, so the row stays. The active check comes
    // first because the count survives closing: with 3 companies shown the delete is refused, but
    // with the detail closed the leftover 3 is not considered.
    if (QryNmDpapu->isActive() && gInNroDetalles > 0)
        throw platform::core::Exception(
            QStringLiteral("No se puede borrar un encabezado que contiene detalles"));
}

// A detail row takes its year from the current parameter row, so one must exist; without it the
// exception stops the insertion before any field is written. EMP_ASOC is not filled here, so the
// associated company still has to be chosen.
void TDtmNmParpu::QryNmDpapuNewRecord(DataSet *DataSet)
{
    if (QryNmParpu->isEmpty())
        throw platform::core::Exception(QStringLiteral("Debe grabar primero el encabezado"));
    QryNmDpapuACT_USUA->setValue(UsuarioActual());
    QryNmDpapuACT_HORA->setValue(QDateTime::currentDateTime());
    QryNmDpapuACT_ESTA->setValue(QStringLiteral("A"));
    QryNmDpapuCOD_EMPR->setValue(EmpresaActual());
    // Copied from the parameter row so that the new row matches the year ConsultarDetalle selects
    // by. With another year it would vanish from the detail at the next reload.
    QryNmDpapuANO_PROC->setValue(QryNmParpuANO_PROC->value());
}

// Ignores which field changed and takes the full count again, so additions, removals and reloads
// are handled alike and no running total can drift.
void TDtmNmParpu::DtsNmDpapuDataChange(QObject *Sender, Field *Field)
{
    gInNroDetalles = QryNmDpapu->recordCount();
}

} // namespace DNmParpu
