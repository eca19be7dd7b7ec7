// The history of a parameter row as the user sees it: the server's entries
// turned into lines with the window's captions and display formats, the
// read-only dialog that lists them and the report that prints them.
#include "forms/UNmParpuHistorial.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/param.h"
#include "platform/db/rowcursor.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/controls/grid/dbgrid.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using DNmParpu::DtmNmParpu;
using platform::core::Exception;
using platform::remote::DataPacket;
using platform::remote::FieldDef;
using platform::remote::FieldType;
using Usclientdataset::SClientDataSet;

namespace UNmParpuHistorial {

namespace {

// Joins the report model to its data: the line band, each data text and bindDataSet all use this
// name, so it has to be the same in the three places for the printed lines to find their rows.
const QString kNombreLineas = QStringLiteral("Historial");

// The lines as a dataset of their own: the grid and the report read it;
// nothing writes it.
class TDtsLineas final : public platform::db::DataSet
{
public:
    explicit TDtsLineas(const QList<TLineaHistorial> &ALineas) : m_lineas(ALineas) {}

protected:
    // Builds the packet from the list in memory, without any request to the server. Rows are
    // positional: the values appended for each line follow the order of the fields declared here,
    // so a new field needs its value at the same position.
    DataPacket fetchData() override
    {
        DataPacket packet;
        const auto campo = [](const char *nombre, FieldType tipo, int largo) {
            FieldDef f;
            f.name = QString::fromLatin1(nombre);
            f.type = tipo;
            f.size = largo;
            return f;
        };
        packet.fields = {
            campo("FECHA", FieldType::DateTime, 0),    campo("USUARIO", FieldType::String, 8),
            campo("CAMBIO", FieldType::String, 40),    campo("CAMPO", FieldType::String, 60),
            campo("ANTERIOR", FieldType::String, 200), campo("NUEVO", FieldType::String, 200)};
        for (const TLineaHistorial &l : m_lineas)
            packet.rows.append({l.Fecha, l.Usuario, l.Cambio, l.Campo, l.Anterior, l.Nuevo});
        return packet;
    }
    // Refuses a change by throwing, so the lines stay as they were read even if something other
    // than the read-only grid posts one.
    DataPacket storeChange(const platform::remote::RowChange &) override
    {
        throw Exception(QStringLiteral("El historial de cambios no se puede modificar."));
    }

private:
    QList<TLineaHistorial> m_lineas;
};

// Field name and caption of each column, in printing order. ModeloReporte pairs entry i with width
// i of its own array, and the dialog looks every name up among the fields of TDtsLineas, so a new
// entry needs both a width and a field.
const QList<std::pair<const char *, const char *>> kTitulos{
    {"FECHA", "Fecha y hora"}, {"USUARIO", "Usuario"},         {"CAMBIO", "Cambio"},
    {"CAMPO", "Campo"},        {"ANTERIOR", "Valor anterior"}, {"NUEVO", "Valor nuevo"}};

// Words the change by table and type: an insert reads "Empresa asociada añadida" for NM_DPAPU and
// "Alta" for another table. A type other than "insert" or "delete" counts as a modification. The
// table name is compared without regard to case, the type exactly.
QString tipoCambio(const QString &ATabla, const QString &ATipo)
{
    const bool asociada = ATabla.compare(QLatin1String("NM_DPAPU"), Qt::CaseInsensitive) == 0;
    if (ATipo == QLatin1String("insert"))
        return asociada ? QStringLiteral("Empresa asociada añadida") : QStringLiteral("Alta");
    if (ATipo == QLatin1String("delete"))
        return asociada ? QStringLiteral("Empresa asociada quitada") : QStringLiteral("Baja");
    return asociada ? QStringLiteral("Empresa asociada modificada")
                    : QStringLiteral("Modificación");
}

// Names of the codes of one company, read once per dialog and table.
class TNombres final
{
public:
    explicit TNombres(int AEmpresa) : m_empresa(AEmpresa) {}

