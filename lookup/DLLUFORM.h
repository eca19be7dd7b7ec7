#pragma once

#include "platform/ui/form.h"

namespace DLLUFORM {

// The module's pick-from-list dialog that the lookup buttons run.
class TCaptura : public platform::ui::Form
{
    Q_OBJECT

public:
    TCaptura();
    ~TCaptura() override;
};

// Set while the module loads, valid until it unloads.
extern TCaptura *Captura;

} // namespace DLLUFORM
