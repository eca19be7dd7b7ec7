#include "data/DNmParpu.h"

namespace DNmParpu {

TDtmNmParpu *DtmNmParpu = nullptr;

TDtmNmParpu::TDtmNmParpu()
{
    setObjectName(QStringLiteral("DtmNmParpu"));
}

TDtmNmParpu::~TDtmNmParpu() = default;

} // namespace DNmParpu