    // "code - name" where the window shows a name beside the code (or the
    // caption of the choice), else the field's own display text.
    QString Texto(platform::db::Field *ACampo, const QJsonValue &AValor)
    {
        // A value absent from the entry arrives as undefined and is shown as empty text, the same
        // as a stored null.
        if (AValor.isNull() || AValor.isUndefined())
            return QString();
        const QString columna = ACampo->fieldName().toUpper();
        const QVariant valor =
            AValor.isDouble() ? QVariant(AValor.toDouble()) : QVariant(AValor.toString());
        // The choice is shown by its caption; a letter other than E or G goes on to the field's
        // display text below.
        if (columna == QLatin1String("TIP_LIQU")) {
            if (valor.toString() == QLatin1String("E"))
                return QStringLiteral("Empresa");
            if (valor.toString() == QLatin1String("G"))
                return QStringLiteral("Grupo");
        }
        if (columna == QLatin1String("TOP_TIPO")) {
            static const QStringList tipos{
                QStringLiteral("Proporcional"), QStringLiteral("Empleado Completo"),
                QStringLiteral("Carga Completa"), QStringLiteral("Solo Empleado"),
                QStringLiteral("Solo Carga")};
            const int tipo = valor.toInt();
            // Text that is not a number converts to 0 and would read as "Proporcional", hence the
            // test that the JSON value is a number. A 2 gives "Carga Completa"; a 7 is out of
            // range and falls through to the display text.
            if (AValor.isDouble() && tipo >= 0 && tipo < tipos.size())
                return tipos.at(tipo);
        }
        // The name is added only when one is found: display text 12 with the name Sueldo gives "12
        // - Sueldo", while an unknown code leaves just "12".
        const QString texto = ACampo->displayTextOf(valor);
        const QString nombre = Nombre(columna, valor.toInt());
        return nombre.isEmpty() ? texto : texto + QStringLiteral(" - ") + nombre;
    }

private:
    // Chooses the source of the name by column, which the caller passes in upper case. An empty
    // result means the column has no names or the code is not among them, and Texto then shows the
    // value alone.
    QString Nombre(const QString &AColumna, int ACodigo)
    {
        if (AColumna == QLatin1String("COD_CONC") || AColumna == QLatin1String("COD_COCA"))
            return Lista(QStringLiteral("conceptos"), DtmNmParpu->QryNmConse,
                         QStringLiteral("cod_conc"), QStringLiteral("nom_conc"))
                .value(ACodigo);
        if (AColumna == QLatin1String("EMP_ASOC") || AColumna == QLatin1String("COD_EMPR"))
            return Lista(QStringLiteral("empresas"), DtmNmParpu->QryEmpresas,
                         QStringLiteral("COD_EMPR"), QStringLiteral("NOM_EMPR"))
                .value(ACodigo);
        // The names for this column and the next two are requested from the server, and only when
        // a history line first needs them.
        if (AColumna == QLatin1String("COD_PREX"))
            return Consulta(QStringLiteral("nm_bepro"), QStringLiteral("cod_prov"),
                            QStringLiteral("nom_prov"))
                .value(ACodigo);
        if (AColumna == QLatin1String("COD_TNNO"))
            return Consulta(QStringLiteral("nm_tnomi"), QStringLiteral("cod_tnom"),
                            QStringLiteral("nom_tnom"))
                .value(ACodigo);
        if (AColumna == QLatin1String("COD_PRIN"))
            return Consulta(QStringLiteral("nm_tprot"), QStringLiteral("cod_prot"),
                            QStringLiteral("nom_prot"))
                .value(ACodigo);
        return QString();
    }

    // The names a dataset of the data module holds (open: the window keeps
    // them for the current company).
    const QHash<int, QString> &Lista(const QString &AClave, SClientDataSet *ADataSet,
                                     const QString &ACodigo, const QString &ANombre)
    {
        // The first call for a key decides its content for the life of this object, even when the
        // dataset was null or closed and the list stayed empty. The reference returned points into
        // m_listas, where a later insertion may invalidate it, so callers take their value from it
        // at once.
        auto it = m_listas.find(AClave);
        if (it != m_listas.end())
            return *it;
        QHash<int, QString> nombres;
        if (ADataSet && ADataSet->isActive()) {
            const platform::db::RowCursor filas(ADataSet);
            // Codes are the keys: if a code comes twice, the later row's name replaces the earlier
            // one. Names lose their surrounding blanks.
            for (int i = 0; i < filas.rowCount(); ++i)
                nombres.insert(filas.value(i, ACodigo).toInt(),
                               filas.value(i, ANombre).toString().trimmed());
        }
        return *m_listas.insert(AClave, nombres);
    }

