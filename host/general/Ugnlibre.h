#pragma once

#include "platform/ui/datamodule.h"

#include <QDateTime>

// The host's shared data module: helpers every program of the suite uses.
namespace Ugnlibre {

class TDtmGnLibre : public platform::ui::DataModule
{
    Q_OBJECT

public:
    TDtmGnLibre();
    ~TDtmGnLibre() override;

    // The calendar year of the date (local time).
    int Year(const QDateTime &ADate) const;

    // ReConsultar (re-query a client dataset with its parameter values in
    // order) joins here with the client dataset of the component package.
};

// The instance. The host creates it through the application object at start-up,
// before it loads any module, and frees it at the end.
extern TDtmGnLibre *DtmGnLibre;

} // namespace Ugnlibre
