#include "lookup/DLLUFORM.h"

namespace DLLUFORM {

TCaptura *Captura = nullptr;

TCaptura::TCaptura()
{
    setObjectName(QStringLiteral("Captura"));
    // The design caption; every run replaces it with the lookup's title.
    setWindowTitle(QStringLiteral(";"));
    resize(721, 409);
}

TCaptura::~TCaptura() = default;

} // namespace DLLUFORM