    // The names of one table of the company, in one request.
    const QHash<int, QString> &Consulta(const QString &ATabla, const QString &ACodigo,
                                        const QString &ANombre)
    {
        // Looked up before the dataset is created, so that further codes of the same table cost no
        // request.
        auto it = m_listas.find(ATabla);
        if (it != m_listas.end())
            return *it;
        SClientDataSet consulta;
        consulta.ProviderName = QStringLiteral("DtsPTemporal");
        consulta.setRemoteServer(UNmParpu::FrmNmParpu->DCOMCnction);
        // Table and column names cannot be bound as parameters, so they are put into the text;
        // they come from the literals in Nombre. The company goes as a parameter. For COD_PREX the
        // text is SELECT cod_prov, nom_prov FROM nm_bepro WHERE cod_empr = :P_COD_EMPR.
        consulta.setCommandText(QStringLiteral("SELECT %1, %2 FROM %3 WHERE cod_empr = :P_COD_EMPR")
                                    .arg(ACodigo, ANombre, ATabla));
        consulta.params()
            .add(QStringLiteral("P_COD_EMPR"), FieldType::Integer)
            ->setValue(qint32(m_empresa));
        consulta.open();
        // Lista copies the names into the cache under the table name while the local dataset is
        // still open; the dataset ends with this method.
        return Lista(ATabla, &consulta, ACodigo, ANombre);
    }

