#pragma once

#include "reports/UREPORQ2.h"

namespace RNmParpu {

// The banded listing of the profit-sharing parameters.
class TRptNmParpu : public UREPORQ2::TRptReporteMaestro
{
    Q_OBJECT

public:
    TRptNmParpu();
    ~TRptNmParpu() override;
};

// Set while the module loads, valid until it unloads.
extern TRptNmParpu *RptNmParpu;

} // namespace RNmParpu
