#include "reports/UREPORQ2.h"

namespace UREPORQ2 {

TRptReporteMaestro::TRptReporteMaestro()
{
    setObjectName(QStringLiteral("RptReporteMaestro"));
    setWindowTitle(QStringLiteral("RptReporteMaestro"));
    resize(898, 533);
}

TRptReporteMaestro::~TRptReporteMaestro() = default;

} // namespace UREPORQ2
