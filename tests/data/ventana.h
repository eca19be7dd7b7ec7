#pragma once

#include "host/core/Usdcomconnection.h"
#include "platform/ui/forms/datamodule.h"

// Stands in for the maintenance window where the data module runs without
// it (tests and benchmarks): what the datasets need of the window is its
// connection, found by the window's name.
class TVentana final : public platform::ui::DataModule
{
public:
    TVentana()
    {
        setObjectName(QStringLiteral("FrmNmParpu"));
        DCOMCnction = new Usdcomconnection::SDCOMConnection(this);
        DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    }
    Usdcomconnection::SDCOMConnection *DCOMCnction;
};
