#pragma once

#include "reports/UREPORQ2.h"

namespace RNmParpu {

// The banded listing of the profit-sharing parameters: the frame's page,
// a detail band of captioned values per row of QryNmParpu and, below it, a
// sub-detail band with the associated companies of the row (QryNmDpapu).
// Needs the data module DtmNmParpu.
class TRptNmParpu : public UREPORQ2::TRptReporteMaestro
{
    Q_OBJECT

public:
    TRptNmParpu();
    ~TRptNmParpu() override;

    void FormCreate(QObject *Sender) override;
    // Rewrites the per-row captions; never suppresses the band.
    void DetailBand1BeforePrint(platform::report::Band &Sender, bool &PrintBand);
    // Suppresses the band under rows settled per company.
    void QRSubDetail1BeforePrint(platform::report::Band &Sender, bool &PrintBand);

private:
    // Sets a caption on the band being printed and in the design, so it
    // carries over to the next band and the next run.
    void Caption(platform::report::Band &ABand, const QString &AElement, const QString &ACaption);
};

// Set while the module loads, valid until it unloads.
extern TRptNmParpu *RptNmParpu;

} // namespace RNmParpu
