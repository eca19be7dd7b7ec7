/*
 * Turns the conditions of a query by example into a new statement for one client dataset. A click
 * goes through Ejecutar to the dialog, which calls back into Consultar; that builds the filter and
 * hands it to Aplicar, where the dataset's statement and parameters are swapped. SetDataset has to
 * come first, while the dataset still carries its bare statement, because later queries are built
 * on the text saved then. Consultar and Vquery touch the conditions in force only after Aplicar
 * returns, so a failed query leaves them as they were.
 */
#include "host/core/Uvsdbqbe.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvglifos.h"
#include "host/core/Uvsdbqbedialogo_p.h"
#include "platform/db/field.h"
#include "platform/db/param.h"
#include "platform/ui/app/guard.h"

namespace Uvsdbqbe {

using platform::db::Field;
using platform::db::FieldKind;
using platform::remote::FieldType;
using Usclientdataset::SClientDataSet;

TVSDBQbe::TVSDBQbe(QWidget *parent) : platform::ui::SpeedButton(parent)
{
    setFlat(true);
    setGlyph(Uvglifos::GlifoQbe(), 2);
    connect(this, &QToolButton::clicked, this,
            [this] { platform::ui::guarded([this] { Ejecutar(); }); });
}

TVSDBQbe::~TVSDBQbe() = default;

// The base is a copy of the text: a later change of the dataset's CommandText is not followed
// until SetDataset is called again.
void TVSDBQbe::SetDataset(SClientDataSet *ADataset)
{
    m_dataset = ADataset;
    m_base = ADataset ? ADataset->commandText() : QString();
    m_condiciones.clear();
    m_parametros.clear();
}

SClientDataSet *TVSDBQbe::DatasetRequerido() const
{
    if (!m_dataset) {
        throw platform::core::Exception(
            QStringLiteral("El botón de consulta «%1» no tiene un conjunto de datos asignado.")
                .arg(objectName()));
    }
    return m_dataset;
}

void TVSDBQbe::Inicializar(bool AAbrir)
{
    m_condiciones.clear();
    if (AAbrir)
        Vquery(QString());
}

void TVSDBQbe::Vquery(const QString &ACondicion)
{
    Aplicar(ACondicion, {});
    m_condiciones.clear();
}

void TVSDBQbe::Consultar(const QList<TCondicionQbe> &ACondiciones)
{
    // A refused condition raises here, before the dataset is touched.
    const TFiltroQbe filtro = ConstruirFiltro(ACondiciones);
    Aplicar(filtro.Texto, filtro.Parametros);
    m_condiciones.clear();
    for (const TCondicionQbe &c : ACondiciones) {
        if (!c.Valor.trimmed().isEmpty())
            m_condiciones.append(c);
    }
}

void TVSDBQbe::Aplicar(const QString &ACondicion, const QList<TParametroQbe> &AParametros)
{
    SClientDataSet *ds = DatasetRequerido();
    const QString texto = m_base + ACondicion;
    // The values count as well as the text: "= :QBE_1" with 5 and then with 7 gives the same
    // statement but is a new query.
    const bool laMisma =
        ds->isActive() && ds->commandText() == texto && m_parametros == AParametros;
    if (!Refrescar && laMisma)
        return;
    // The same query again is a refresh: the rows come afresh from the server.
    if (laMisma)
        ds->ForgetReads();
    // Must run before the close inside poner: a refused post raises here, with the old statement
    // and parameters still in place.
    ds->checkBrowseMode();

    const QString textoAnterior = ds->commandText();
    // This must be a copy, since poner empties m_parametros before it adds the parameters it was
    // given.
    const QList<TParametroQbe> anteriores = m_parametros;
    const bool abierto = ds->isActive();
    // Serves both the change and the way back. It removes by name just the parameters listed in
    // m_parametros, which is how the dataset's own parameters survive.
    const auto poner = [&](const QString &sentencia, const QList<TParametroQbe> &parametros) {
        ds->close();
        for (const TParametroQbe &p : std::as_const(m_parametros))
            ds->params().remove(p.Nombre);
        m_parametros.clear();
        for (const TParametroQbe &p : parametros) {
            ds->params().add(p.Nombre, p.Tipo)->setValue(p.Valor);
            m_parametros.append(p);
        }
        ds->setCommandText(sentencia);
    };
    poner(texto, AParametros);
    try {
        ds->open();
    } catch (...) {
        poner(textoAnterior, anteriores);
        if (abierto) {
            try {
                ds->open();
            } catch (...) {
                // The error of the new query is the one to report; the dataset stays closed.
            }
        }
        // Rethrows the new query's error even if the reopening above failed too, as that inner
        // error ended with its own handler.
        throw;
    }
}

QList<Field *> TVSDBQbe::CamposConsultables() const
{
    QList<Field *> campos;
    if (!m_dataset)
        return campos;
    for (Field *campo : m_dataset->fields()) {
        if (campo->fieldKind() == FieldKind::Data && campo->isVisible() &&
            campo->dataType() != FieldType::Blob &&
            Uvsdbqbefiltro::EsIdentificador(campo->fieldName()))
            campos.append(campo);
    }
    return campos;
}

TFiltroQbe TVSDBQbe::ConstruirFiltro(const QList<TCondicionQbe> &ACondiciones) const
{
    QList<Uvsdbqbefiltro::TCampoQbe> campos;
    for (const Field *campo : CamposConsultables()) {
        // The lambda keeps a bare Field pointer, which is enough because the list of fields lives
        // no longer than this call.
        campos.append({campo->fieldName(), campo->dataType(), campo->displayLabel(),
                       [campo](const QString &texto) { return campo->convert(texto); }});
    }
    Uvsdbqbefiltro::TOpcionesQbe opciones;
    opciones.ConWhere = Tag == 1;
    opciones.SQLUpperCase = SQLUpperCase;
    opciones.FormatoFecha = FormatoFecha;
    opciones.UsarFormatoFecha = UsarFormatoFecha;
    return Uvsdbqbefiltro::ConstruirFiltro(campos, ACondiciones, opciones);
}

bool TVSDBQbe::Ejecutar()
{
    DatasetRequerido();
    const QList<Field *> campos = CamposConsultables();
    if (campos.isEmpty()) {
        throw platform::core::Exception(
            QStringLiteral("No hay campos por los que consultar: abra primero la consulta."));
    }
    return DialogoQbe(*this, campos, PermiteFiltro ? m_condiciones : QList<TCondicionQbe>(),
                      window());
}

} // namespace Uvsdbqbe
