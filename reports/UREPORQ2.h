#pragma once

#include "platform/report/report.h"
#include "platform/ui/form.h"
#include "platform/ui/printersetupdialog.h"

namespace UREPORQ2 {

// Base of the module's banded report forms: the common page frame of the
// suite's listings. The form itself is never shown.
class TRptReporteMaestro : public platform::ui::Form
{
    Q_OBJECT

public:
    TRptReporteMaestro();
    ~TRptReporteMaestro() override;

    // The page frame's report; a derived form binds its dataset and bands.
    platform::report::Report *QCKReporte;
    // The page set-up of the window's print commands.
    platform::ui::PrinterSetupDialog *PrinterSetupDialog1;
};

} // namespace UREPORQ2
