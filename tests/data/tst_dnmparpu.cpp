// The data module against the app server's test database, reached the way the
// module reaches it: every dataset names "FrmNmParpu.DCOMCnction", the
// connection of a window the application owns.

#include "appserver/db/databasemessage.h"
#include "data/DNmParpu.h"
#include "host/general/Ugnnorma.h"
#include "platform/db/rowcursor.h"
#include "platform/remote/remoteerror.h"
#include "platform/ui/app/application.h"
#include "tests/data/ventana.h"
#include "tests/host/core/corefixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using DNmParpu::DtmNmParpu;
using DNmParpu::gInNroDetalles;
using DNmParpu::TDtmNmParpu;
using platform::db::DataSet;
using platform::db::DataSetState;
using platform::db::Field;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::FloatField;
using platform::db::ParamDirection;
using platform::db::RowCursor;
using Usclientdataset::SClientDataSet;
using Usdcomconnection::SDCOMConnection;

namespace {

// Expected exception texts. The tests compare them whole with QCOMPARE, so one changed letter or
// accent in the module's wording fails them.
const QString kSinEncabezado = QStringLiteral("Debe grabar primero el encabezado");
const QString kConDetalles =
    QStringLiteral("No se puede borrar un encabezado que contiene detalles");

// Turns the type into the word used in the expected lists, so a failed comparison shows readable
// text. The switch has no default, which lets a compiler warn when a new enumerator is not
// handled; a value outside the cases gives an empty string.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown:
        return QStringLiteral("Unknown");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::FixedChar:
        return QStringLiteral("FixedChar");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    }
    return {};
}

// Same scheme as typeName(). Unknown is a real case here: the code parameter of QryNmTnomi is
// described as "P_COD_TNOM Unknown Unknown".
QString directionName(ParamDirection direction)
{
    switch (direction) {
    case ParamDirection::Input:
        return QStringLiteral("Input");
    case ParamDirection::Output:
        return QStringLiteral("Output");
    case ParamDirection::InputOutput:
        return QStringLiteral("InputOutput");
    case ParamDirection::Unknown:
        return QStringLiteral("Unknown");
    }
    return {};
}

// "COLUMN Type [size] ['label'] [calculated | lookup DataSet KEY=KEY:RESULT]
// [required] [hidden] [currency]"
QString describe(const Field *f)
{
    // Name and type come first for any field; what follows is added only where the field departs
    // from the plain case. The order of the parts is fixed, because the expected lists compare the
    // joined text.
    QStringList parts{f->fieldName(), typeName(f->dataType())};
    // A size of 0 is left out, so a number reads "COD_EMPR SmallInt 'Empresa'" and a text
    // "ACT_USUA FixedChar 8 'Usuario'".
    if (f->size() > 0)
        parts << QString::number(f->size());
    // The label is shown only when it differs from the field name, letter case included. A field
    // without a label of its own therefore reads as name and type alone, like "cod_conc SmallInt".
    if (f->displayLabel() != f->fieldName())
        parts << QLatin1Char('\'') + f->displayLabel() + QLatin1Char('\'');
    if (f->fieldKind() == FieldKind::Calculated)
        parts << QStringLiteral("calculated");
    // Reads as "lookup QryEmpresas EMP_ASOC=COD_EMPR:NOM_EMPR": the dataset searched, this row's
    // key, the key there and the column taken. A lookup without a dataset gives an empty name
    // instead of following a null pointer.
    if (f->fieldKind() == FieldKind::Lookup)
        parts << QStringLiteral("lookup %1 %2=%3:%4")
                     .arg(f->lookupDataSet() ? f->lookupDataSet()->objectName() : QString(),
                          f->keyFields(), f->lookupKeyFields(), f->lookupResultField());
    if (f->isRequired())
        parts << QStringLiteral("required");
    if (!f->isVisible())
        parts << QStringLiteral("hidden");
    // Currency belongs to FloatField, so the cast yields null for the other field classes and the
    // part is skipped for them.
    if (const auto *ff = qobject_cast<const FloatField *>(f); ff && ff->currency())
        parts << QStringLiteral("currency");
    return parts.join(QLatin1Char(' '));
}

// Keeps the order of fields(), so comparing the list checks the column order as well as each
// column.
QStringList describeFields(const DataSet *d)
{
    QStringList list;
    for (const Field *f : d->fields())
        list << describe(f);
    return list;
}

// Lists the parameters by position as "name type direction". The position matters to
// calculatedNames(), which takes the code parameter as number 1, after the company at 0.
QStringList describeParams(const SClientDataSet *d)
{
    QStringList list;
    for (int i = 0; i < d->params().count(); ++i) {
        const platform::db::Param *p = d->params().at(i);
        list << QStringLiteral("%1 %2 %3")
                    .arg(p->name(), typeName(p->dataType()), directionName(p->direction()));
    }
    return list;
}

// SHA-256 of the whole content, so a change of one byte shows. A file that cannot be opened gives
// an empty array, which cannot equal a real digest of 32 bytes.
QByteArray fileChecksum(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// Runs the operation and returns the text of the platform exception it raises, or an empty string
// when it raises none. Matching a text that is not empty thus also proves that the operation was
// refused. Exceptions of other types pass through and fail the test.
QString message(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const platform::core::Exception &e) {
        return e.message();
    }
    return {};
}

} // namespace

