#include "host/general/Ugnlibre.h"

namespace Ugnlibre {

TDtmGnLibre *DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre()
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

TDtmGnLibre::~TDtmGnLibre() = default;

int TDtmGnLibre::Year(const QDateTime &ADate) const
{
    return ADate.toLocalTime().date().year();
}

} // namespace Ugnlibre
