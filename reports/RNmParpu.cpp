#include "reports/RNmParpu.h"

namespace RNmParpu {

TRptNmParpu *RptNmParpu = nullptr;

TRptNmParpu::TRptNmParpu()
{
    setObjectName(QStringLiteral("RptNmParpu"));
    setWindowTitle(QStringLiteral("RptNmParpu"));
    resize(859, 728);
}

TRptNmParpu::~TRptNmParpu() = default;

} // namespace RNmParpu