    int m_empresa;
    // Code-to-name lists by key. "conceptos", "empresas" and the table names share this one map,
    // so a new key must differ from all of them.
    QHash<QString, QHash<int, QString>> m_listas;
};

// Lays out the page in millimetres: a header with the title and the record, the column captions,
// one band repeated for each line, and a footer with the page number. Only the structure is made
// here; the dialog binds the rows afterwards.
platform::report::ReportModel ModeloReporte(const QString &ATitulo)
{
    using namespace platform::report;
    ReportModel model = newReportModel();
    model.name = QStringLiteral("Historial");
    model.title = QStringLiteral("Historial de cambios");
    const auto texto = [](ElementKind AKind, const QString &ANombre, const QRectF &ARect,
                          const QString &ATexto, bool ANegrita = false, double APuntos = 8) {
        Element e;
        e.kind = AKind;
        e.name = ANombre;
        e.rectMm = ARect;
        e.text = ATexto;
        e.font.pointSize = APuntos;
        e.font.bold = ANegrita;
        return e;
    };
    Band titulo;
    titulo.kind = BandKind::PageHeader;
    titulo.name = QStringLiteral("Titulo");
    titulo.heightMm = 16;
    titulo.elements.append(texto(ElementKind::Label, QStringLiteral("LblTitulo"),
                                 QRectF(0, 0, 195, 7), QStringLiteral("Historial de cambios"), true,
                                 13));
    titulo.elements.append(
        texto(ElementKind::Label, QStringLiteral("LblRegistro"), QRectF(0, 8, 195, 5), ATitulo));
    Band columnas;
    columnas.kind = BandKind::ColumnHeader;
    columnas.name = QStringLiteral("Columnas");
    columnas.heightMm = 6;
    Band lineas;
    lineas.kind = BandKind::MasterData;
    lineas.name = QStringLiteral("Lineas");
    lineas.dataSet = kNombreLineas;
    lineas.heightMm = 5;
    // Values may be longer than their column. The data texts grow in height, and the band has to
    // stretch with them to make room.
    lineas.stretch = true;
    // One width per entry of kTitulos, in the same order. They add up to 195, the width of the
    // title labels and the right edge of the page number, so widening one column means narrowing
    // another.
    const double anchos[] = {32, 16, 35, 40, 36, 36};
    double x = 0;
    for (int i = 0; i < kTitulos.size(); ++i) {
        const QString campo = QString::fromLatin1(kTitulos[i].first);
        Element cabecera =
            texto(ElementKind::Label, QStringLiteral("Lbl") + campo, QRectF(x, 0, anchos[i], 5),
                  QString::fromUtf8(kTitulos[i].second), true);
        cabecera.frame.bottom = true;
        columnas.elements.append(cabecera);
        // One millimetre narrower than its column, to keep neighbouring values apart: CAMBIO
        // starts at 48 and ends at 82, and CAMPO starts at 83.
        Element dato = texto(ElementKind::DataText, QStringLiteral("Dat") + campo,
                             QRectF(x, 0.5, anchos[i] - 1, 4), QString());
        dato.dataSet = kNombreLineas;
        dato.dataField = campo;
        dato.stretch = StretchMode::Grow;
        lineas.elements.append(dato);
        x += anchos[i];
    }
    Band pie;
    pie.kind = BandKind::PageFooter;
    pie.name = QStringLiteral("Pie");
    pie.heightMm = 6;
    Element pagina = texto(ElementKind::SystemData, QStringLiteral("Pagina"), QRectF(150, 1, 45, 4),
                           QStringLiteral("Página "));
    pagina.system = SystemField::PageNumber;
    pagina.alignment = Qt::AlignRight | Qt::AlignTop;
    pie.elements.append(pagina);
    model.bands = {titulo, columnas, lineas, pie};
    return model;
}

} // namespace

// Reads the stored entries of the current parameter row and turns them into display lines, in the
// order the server returns them. An entry gives one line for each changed column the window knows,
// or a single line without a column when there is none. Throws when there is no row or the row is
// still being inserted.
QList<TLineaHistorial> LeerHistorial()
{
    SClientDataSet *fila = DtmNmParpu->QryNmParpu;
    if (!fila->isActive() || fila->isEmpty())
        throw Exception(QStringLiteral("No hay un registro de parámetros cuyo historial mostrar."));
    // A row being inserted does have a company and a year in its fields, but nothing is stored for
    // it yet, so it is refused before a request is made.
    if (fila->state() == platform::db::DataSetState::Insert)
        throw Exception(QStringLiteral("El registro aún no se ha guardado; no tiene historial."));
    const int empresa = DtmNmParpu->QryNmParpuCOD_EMPR->asInteger();
    // Company and year joined by a bar, as in "3|2024". Order and separator have to match the key
    // the entries are stored under, or no entry is found.
    const QString llave =
        QStringLiteral("%1|%2").arg(empresa).arg(DtmNmParpu->QryNmParpuANO_PROC->asInteger());

    SClientDataSet historial;
    historial.ProviderName = QStringLiteral("DtsPHistorial");
    historial.setRemoteServer(UNmParpu::FrmNmParpu->DCOMCnction);
    historial.params()
        .add(QStringLiteral("P_COD_EMPR"), FieldType::SmallInt)
        ->setValue(qint16(empresa));
    historial.params().add(QStringLiteral("P_LLAVE"), FieldType::String)->setValue(llave);
    historial.open();

    // Created once, outside the loop, so that all entries share its cached names.
    TNombres nombres(empresa);
    QList<TLineaHistorial> lineas;
    const platform::db::RowCursor entradas(&historial);
    for (int i = 0; i < entradas.rowCount(); ++i) {
        // Each entry is JSON text: an object with the table and an array of columns, each with
        // name, old and new. Text that does not parse gives an empty object, which ends as one
        // line with only the date, the user and the change.
        const QJsonObject entrada =
            QJsonDocument::fromJson(entradas.value(i, QStringLiteral("entry")).toString().toUtf8())
                .object();
        const QString tabla = entrada.value(QLatin1String("table")).toString();
        const bool asociada = tabla.compare(QLatin1String("NM_DPAPU"), Qt::CaseInsensitive) == 0;
        // Captions and display formats come from the dataset that holds the entry's table; a table
        // other than NM_DPAPU is read against the parameter row's fields.
        SClientDataSet *campos = asociada ? DtmNmParpu->QryNmDpapu : DtmNmParpu->QryNmParpu;
        TLineaHistorial linea;
        linea.Fecha = entradas.value(i, QStringLiteral("stamp")).toDateTime();
        linea.Usuario = entradas.value(i, QStringLiteral("account")).toString();
        linea.Cambio = tipoCambio(tabla, entradas.value(i, QStringLiteral("kind")).toString());
        bool alguna = false;
        for (const QJsonValue &c : entrada.value(QLatin1String("columns")).toArray()) {
            const QJsonObject columna = c.toObject();
            const QString nombre = columna.value(QLatin1String("name")).toString();
            // An associated company's row names its parameter row by the
            // same company and year: only the company associated tells.
            if (asociada && nombre.compare(QLatin1String("EMP_ASOC"), Qt::CaseInsensitive) != 0)
                continue;
            // A column without a field in the dataset has no caption or format to show it with, so
            // it is left out.
            platform::db::Field *campo = campos->findField(nombre);
            if (!campo)
                continue;
            // Each column starts from a copy of the entry's common part, so a modification of
            // three known columns gives three lines with the same date, user and change.
            TLineaHistorial l = linea;
            l.Campo = campo->displayLabel();
            l.Anterior = nombres.Texto(campo, columna.value(QLatin1String("old")));
            l.Nuevo = nombres.Texto(campo, columna.value(QLatin1String("new")));
            lineas.append(l);
            alguna = true;
        }
        // Keeps the entry visible when none of its columns could be shown; otherwise the change
        // would vanish from the history.
        if (!alguna)
            lineas.append(linea);
    }
    return lineas;
}

// Opens the lines as a dataset and hands that same dataset to the grid and to the report, so what
// is printed is what is listed. The dialog owns the dataset and the report; the widgets and the
// data source belong to it as Qt children.
TFrmHistorial::TFrmHistorial(const QString &ATitulo, const QList<TLineaHistorial> &ALineas,
                             QWidget *parent)
    : QDialog(parent), m_lineas(std::make_unique<TDtsLineas>(ALineas)),
      m_reporte(std::make_unique<platform::report::Report>())
{
    setObjectName(QStringLiteral("FrmHistorial"));
    setWindowTitle(QStringLiteral("Historial de cambios"));
    resize(820, 420);
    m_lineas->setObjectName(QStringLiteral("CdsHistorial"));
    // The fields are described only in the packet fetchData returns, so the dataset is opened
    // before their captions are set.
    m_lineas->open();
    for (const auto &[campo, titulo] : kTitulos)
        m_lineas->fieldByName(QString::fromLatin1(campo))
            ->setDisplayLabel(QString::fromUtf8(titulo));

    auto *layout = new QVBoxLayout(this);
    auto *registro = new QLabel(ATitulo, this);
    registro->setObjectName(QStringLiteral("LblRegistro"));
    layout->addWidget(registro);
    m_fuente = new platform::db::DataSource(this);
    m_fuente->setDataSet(m_lineas.get());
    m_grid = new platform::ui::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGHistorial"));
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_fuente);
    m_grid->setColumns({{QStringLiteral("FECHA"), {}, 130},
                        {QStringLiteral("USUARIO"), {}, 70},
                        {QStringLiteral("CAMBIO"), {}, 150},
                        {QStringLiteral("CAMPO"), {}, 160},
                        {QStringLiteral("ANTERIOR"), {}, 140},
                        {QStringLiteral("NUEVO"), {}, 140}});
    layout->addWidget(m_grid, 1);
    if (ALineas.isEmpty()) {
        auto *vacio =
            new QLabel(QStringLiteral("No hay cambios guardados de este registro."), this);
        vacio->setObjectName(QStringLiteral("LblVacio"));
        layout->addWidget(vacio);
    }

