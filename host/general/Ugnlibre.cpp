/*
 * Works out the calendar year of a moment and runs a client dataset again with new parameter
 * values.
 */
#include "host/general/Ugnlibre.h"

#include "host/core/Usclientdataset.h"
#include "platform/core/exception.h"

namespace Ugnlibre {

TDtmGnLibre *DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre()
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

TDtmGnLibre::~TDtmGnLibre() = default;

int TDtmGnLibre::Year(const QDateTime &ADate) const
{
    // Converts before taking the year: 1 January 02:00 UTC gives the previous year where local
    // time is five hours behind.
    return ADate.toLocalTime().date().year();
}

void TDtmGnLibre::ReConsultar(Usclientdataset::SClientDataSet *ADataSet,
                              const QVariantList &AValores)
{
    ADataSet->close();
    platform::db::Params &params = ADataSet->params();
    if (AValores.size() > params.count()) {
        throw platform::core::Exception(
            QStringLiteral(
                "Hay más valores (%1) que parámetros (%2) para el conjunto de datos «%3».")
                .arg(AValores.size())
                .arg(params.count())
                .arg(ADataSet->objectName()));
    }
    // With fewer values than parameters the loop stops early and leaves the rest untouched; an
    // empty list just closes and reopens.
    for (qsizetype i = 0; i < AValores.size(); ++i)
        params.at(int(i))->setValue(AValores[i]);
    ADataSet->open();
}

} // namespace Ugnlibre
