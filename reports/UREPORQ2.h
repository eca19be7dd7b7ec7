#pragma once

#include "platform/ui/form.h"

namespace UREPORQ2 {

// Base of the module's banded report forms: the common page frame of the
// suite's listings. The form itself is never shown.
class TRptReporteMaestro : public platform::ui::Form
{
    Q_OBJECT

public:
    TRptReporteMaestro();
    ~TRptReporteMaestro() override;
};

} // namespace UREPORQ2
