#pragma once

#include "platform/ui/datamodule.h"

namespace DNmParpu {

// The module's data module: the parameter datasets and their rules.
class TDtmNmParpu : public platform::ui::DataModule
{
    Q_OBJECT

public:
    TDtmNmParpu();
    ~TDtmNmParpu() override;
};

// Set while the module loads, valid until it unloads.
extern TDtmNmParpu *DtmNmParpu;

} // namespace DNmParpu
