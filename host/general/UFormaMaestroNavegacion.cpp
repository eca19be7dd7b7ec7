#include "host/general/UFormaMaestro.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvsdbqbe.h"
#include "platform/core/convert.h"
#include "platform/db/param.h"
#include "platform/ui/app/application.h"

// The browse: the derived window's statement restricted to the current
// company, and the base it gives the queries by example.

using namespace platform::core;
using namespace platform::ui;

namespace UFormaMaestro {

namespace {

// The company is a bound parameter; the statement around it is the
// dataset's own. The result has its WHERE clause, which DBQbe1 must know
// (Tag 1) to narrow it with AND.
QString SentenciaNavegacion(const QString &ABase)
{
    return QStringLiteral("SELECT * FROM (%1) FRM WHERE COD_EMPR = :PSM_COD_EMPR").arg(ABase);
}

} // namespace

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
    datos->setCommandText(SentenciaNavegacion(FStSqlNavegacion));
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

} // namespace UFormaMaestro