    auto *botones = new QDialogButtonBox(this);
    QPushButton *imprimir =
        botones->addButton(QStringLiteral("&Imprimir..."), QDialogButtonBox::ActionRole);
    imprimir->setObjectName(QStringLiteral("BtnImprimir"));
    // With no lines there is nothing to print; the label added above tells the user why the grid
    // is empty.
    imprimir->setEnabled(!ALineas.isEmpty());
    QPushButton *cerrar =
        botones->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::RejectRole);
    cerrar->setObjectName(QStringLiteral("BtnCerrar"));
    layout->addWidget(botones);
    // Qt does not support exceptions leaving a slot, so printing, which may throw, runs inside
    // guarded.
    connect(imprimir, &QPushButton::clicked, this,
            [this] { platform::ui::guarded([this] { Imprimir(); }); });
    // The button box's own rejected signal is not connected here; the button's click is what
    // closes the dialog.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);

    m_reporte->setModel(ModeloReporte(ATitulo));
    // The name has to be the one the model's bands and data texts carry.
    m_reporte->bindDataSet(kNombreLineas, m_lineas.get());
}

// The report is bound to m_lineas, so it is released first, whatever the order in which the
// members are declared.
TFrmHistorial::~TFrmHistorial()
{
    m_reporte.reset();
}

// The dialog keeps ownership; the pointer is valid only while the dialog lives.
platform::db::DataSet *TFrmHistorial::Lineas() const
{
    return m_lineas.get();
}

void TFrmHistorial::Imprimir()
{
    m_reporte->showReport(true);
}

// Reads the history before creating the dialog, so an exception from LeerHistorial reaches the
// caller with no window opened. That call also guarantees a current row for the title, for example
// "Parámetros de la empresa 3, año de proceso 2024". The dialog is modal and lives on the stack:
// the function returns once it is closed.
void MostrarHistorial(QWidget *parent)
{
    const QList<TLineaHistorial> lineas = LeerHistorial();
    const QString titulo = QStringLiteral("Parámetros de la empresa %1, año de proceso %2")
                               .arg(DtmNmParpu->QryNmParpuCOD_EMPR->asInteger())
                               .arg(DtmNmParpu->QryNmParpuANO_PROC->asInteger());
    TFrmHistorial dialogo(titulo, lineas, parent);
    dialogo.exec();
}

} // namespace UNmParpuHistorial
