#pragma once

#include "host/general/UFormaMaestro.h"

namespace UNmParpu {

// The maintenance window of the profit-sharing parameters, the window the host embeds.
class TFrmNmParpu : public UFormaMaestro::TfrmFormaMaestro
{
    Q_OBJECT

public:
    TFrmNmParpu();
    ~TFrmNmParpu() override;
};

// Set while the module loads, valid until it unloads.
extern TFrmNmParpu *FrmNmParpu;

} // namespace UNmParpu