// One Application serves the whole run, while init() and cleanup() give each test and each data
// row its own server fixture, data module and window. Most tests start with openParameters():
// opening or moving the parameter dataset runs its after-scroll rule, which reopens the detail for
// the current row, and the detail in turn updates the global count gInNroDetalles that the delete
// guard reads. What reached the database is checked with stored(), past the datasets.
class TstDNmParpu : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase(), because init() already sets its Tag and creates forms through
    // platform::ui::application().
    std::unique_ptr<platform::ui::Application> app;
    // Holds the test server and its database. It must outlive the module and the window, which
    // talk to that server, so cleanup() resets it last.
    std::unique_ptr<CoreFixture> f;
    // Filled in by CreateForm() and set back to null by freeAndNil().
    // remoteServerFoundWhenNeeded() replaces the window halfway, so read this pointer afresh
    // instead of keeping a copy of it.
    TVentana *ventana = nullptr;

    // Follows the global pointer that init() fills and cleanup() clears, so it may be called only
    // between the two.
    TDtmNmParpu &dm() { return *DtmNmParpu; }

    // The window after the data module, as the module's load creates them.
    void crearVentana()
    {
        // CreateForm() sets the member, so the lines below can already use it. The connection must
        // be pointed at the fixture's server before a dataset opens, since the datasets reach the
        // server through it.
        platform::ui::application().CreateForm(ventana);
        const appserver::ServerSettings settings = f->server.settings();
        ventana->DCOMCnction->ServerGUID = settings.serverGuid;
        ventana->DCOMCnction->ServerName = settings.serverName;
    }

    void addParameterRow(int company, int year, const QVariantList &codes)
    {
        // The seven placeholders take company and year, then five codes in the order concept,
        // concept for dependants, provision, payroll class and prototype. `codes` must hold
        // exactly five values; an empty QVariant stores NULL. TIP_LIQU is 'G' here, so the 'E'
        // that a new row gets by default can be told apart.
        f->server.db().exec(
            QStringLiteral("INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "ANO_PROC, TIP_LIQU, COD_CONC, COD_COCA, COD_PREX, COD_TNNO, COD_PRIN, "
                           "CAS_CONT) VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', ?, ?, 'G', "
                           "?, ?, ?, ?, ?, 0)"),
            QVariantList{company, year} + codes);
    }

    // The concept list of the current company, as the window loads it.
    void openConcepts()
    {
        // Closed first, because an open dataset would keep the rows of the company it was opened
        // for. The new parameter value counts from the next open().
        dm().QryNmConse->close();
        dm().QryNmConse->paramByName(QStringLiteral("codempr"))
            ->setAsInteger(platform::ui::application().Tag);
        dm().QryNmConse->open();
    }

    // The parameter rows in key order (or those of `where`), with the
    // concept list open.
    void openParameters(const QString &where = {})
    {
        // Comes before the parameter rows open: the first row becomes current inside open() and
        // its names are worked out there, so the concept list has to be ready by then.
        openConcepts();
        // `where` goes in after the alias PA and before ORDER BY, and must bring its own WHERE
        // keyword. The fixed order is what the tests that move by position rely on: (1, 2024)
        // comes first, (1, 2025) next and (2, 2029) last.
        dm().QryNmParpu->setCommandText(
            QStringLiteral("SELECT * FROM NM_PARPU PA %1 ORDER BY COD_EMPR, ANO_PROC").arg(where));
        dm().QryNmParpu->open();
    }

    // Moves the dataset to the row with both keys and returns false when there is none. Being a
    // move, it also brings the detail and its count to that row, which many tests use as their
    // setup.
    bool locateParameter(int company, int year)
    {
        return dm().QryNmParpu->locate(QStringLiteral("COD_EMPR;ANO_PROC"),
                                       QVariantList{company, year});
    }

    // The calculated names of the current row, in the order of the "names" column of
    // calculatedNames_data(). A code without a match gives an empty QVariant in its place.
    QVariantList names()
    {
        return {dm().QryNmParpuDtfNmbCodConc->value(), dm().QryNmParpuDtfNmbCodCoca->value(),
                dm().QryNmParpuDtfNmbPrex->value(), dm().QryNmParpuDtfNmbTnno->value(),
                dm().QryNmParpuDtfNmbPrin->value()};
    }

    // Walks the detail from its first row and leaves it at the end. A row reads as company code,
    // blank and name, so an unknown company leaves a trailing blank, as in "99 ".
    QStringList detailRows()
    {
        QStringList rows;
        SClientDataSet *d = dm().QryNmDpapu;
        for (d->first(); !d->eof(); d->next())
            rows << QStringLiteral("%1 %2").arg(dm().QryNmDpapuEMP_ASOC->asString(),
                                                dm().QryNmDpapuDtfNmbEmpresa->asString());
        return rows;
    }

    // Asks the fixture's database directly, without the datasets or the provider, so it shows what
    // was really written and not what a dataset still holds in memory.
    QVariant stored(const QString &sql, const QVariantList &binds = {})
    {
        return f->server.scalar(sql, binds);
    }

