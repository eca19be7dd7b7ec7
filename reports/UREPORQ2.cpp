#include "reports/UREPORQ2.h"

namespace UREPORQ2 {

TRptReporteMaestro::TRptReporteMaestro()
{
    setObjectName(QStringLiteral("RptReporteMaestro"));
    setWindowTitle(QStringLiteral("RptReporteMaestro"));
    resize(898, 533);

    QCKReporte = new platform::report::Report(this);
    QCKReporte->setObjectName(QStringLiteral("QCKReporte"));
    QCKReporte->model().name = QStringLiteral("QCKReporte");
    QCKReporte->model().page.paperMm = QSizeF(215.9, 279.4);
    QCKReporte->model().page.paperCode = 1;
    QCKReporte->model().page.orientation = QPageLayout::Portrait;
    QCKReporte->model().page.marginsMm = QMarginsF(10.0, 10.0, 10.0, 10.0);

    PrinterSetupDialog1 = new platform::ui::PrinterSetupDialog(this);
    PrinterSetupDialog1->setObjectName(QStringLiteral("PrinterSetupDialog1"));
}

TRptReporteMaestro::~TRptReporteMaestro() = default;

} // namespace UREPORQ2