private Q_SLOTS:
    void initTestCase() { app = std::make_unique<platform::ui::Application>(); }
    void cleanupTestCase() { app.reset(); }

    // On top of the server fixture's rows (1, 2025), (2, 2025) and the core
    // fixture's (1, 2024): codes of 0 and their names, a row of unmatched
    // codes, one of empty codes, a company-2 row carrying company-1 codes,
    // and a matched and an unmatched associated company.
    void init()
    {
        // A new fixture for each test, so rows that one test deletes or adds are not seen by the
        // next.
        f = std::make_unique<CoreFixture>();
        appserver::Database &db = f->server.db();
        db.exec(QStringLiteral("INSERT INTO nm_conce VALUES (1, 0, 'Concepto cero')"));
        db.exec(QStringLiteral("INSERT INTO nm_bepro VALUES (1, 0, 'N', 'B', 'Provisión cero')"));
        db.exec(QStringLiteral("INSERT INTO nm_tnomi VALUES (1, 0, 'Clase cero')"));
        db.exec(QStringLiteral("INSERT INTO nm_tprot VALUES (1, 0, 'Prototipo cero', 'P')"));
        // Code 0 has its own name in the four tables above. The row proves that 0 is searched as a
        // real code and not taken for an empty one.
        addParameterRow(1, 2026, {0, 0, 0, 0, 0});
        addParameterRow(1, 2027, {77, 78, 77, 77, 77});
        addParameterRow(1, 2028, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        // Codes 2, 1, 4, 3, 1 have names in company 1, but in company 2 only concept 1 has one.
        // The row therefore shows which company a name was looked up in: by the current company
        // the first two read "Horas extras" and "Sueldo", by the row's own company nothing and
        // "Sueldo dos".
        addParameterRow(2, 2029, {2, 1, 4, 3, 1});
        // Both details belong to (1, 2026). Company 3 exists and 99 does not, so that parameter
        // row counts two details, one of them without a name.
        db.exec(QStringLiteral("INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', "
                               "'A', 1, 3, 2026), ('INIT', '2025-01-02 08:00:00.000', 'A', 1, "
                               "99, 2026)"));

        // The Tag is the current company: new rows take it and the name queries search by it.
        // Tests that need another company change it before they open the datasets.
        platform::ui::application().Tag = 1;
        // Differs from the 'INIT' of the rows inserted above, so a stamp written by the module can
        // be recognised.
        Ugnnorma::gStCodiUsua = QStringLiteral("MARTA");
        gInNroDetalles = 0; // as a fresh load of the module finds it
        // The module is created while no window exists yet. That works because creation opens no
        // dataset, as creationSetsBaseStatementAndScrollRule() checks.
        platform::ui::application().CreateForm(DtmNmParpu);
        crearVentana();
    }

    void cleanup()
    {
        // The module goes first, while the connection its datasets use is still there, then the
        // window that owns the connection, and last the server behind both.
        platform::core::freeAndNil(DtmNmParpu);
        platform::core::freeAndNil(ventana);
        f.reset();
    }

    // --- Design data -------------------------------------------------------

    void designData_data()
    {
        // One row per dataset of the module, ten in all. Fields and parameters are written in the
        // form of describe() and describeParams(), so a change in the design shows up as a changed
        // line of text.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<bool>("auditFields");
        QTest::addColumn<QString>("commandText");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("fields");

        // The command text and the SQL list hold the same statement: in the text each line ends in
        // a carriage return and line feed, the last one included, and the list holds the lines
        // without them.
        QTest::newRow("QryNmParpu")
            << "QryNmParpu"
            << "DtsPNmParpu"
            << "NM_PARPU" << true << "SELECT *\r\nFROM NM_PARPU\r\n"
            << QStringList{"SELECT *", "FROM NM_PARPU"} << QStringList()
            << QStringList{"ACT_USUA FixedChar 8 'Usuario'",
                           "ACT_HORA DateTime 'Fecha'",
                           "ACT_ESTA FixedChar 1 'Estado'",
                           "COD_EMPR SmallInt 'Empresa'",
                           "ANO_PROC SmallInt 'Año Proceso'",
                           "POR_EMPL Float '% por Empleado'",
                           "POR_CARG Float '% por Carga'",
                           "COD_CONC SmallInt 'Concepto'",
                           "VAL_UTIL Float 'Valor Utilidad' currency",
                           "TIP_LIQU FixedChar 1 'Tipo liquidación'",
                           "TOT_EMPL Integer 'Total Empleados'",
                           "TOT_CARG Integer 'Total Cargas'",
                           "COE_FICI Float 'Coeficiente' currency",
                           "COD_COCA SmallInt 'Concepto Utilidad Carga'",
                           "NRO_HSEM SmallInt 'Nro. Horas Semana Estándar'",
                           "TOP_EMPL Float 'Tope Máximo'",
                           "TOP_TIPO Integer 'Tipo de Tope'",
                           "COD_PREX SmallInt 'Provisión Excedente'",
                           "COD_TNNO SmallInt 'Clase de Nómina Complementarios'",
                           "COD_PRIN SmallInt 'Prototipo Inactivos'",
                           "DtfNmbEmpresa String 10 'Nombre Empresa' calculated",
                           "DtfNmbCodConc String 40 'Nombre Concepto' calculated",
                           "DtfNmbCodCoca String 40 'Nombre Concepto Utilidad Carga' calculated",
                           "DtfNmbPrex String 40 'Nombre Provision Excedente Tope' calculated",
                           "DtfNmbTnno String 40 'Nombre Clase de Nómina Complementarios' "
                           "calculated",
                           "DtfNmbPrin String 40 'Nombre Prototipo Inactivos' calculated",
                           "CAS_CONT Integer 'Secuencial WorkFlow' hidden"};

        // Shared by the two detail datasets, which read the same provider and table and differ
        // only in the lookup field added at the end.
        const QStringList detail{"ACT_USUA FixedChar 8",        "ACT_HORA DateTime",
                                 "ACT_ESTA FixedChar 1",        "COD_EMPR SmallInt",
                                 "EMP_ASOC SmallInt 'Empresa'", "ANO_PROC SmallInt 'Año Proceso'"};
        const QStringList detailParams{"P_COD_EMPR SmallInt Input", "P_ANO_PROC SmallInt Input"};
        QTest::newRow("QryNmDpapu")
            << "QryNmDpapu"
            << "DtsPNmDpapu"
            << "NM_DPAPU" << true << "" << QStringList() << detailParams
            << detail + QStringList{"DtfNmbEmpresa String 80 'Nombre Empresa' lookup QryEmpresas "
                                    "EMP_ASOC=COD_EMPR:NOM_EMPR"};
        // Looks the name up in QryGnEmpre instead of QryEmpresas. The key and result names are in
        // lower case there, and the comparison is sensitive to case.
        QTest::newRow("SClientDataSet1")
            << "SClientDataSet1"
            << "DtsPNmDpapu"
            << "NM_DPAPU" << true << "" << QStringList() << detailParams
            << detail + QStringList{"DtfNmbEmpresa String 80 'Nombre Empresa' lookup QryGnEmpre "
                                    "EMP_ASOC=cod_empr:nom_empr"};

        // No main table is named, and the single parameter is called "codempr", the name that
        // openConcepts() uses.
        QTest::newRow("QryNmConse")
            << "QryNmConse"
            << "DtsPNmConse"
            << "" << true
            << "select cod_conc, nom_conc\r\nfrom nm_conce\r\nwhere cod_empr = :codempr\r\n"
               "order by nom_conc\r\n"
            << QStringList{"select cod_conc, nom_conc", "from nm_conce",
                           "where cod_empr = :codempr", "order by nom_conc"}
            << QStringList{"codempr SmallInt Input"}
            << QStringList{"cod_conc SmallInt", "nom_conc FixedChar 40"};
        // The two blanks at the start of the inner lines belong to the statement and are compared
        // too.
        QTest::newRow("QryNmBepro")
            << "QryNmBepro"
            << "DtsPNmBepro"
            << "" << true
            << "SELECT\r\n  cod_prov, ind_prov, tip_prov, nom_prov\r\nFROM nm_bepro\r\n"
               "WHERE cod_empr = :P_COD_EMPR\r\n  AND cod_prov = :P_COD_PROV\r\n"
            << QStringList{"SELECT", "  cod_prov, ind_prov, tip_prov, nom_prov", "FROM nm_bepro",
                           "WHERE cod_empr = :P_COD_EMPR", "  AND cod_prov = :P_COD_PROV"}
            << QStringList{"P_COD_EMPR Integer Input", "P_COD_PROV Integer Input"}
            << QStringList{"cod_prov SmallInt", "ind_prov FixedChar 1", "tip_prov FixedChar 1",
                           "nom_prov FixedChar 40"};
        // The line holding one blank must survive as an entry " " of its own. The code parameter
        // has neither type nor direction in the design; calculatedNames() finds it typed as
        // Integer once the query has run. The field is named in upper case although the statement
        // selects nom_tnom.
        QTest::newRow("QryNmTnomi: untyped code parameter, last line one blank")
            << "QryNmTnomi"
            << "DtsPNmTnomi"
            << "" << true
            << "SELECT\r\n  nom_tnom\r\nFROM nm_tnomi\r\nWHERE cod_empr = :P_COD_EMPR\r\n"
               "  AND cod_tnom = :P_COD_TNOM\r\n \r\n"
            << QStringList{"SELECT",
                           "  nom_tnom",
                           "FROM nm_tnomi",
                           "WHERE cod_empr = :P_COD_EMPR",
                           "  AND cod_tnom = :P_COD_TNOM",
                           " "}
            << QStringList{"P_COD_EMPR Integer Input", "P_COD_TNOM Unknown Unknown"}
            << QStringList{"NOM_TNOM FixedChar 40"};
        QTest::newRow("QryNmTprot")
            << "QryNmTprot"
            << "DtsPNmTprot"
            << "" << true
            << "SELECT\r\n  nom_prot\r\nFROM nm_tprot\r\nWHERE cod_empr = :P_COD_EMPR\r\n"
               "  AND cod_prot = :P_COD_PROT\r\n"
            << QStringList{"SELECT", "  nom_prot", "FROM nm_tprot", "WHERE cod_empr = :P_COD_EMPR",
                           "  AND cod_prot = :P_COD_PROT"}
            << QStringList{"P_COD_EMPR Integer Input", "P_COD_PROT Integer Input"}
            << QStringList{"nom_prot FixedChar 40"};

        // Shared by QryGnEmpre2 and QryEmpresas, which describe the same six columns. QryGnEmpre
        // uses the provider of the first but declares two fields alone.
        const QStringList company{
            "COD_EMPR SmallInt required",     "INI_EMPR FixedChar 10 required",
            "NOM_EMPR FixedChar 80 required", "BMP_REPO Blob",
            "NIT_EMPR Float required",        "PAI_EMPR SmallInt"};
        QTest::newRow("QryGnEmpre")
            << "QryGnEmpre"
            << "DtsGnEmpre"
            << "" << true << "" << QStringList() << QStringList{"PSM_COD_EMPR SmallInt Input"}
            << QStringList{"cod_empr SmallInt", "nom_empr FixedChar 80"};
        // The one dataset of the ten with SAuditFields off.
        QTest::newRow("QryGnEmpre2: no audit fields")
            << "QryGnEmpre2"
            << "DtsGnEmpre"
            << "" << false << "" << QStringList() << QStringList{"PSM_COD_EMPR SmallInt Input"}
            << company;
        // Has no parameter to narrow it by company; remoteServerFoundWhenNeeded() reads three
        // companies from it.
        QTest::newRow("QryEmpresas")
            << "QryEmpresas"
            << "DtsEmpresas"
            << "" << true << "" << QStringList() << QStringList() << company;
    }

    // As the design leaves them, before the creation rule runs.
    void designData()
    {
        QFETCH(QString, name);
        QFETCH(QString, provider);
        QFETCH(QString, mainTable);
        QFETCH(bool, auditFields);
        QFETCH(QString, commandText);
        QFETCH(QStringList, sql);
        QFETCH(QStringList, params);
        QFETCH(QStringList, fields);
        // Built directly instead of through CreateForm(), so it still has the values of the
        // design. The module that dm() returns has been through the creation rule, which has
        // already replaced the statement of QryNmParpu.
        TDtmNmParpu design;
        // findChild() returns null for an unknown name. QVERIFY leaves the test at that point,
        // before the pointer is used.
        auto *d = design.findChild<SClientDataSet *>(name);
        QVERIFY(d);
        QCOMPARE(d->ProviderName, provider);
        QCOMPARE(d->SMainTable, mainTable);
        QCOMPARE(d->SAuditFields, auditFields);
        QCOMPARE(d->Company, 0);
        // The design holds the name of the connection as text. The object behind it is looked up
        // later, so the check works whichever window exists.
        QCOMPARE(d->remoteServerName(), QStringLiteral("FrmNmParpu.DCOMCnction"));
        QCOMPARE(d->commandText(), commandText);
        QCOMPARE(d->SQL(), sql);
        QCOMPARE(describeParams(d), params);
        QCOMPARE(describeFields(d), fields);
        // Field objects are named after dataset and column, such as "QryNmParpuCOD_EMPR", so
        // columns of the same name in several datasets stay distinct.
        for (const Field *field : d->fields())
            QCOMPARE(field->objectName(), name + field->fieldName());
        QVERIFY(!d->isActive());
    }

    // The creation rule sets the base statement as the SQL text and attaches
    // the after-scroll rule; the design has neither.
    void creationSetsBaseStatementAndScrollRule()
    {
        // A second module straight from the design serves as the comparison: it has no
        // after-scroll handler, while the one made by init() has.
        TDtmNmParpu design;
        QVERIFY(!design.QryNmParpu->AfterScroll);
        // The rule drops the two-line design statement for a single line with the alias PA, the
        // same alias the join statement uses. Set as a list of one line, it reads back as command
        // text with a line end added.
        QCOMPARE(dm().QryNmParpu->SQL(), QStringList{"SELECT * FROM NM_PARPU PA"});
        QCOMPARE(dm().QryNmParpu->commandText(), QStringLiteral("SELECT * FROM NM_PARPU PA\r\n"));
        QVERIFY(dm().QryNmParpu->AfterScroll);
        QCOMPARE(dm().DtsNmDpapu->dataSet(), dm().QryNmDpapu);
        // Creation must leave the datasets closed, since init() creates the module before the
        // window that brings the connection.
        for (const SClientDataSet *d : dm().findChildren<SClientDataSet *>())
            QVERIFY2(!d->isActive(), qPrintable(d->objectName()));
    }

    // Checks the length first, because a wrong count is easier to read than two long texts that
    // differ. The blank at the end belongs to the statement and is part of the 855 characters.
    void joinStatementText()
    {
        const QString join = QString::fromUtf16(DNmParpu::cSqlReportes);
        QCOMPARE(join.size(), 855);
        QCOMPARE(
            join,
            QStringLiteral(
                "SELECT PA.ACT_USUA, PA.ACT_HORA, PA.ACT_ESTA, PA.COD_EMPR, PA.ANO_PROC, "
                "PA.POR_EMPL, PA.POR_CARG, PA.COD_CONC, PA.VAL_UTIL, PA.TIP_LIQU, PA.TOT_EMPL, "
                "PA.TOT_CARG, PA.COE_FICI, PA.COD_COCA, PA.NRO_HSEM, PA.TOP_EMPL, PA.TOP_TIPO, "
                "PA.COD_PREX, PA.COD_TNNO, PA.COD_PRIN, ' ' as DtfNmbEmpresa, Co.nom_conc as "
                "DtfNmbCodConc, Co2.nom_conc as DtfNmbCodCoca, BE.nom_prov as DtfNmbPrex, "
                "TN.nom_tnom as DtfNmbTnno, Tp.nom_prot as DtfNmbPrin FROM NM_PARPU PA left join "
                "nm_conce CO on CO.cod_empr = PA.COD_EMPR and CO.cod_conc = PA.COD_CONC left "
                "join nm_conce CO2 on CO2.cod_empr = PA.COD_EMPR and CO2.cod_conc = PA.COD_COCA "
                "left join nm_bepro BE on BE.cod_empr = PA.COD_EMPR and BE.cod_prov = "
                "PA.COD_PREX left join nm_tnomi TN on TN.cod_empr = PA.COD_EMPR and TN.cod_tnom "
                "= PA.COD_TNNO left join nm_tprot TP ON TP.cod_empr = PA.COD_EMPR AND "
                "TP.cod_prot = PA.COD_PRIN "));
    }

    // Named, not held: the window that is there when a dataset needs the
    // server, and the next one after it went.
    void remoteServerFoundWhenNeeded()
    {
        // Ten datasets, the same ten that designData_data() lists. A dataset added to the module
        // needs a row there and a new count here.
        const QList<SClientDataSet *> all = dm().findChildren<SClientDataSet *>();
        QCOMPARE(all.size(), 10);
        for (const SClientDataSet *d : all)
            QCOMPARE(d->RemoteServer(), ventana->DCOMCnction);
        // With the window gone, RemoteServer() must answer null and not a pointer to the deleted
        // connection. The list stays valid because the datasets belong to the module.
        platform::core::freeAndNil(ventana);
        for (const SClientDataSet *d : all)
            QCOMPARE(d->RemoteServer(), nullptr);
        // Opening without a window raises an exception that names the connection looked for. If
        // open() raised nothing, the text would be empty and the check would fail.
        QVERIFY(message([this] {
                    dm().QryEmpresas->open();
                }).contains(QStringLiteral("FrmNmParpu.DCOMCnction")));
        // A new window with a new connection object is found by the same name, with nothing set on
        // the datasets in between.
        crearVentana();
        dm().QryEmpresas->open();
        QCOMPARE(dm().QryEmpresas->recordCount(), 3);
        QCOMPARE(dm().QryEmpresas->RemoteServer(), ventana->DCOMCnction);
    }

    // --- Defaults and stamps -----------------------------------------------

    void newParameterRow_data()
    {
        // "stamped" is what ACT_USUA must hold after the user code has been fitted to its 8
        // characters: "ADMINISTRADOR" keeps "ADMINIST".
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("company");
        QTest::addColumn<QString>("stamped");
        QTest::newRow("short user code") << "ANA" << 1 << "ANA";
        QTest::newRow("user code of 8 characters") << "ABCDEFGH" << 2 << "ABCDEFGH";
        QTest::newRow("user code longer than 8 cut") << "ADMINISTRADOR" << 1 << "ADMINIST";
        // The letter that has no single-byte form becomes one question mark and the other four
        // stay, so the length does not change.
        QTest::newRow("user code outside single-byte text") << "ŁUCJA" << 1 << "?UCJA";
    }

    void newParameterRow()
    {
        QFETCH(QString, user);
        QFETCH(int, company);
        QFETCH(QString, stamped);
        // Both globals are set before append(), as the defaults are taken from them when the row
        // is created.
        Ugnnorma::gStCodiUsua = user;
        platform::ui::application().Tag = company;
        openParameters();
        // The clock is read before and after append(), so the stamp has to fall between the two
        // readings.
        const QDateTime before = QDateTime::currentDateTime();
        dm().QryNmParpu->append();
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(dm().QryNmParpuACT_USUA->value(), QVariant(stamped));
        // One millisecond of slack at the lower end lets a stamp pass that reads back slightly
        // earlier than the clock did.
        QVERIFY(dm().QryNmParpuACT_HORA->asDateTime() >= before.addMSecs(-1));
        QVERIFY(dm().QryNmParpuACT_HORA->asDateTime() <= after);
        QCOMPARE(dm().QryNmParpuACT_ESTA->value(), QVariant("A"));
        QCOMPARE(dm().QryNmParpuCOD_EMPR->value(), QVariant(company));
        // 'E' comes from the defaults and not from a neighbouring row, since the rows that
        // addParameterRow() stores hold 'G'.
        QCOMPARE(dm().QryNmParpuTIP_LIQU->value(), QVariant("E"));
        // Apart from the five defaults the fields must be null, the calculated names among them:
        // with empty codes there is nothing to look up.
        for (Field *other : dm().QryNmParpu->fields()) {
            if (!QStringList{"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "TIP_LIQU"}.contains(
                    other->fieldName()))
                QVERIFY2(other->isNull(), qPrintable(other->fieldName()));
        }
        // The defaults alone leave the row untouched: moving away drops it.
        QVERIFY(!dm().QryNmParpu->modified());
        // The new row is current: the detail follows it, year empty as 0.
        QCOMPARE(dm().QryNmDpapu->paramByName("P_COD_EMPR")->value(), QVariant(company));
        QCOMPARE(dm().QryNmDpapu->paramByName("P_ANO_PROC")->value(), QVariant(0));
    }

    void editStampAndCancel()
    {
        openParameters();
        QVERIFY(locateParameter(1, 2025));
        // Read before edit(), which overwrites the stamp as soon as editing starts. The value is
        // needed to prove that cancel() brings it back.
        const QDateTime storedTime = dm().QryNmParpuACT_HORA->asDateTime();
        const QDateTime before = QDateTime::currentDateTime();
        dm().QryNmParpu->edit();
        // The stamp is written on entering the edit and not on posting: the state goes from 'A' to
        // 'M' and the user from INIT to MARTA.
        QCOMPARE(dm().QryNmParpuACT_ESTA->value(), QVariant("M"));
        QCOMPARE(dm().QryNmParpuACT_USUA->value(), QVariant("MARTA"));
        QVERIFY(dm().QryNmParpuACT_HORA->asDateTime() >= before.addMSecs(-1));
        dm().QryNmParpu->cancel();
        QCOMPARE(dm().QryNmParpuACT_ESTA->value(), QVariant("A"));
        QCOMPARE(dm().QryNmParpuACT_USUA->value(), QVariant("INIT"));
        QCOMPARE(dm().QryNmParpuACT_HORA->asDateTime(), storedTime);
        // The query joins user and state, so "INITA" means that both columns still hold their
        // first values in the table.
        QCOMPARE(stored("SELECT ACT_USUA || ACT_ESTA FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                        "ANO_PROC = 2025"),
                 QVariant("INITA"));
    }

    // The rows carry only columns of NM_PARPU, so the provider stores them.
    void parameterRowsStored()
    {
        openParameters();
        dm().QryNmParpu->append();
        // Company, state and type come from the defaults, so the test fills in just the year,
        // which completes the key, and one code.
        dm().QryNmParpuANO_PROC->setValue(2030);
        dm().QryNmParpuCOD_PREX->setValue(4);
        dm().QryNmParpu->post();
        // Type and code read as one text: the default 'E' followed by the 4 set above.
        QCOMPARE(stored("SELECT TIP_LIQU || COD_PREX FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                        "ANO_PROC = 2030"),
                 QVariant("E4"));
        // Edits the row just inserted, which is still current, so the second post goes out as a
        // change to a stored row.
        dm().QryNmParpu->edit();
        dm().QryNmParpuPOR_EMPL->setValue(12.5);
        dm().QryNmParpu->post();
        QCOMPARE(stored("SELECT POR_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2030"),
                 QVariant(12.5));
        // The name of provision 4 shows after posting although it is a calculated field, not a
        // column of the table.
        QCOMPARE(dm().QryNmParpuDtfNmbPrex->value(), QVariant("Excedente"));
    }

    // A read-only copy of the database: the window's datasets browse it, a
    // post is refused with the read-only message and the edit keeps what the
    // user typed; the file stays as it was.
    void readOnlyFileBrowsesAndKeepsTheEdit()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("nomina.sqlite"));
        // Copied after init() has added its rows, so the copy answers with the same parameter rows
        // as the original.
        f->server.readOnlyCopy(copy);
        const QByteArray before = fileChecksum(copy);
        // Points the connection at the copy, with the suffix asking for read-only access. It is
        // set before openParameters(), the first step here that needs the server.
        Ugnnorma::gStAliasCnx = copy + QStringLiteral("?mode=ro");
        openParameters();
        // The expected count comes from the original database through the fixture, and the dataset
        // reads the copy.
        QCOMPARE(dm().QryNmParpu->recordCount(),
                 stored("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR IN (1, 2)").toInt());
        QVERIFY(locateParameter(1, 2025));
        QCOMPARE(dm().QryNmParpuDtfNmbCodConc->value(), QVariant("Sueldo"));
        dm().QryNmParpu->edit();
        dm().QryNmParpuPOR_EMPL->setValue(12.5);
        const QString refused = message([this] { dm().QryNmParpu->post(); });
        // Looks for the message inside the text, so whatever the layers in between add around it
        // does no harm. On failure the whole text is shown.
        QVERIFY2(refused.contains(appserver::readOnlyDatabaseMessage()), qPrintable(refused));
        // After the refusal the dataset is still in Edit with the typed 12.5, so the user can copy
        // the value or cancel.
        QCOMPARE(dm().QryNmParpu->state(), DataSetState::Edit);
        QCOMPARE(dm().QryNmParpuPOR_EMPL->value(), QVariant(12.5));
        dm().QryNmParpu->cancel();
        // The same attempt with a new row, which takes the insert path: the state must stay Insert
        // and the typed year must remain.
        dm().QryNmParpu->append();
        dm().QryNmParpuANO_PROC->setValue(2031);
        QVERIFY(message([this] {
                    dm().QryNmParpu->post();
                }).contains(appserver::readOnlyDatabaseMessage()));
        QCOMPARE(dm().QryNmParpu->state(), DataSetState::Insert);
        QCOMPARE(dm().QryNmParpuANO_PROC->value(), QVariant(2031));
        dm().QryNmParpu->cancel();
        // Equal digests show that neither refused post changed the file.
        QCOMPARE(fileChecksum(copy), before);
    }

    // --- Calculated names --------------------------------------------------

    void calculatedNames_data()
    {
        // "tag" is the current company and "company" the one of the row. They differ in the last
        // case, the one that tells the two lookups apart.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("year");
        QTest::addColumn<QVariantList>("names"); // concept, concept carga, provision, class, prot.
        QTest::addColumn<bool>("queried");       // the three one-row queries ran
        // An empty QVariant stands for a name that was not found or not searched for.
        const QVariant none;
        QTest::newRow("every code matched")
            << 1 << 1 << 2024
            << QVariantList{"Sueldo", "Horas extras", "Excedente", "Complementaria", "Activos"}
            << true;
        // A code without a match still needs its query, so "queried" is true although the
        // prototype name is empty.
        QTest::newRow("prototype code unmatched")
            << 1 << 1 << 2025
            << QVariantList{"Sueldo", "Horas extras", "Excedente", "Complementaria", none} << true;
        QTest::newRow("codes of 0 searched like any other")
            << 1 << 1 << 2026
            << QVariantList{"Concepto cero", "Concepto cero", "Provisión cero", "Clase cero",
                            "Prototipo cero"}
            << true;
        QTest::newRow("every code unmatched")
            << 1 << 1 << 2027 << QVariantList{none, none, none, none, none} << true;
        QTest::newRow("every code empty: no query")
            << 1 << 1 << 2028 << QVariantList{none, none, none, none, none} << false;
        // Both concept names are found although none of the three one-row queries ran, so the
        // concept names do not depend on them.
        QTest::newRow("both concept fields with the same code")
            << 2 << 2 << 2025 << QVariantList{"Sueldo dos", "Sueldo dos", none, none, none}
            << false;
        // The row belongs to company 2, but its codes are searched in company 1. The same row in
        // joinStatement_data() gives other names, because the join uses the company of the row.
        QTest::newRow("names of the current company, not of the row's")
            << 1 << 2 << 2029
            << QVariantList{"Horas extras", "Sueldo", "Excedente", "Complementaria", "Activos"}
            << true;
    }

    void calculatedNames()
    {
        QFETCH(int, tag);
        QFETCH(int, company);
        QFETCH(int, year);
        QFETCH(QVariantList, names);
        QFETCH(bool, queried);
        platform::ui::application().Tag = tag;
        // Limited to a single row, so that the state of the name queries checked below was left by
        // this row and no other.
        openParameters(
            QStringLiteral("WHERE COD_EMPR = %1 AND ANO_PROC = %2").arg(company).arg(year));
        QCOMPARE(dm().QryNmParpu->recordCount(), 1);
        // The local from QFETCH hides the method of the same name, hence the explicit this.
        QCOMPARE(this->names(), names);
        // The company name is declared as a calculated field but stays null; the join statement
        // puts a blank there instead.
        QVERIFY(dm().QryNmParpuDtfNmbEmpresa->isNull());
        for (SClientDataSet *d : {dm().QryNmBepro, dm().QryNmTnomi, dm().QryNmTprot}) {
            // A name query is left open after it has run, so its active state tells whether the
            // row needed it.
            QCOMPARE(d->isActive(), queried);
            if (queried) {
                QCOMPARE(d->paramByName("P_COD_EMPR")->value(), QVariant(tag));
                // Parameter 1 is the code. For QryNmTnomi this shows the type being settled by
                // use, as the design leaves it Unknown.
                QCOMPARE(d->params().at(1)->dataType(), FieldType::Integer);
            }
        }
    }

    // The one-row name queries run for a row the first time its names are
    // needed (it becomes current, a grid or report reads them), never twice.
    void nameQueriesRunOncePerRowWhenNeeded()
    {
        // Counts how often the provision query opens. The handler is attached before
        // openParameters(), so the open for the first row is counted as well.
        int provisions = 0;
        dm().QryNmBepro->AfterOpen = [&](DataSet *) { ++provisions; };
        openParameters(QStringLiteral("WHERE COD_EMPR = 1"));
        QCOMPARE(dm().QryNmParpu->recordCount(), 5);
        QCOMPARE(provisions, 1); // the current row only
        // Reads the rows by number, as a grid would. The second pass must give the same texts
        // without opening the query again.
        const RowCursor rows(dm().QryNmParpu);
        QStringList shown;
        for (int pass = 0; pass < 2; ++pass) {
            shown.clear();
            for (int row = 0; row < rows.rowCount(); ++row)
                shown << rows.displayText(row, dm().QryNmParpuDtfNmbPrex);
        }
        QCOMPARE(shown, (QStringList{"Excedente", "Excedente", "Provisión cero", "", ""}));
        // The current row counted one, then 2025, 2026 and 2027 add one each. Row 2027 counts
        // although its code 77 finds nothing, and 2028 has no code to search: 1 + 3 = 4.
        QCOMPARE(provisions, 4); // the row without a provision code asks nothing
        // A walk through the rows, as a report makes it, finds them computed.
        QStringList walked;
        for (dm().QryNmParpu->first(); !dm().QryNmParpu->eof(); dm().QryNmParpu->next())
            walked << dm().QryNmParpuDtfNmbPrex->asString();
        QCOMPARE(walked, shown);
        QCOMPARE(provisions, 4);
        // A refresh fetches new versions of the rows; the current one is
        // computed again.
        dm().QryNmParpu->first();
        // The move to the first row matters: it has a provision code, so computing it again raises
        // the count from 4 to 5. On the last row, which has no code, the count would not change.
        dm().QryNmParpu->refresh();
        QCOMPARE(provisions, 5);
    }

    // While a row is edited its names follow its codes.
    void namesFollowEditedCodes()
    {
        // Starts from the row in which the five codes have a name, so each difference below comes
        // from the edit. Nothing is posted.
        openParameters(QStringLiteral("WHERE COD_EMPR = 1 AND ANO_PROC = 2024"));
        dm().QryNmParpu->edit();
        dm().QryNmParpuCOD_CONC->setValue(0);
        // Cleared and not set to 0, since 0 is a code with a name of its own, "Provisión cero".
        dm().QryNmParpuCOD_PREX->clear();
        dm().QryNmParpuCOD_PRIN->setValue(2);
        QCOMPARE(names(), (QVariantList{"Concepto cero", "Horas extras", QVariant(),
                                        "Complementaria", "Liquidados"}));
    }

    // --- Detail refresh ----------------------------------------------------

    void detailFollowsParameterRow_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("detail"); // EMP_ASOC and name
        QTest::newRow("open: first row, no associated company")
            << "open" << 1 << 2024 << QStringList();
        QTest::newRow("next: one associated company")
            << "next" << 1 << 2025 << QStringList{"2 Empresa Dos"};
        QTest::newRow("locate: a known and an unknown company")
            << "locate" << 1 << 2026 << QStringList{"3 Empresa Tres", "99 "};
        // The current company is 1 and the row belongs to 2, which proves that the detail takes
        // the company from the parameter row.
        QTest::newRow("last: a row of another company") << "last" << 2 << 2029 << QStringList();
    }

    void detailFollowsParameterRow()
    {
        QFETCH(QString, move);
        QFETCH(int, company);
        QFETCH(int, year);
        QFETCH(QStringList, detail);
        // Opening already leaves the dataset on (1, 2024), so the "open" case needs no branch
        // below.
        openParameters();
        if (move == QLatin1String("next"))
            dm().QryNmParpu->next();
        else if (move == QLatin1String("locate"))
            QVERIFY(locateParameter(1, 2026));
        else if (move == QLatin1String("last"))
            dm().QryNmParpu->last();
        QCOMPARE(dm().QryNmParpuCOD_EMPR->value(), QVariant(company));
        QCOMPARE(dm().QryNmParpuANO_PROC->value(), QVariant(year));
        SClientDataSet *d = dm().QryNmDpapu;
        // The test opens neither the detail nor the company list; both must have been opened by
        // the scroll rule of the parameter dataset.
        QVERIFY(d->isActive());
        QVERIFY(dm().QryEmpresas->isActive());
        QCOMPARE(d->paramByName("P_COD_EMPR")->value(), QVariant(company));
        QCOMPARE(d->paramByName("P_ANO_PROC")->value(), QVariant(year));
        // Giving the parameter a value must not change the SmallInt type it has in the design.
        QCOMPARE(d->paramByName("P_ANO_PROC")->dataType(), FieldType::SmallInt);
        QCOMPARE(detailRows(), detail);
        QCOMPARE(gInNroDetalles, detail.size());
    }

    // Without a current row the keys read as 0. The detail is still opened, with company 0 and
    // year 0, and so comes out empty instead of keeping the rows of an earlier header.
    void emptyParameterDatasetQueriesCompanyZero()
    {
        openParameters(QStringLiteral("WHERE 1 = 0"));
        QVERIFY(dm().QryNmParpu->isEmpty());
        QVERIFY(dm().QryNmDpapu->isActive());
        QVERIFY(dm().QryNmDpapu->isEmpty());
        QCOMPARE(dm().QryNmDpapu->paramByName("P_COD_EMPR")->value(), QVariant(0));
        QCOMPARE(dm().QryNmDpapu->paramByName("P_ANO_PROC")->value(), QVariant(0));
    }

    // --- Header and detail guards ------------------------------------------

    void newDetailWithoutHeaderRefused_data()
    {
        // "headerOpen" separates a parameter dataset that is open without rows from one that was
        // not opened at all. Both count as having no header.
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<bool>("headerOpen");
        QTest::newRow("parameter dataset empty") << "QryNmDpapu" << true;
        QTest::newRow("parameter dataset closed") << "QryNmDpapu" << false;
        QTest::newRow("second detail dataset, same rule") << "SClientDataSet1" << true;
    }

    void newDetailWithoutHeaderRefused()
    {
        QFETCH(QString, dataSet);
        QFETCH(bool, headerOpen);
        if (headerOpen)
            openParameters(QStringLiteral("WHERE 1 = 0"));
        auto *d = dm().findChild<SClientDataSet *>(dataSet);
        // An open but empty header has already opened QryNmDpapu through the scroll rule. In the
        // other cases the test opens the dataset itself for (1, 2026), which has two rows, so the
        // refusal does not depend on the detail being empty.
        if (!d->isActive()) {
            d->paramByName("P_COD_EMPR")->setAsSmallInt(1);
            d->paramByName("P_ANO_PROC")->setAsSmallInt(2026);
            d->open();
        }
        const int rows = d->recordCount();
        QCOMPARE(message([d] { d->append(); }), kSinEncabezado);
        // A refused append must leave no half-made row behind: the dataset is back in Browse with
        // the same number of rows.
        QCOMPARE(d->state(), DataSetState::Browse);
        QCOMPARE(d->recordCount(), rows);
    }

    // The company is the current one, the year the current parameter row's.
    void newDetailRow()
    {
        openParameters();
        QVERIFY(locateParameter(1, 2024));
        const QDateTime before = QDateTime::currentDateTime();
        dm().QryNmDpapu->append();
        QCOMPARE(dm().QryNmDpapuACT_USUA->value(), QVariant("MARTA"));
        QVERIFY(dm().QryNmDpapuACT_HORA->asDateTime() >= before.addMSecs(-1));
        QCOMPARE(dm().QryNmDpapuACT_ESTA->value(), QVariant("A"));
        QCOMPARE(dm().QryNmDpapuCOD_EMPR->value(), QVariant(1));
        QCOMPARE(dm().QryNmDpapuANO_PROC->value(), QVariant(2024));
        // The defaults leave the associated company to the user; it is the one part of the key
        // they cannot know.
        QVERIFY(dm().QryNmDpapuEMP_ASOC->isNull());
        dm().QryNmDpapuEMP_ASOC->setValue(3);
        // The lookup name follows the code at once, before the row is posted.
        QCOMPARE(dm().QryNmDpapuDtfNmbEmpresa->value(), QVariant("Empresa Tres"));
        dm().QryNmDpapu->post();
        QCOMPARE(stored("SELECT COUNT(*) FROM NM_DPAPU WHERE COD_EMPR = 1 AND ANO_PROC = 2024 AND "
                        "EMP_ASOC = 3"),
                 QVariant(1));
        // The row (1, 2024) had no details, so the count goes from 0 to 1 with the post.
        QCOMPARE(gInNroDetalles, 1);
    }

    void deleteRefusedWhileDetailShown()
    {
        openParameters();
        QVERIFY(locateParameter(1, 2026));
        // The two details from init(), companies 3 and 99. The one with an unknown company counts
        // like the other.
        QCOMPARE(gInNroDetalles, 2);
        const int rows = dm().QryNmParpu->recordCount();
        // The guard must stop the deletion before the row leaves the dataset, so afterwards the
        // row count and the current year are as they were.
        QCOMPARE(message([this] { dm().QryNmParpu->deleteRecord(); }), kConDetalles);
        QCOMPARE(dm().QryNmParpu->recordCount(), rows);
        QCOMPARE(dm().QryNmParpuANO_PROC->value(), QVariant(2026));
        // Deleting the details one by one brings the count down to 0, after which the same
        // deletion is accepted and reaches the table.
        while (!dm().QryNmDpapu->isEmpty())
            dm().QryNmDpapu->deleteRecord();
        QCOMPARE(gInNroDetalles, 0);
        dm().QryNmParpu->deleteRecord();
        QCOMPARE(dm().QryNmParpu->recordCount(), rows - 1);
        QCOMPARE(stored("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2026"),
                 QVariant(0));
    }

    // The count keeps its last value while the detail is closed; the guard
    // then lets the deletion go.
    void closedDetailIgnoredByGuard()
    {
        openParameters();
        QVERIFY(locateParameter(1, 2024));
        QCOMPARE(gInNroDetalles, 0);
        // The detail shown for another row (as a report walking the rows leaves it).
        dm().QryNmDpapu->close();
        // The parameter is set by hand, so the detail shows the two rows of 2026 while the
        // parameter dataset stays on 2024.
        dm().QryNmDpapu->paramByName("P_ANO_PROC")->setAsSmallInt(2026);
        dm().QryNmDpapu->open();
        QCOMPARE(gInNroDetalles, 2);
        dm().QryNmDpapu->close();
        QCOMPARE(gInNroDetalles, 2);
        // The count still says 2, but the detail is closed, so the guard does not hold back the
        // deletion of 2024.
        dm().QryNmParpu->deleteRecord();
        QCOMPARE(stored("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2024"),
                 QVariant(0));
    }

    void detailCountFollowsDetail()
    {
        openParameters();
        QVERIFY(locateParameter(1, 2026));
        QCOMPARE(gInNroDetalles, 2);
        dm().QryNmParpu->next(); // (1, 2027)
        QCOMPARE(gInNroDetalles, 0);
        // Going back reloads the detail, and the count follows it from 0 to 2 again.
        dm().QryNmParpu->prior();
        QCOMPARE(gInNroDetalles, 2);
        // The count also follows a deletion in the detail itself, without a move in the parameter
        // dataset.
        dm().QryNmDpapu->deleteRecord();
        QCOMPARE(gInNroDetalles, 1);
        dm().QryNmDpapu->append(); // a pending row is not counted until stored
        dm().QryNmDpapuEMP_ASOC->setValue(2);
        QCOMPARE(gInNroDetalles, 1);
        dm().QryNmDpapu->post();
        QCOMPARE(gInNroDetalles, 2);
        // The header is closed first, then the detail. Closing either leaves the count alone, so
        // its value means something only while the detail is open.
        dm().QryNmParpu->close();
        dm().QryNmDpapu->close();
        QCOMPARE(gInNroDetalles, 2);
    }

    // --- The join statement ------------------------------------------------

    void joinStatement_data()
    {
        // The same parameter rows as in calculatedNames_data(), without a current company, since
        // the statement takes the company from the row.
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("year");
        QTest::addColumn<QVariantList>("names"); // as the calculated fields are named
        const QVariant none;
        QTest::newRow("every code matched")
            << 1 << 2024
            << QVariantList{"Sueldo", "Horas extras", "Excedente", "Complementaria", "Activos"};
        QTest::newRow("prototype code unmatched")
            << 1 << 2025
            << QVariantList{"Sueldo", "Horas extras", "Excedente", "Complementaria", none};
        QTest::newRow("codes of 0")
            << 1 << 2026
            << QVariantList{"Concepto cero", "Concepto cero", "Provisión cero", "Clase cero",
                            "Prototipo cero"};
        QTest::newRow("every code unmatched")
            << 1 << 2027 << QVariantList{none, none, none, none, none};
        QTest::newRow("every code empty")
            << 1 << 2028 << QVariantList{none, none, none, none, none};
        // The concept table is joined twice under two aliases, so one code may serve both names.
        QTest::newRow("both concepts with the same code")
            << 2 << 2025 << QVariantList{"Sueldo dos", "Sueldo dos", none, none, none};
        // Company 2 has no concept 2 but does have concept 1, "Sueldo dos"; the other three codes
        // find nothing there.
        QTest::newRow("names of the row's own company")
            << 2 << 2029 << QVariantList{none, "Sueldo dos", none, none, none};
    }

    // One row per parameter row, through the parameter provider.
    void joinStatement()
    {
        QFETCH(int, company);
        QFETCH(int, year);
        QFETCH(QVariantList, names);
        // A dataset of its own, without designed fields, so its columns are those the statement
        // returns.
        SClientDataSet d;
        d.setRemoteServer(ventana->DCOMCnction);
        d.ProviderName = QStringLiteral("DtsPNmParpu");
        d.setCommandText(QString::fromUtf16(DNmParpu::cSqlReportes));
        d.open();
        // The left joins keep rows whose codes have no match, and no lookup may match twice.
        // Either mistake would change the count.
        QCOMPARE(d.recordCount(), stored("SELECT COUNT(*) FROM NM_PARPU").toInt());
        QStringList columns;
        for (const Field *field : d.fields())
            columns << field->fieldName().toUpper();
        // Names and order must agree with the fields of the module, apart from CAS_CONT, which the
        // statement does not select. Upper case on both sides leaves letter case out of the
        // comparison.
        QStringList expectedColumns;
        for (const Field *field : dm().QryNmParpu->fields()) {
            if (field->fieldName() != QLatin1String("CAS_CONT"))
                expectedColumns << field->fieldName().toUpper();
        }
        QCOMPARE(columns, expectedColumns);
        QVERIFY(d.locate(QStringLiteral("COD_EMPR;ANO_PROC"), QVariantList{company, year}));
        // The statement selects a constant blank under this name, so the value is one blank and
        // not null as in the calculated field.
        QCOMPARE(d.fieldByName("DtfNmbEmpresa")->value(), QVariant(" "));
        QVariantList got;
        for (const char *name :
             {"DtfNmbCodConc", "DtfNmbCodCoca", "DtfNmbPrex", "DtfNmbTnno", "DtfNmbPrin"})
            got << d.fieldByName(QString::fromLatin1(name))->value();
        QCOMPARE(got, names);
    }
};

// Runs on a core application without a graphical interface, so the test needs no display.
QTEST_GUILESS_MAIN(TstDNmParpu)
#include "tst_dnmparpu.moc"
