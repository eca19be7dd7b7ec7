#pragma once

#include "platform/core/export.h"

#include "platform/ui/forms/datamodule.h"

#include <QDateTime>
#include <QVariantList>

namespace Usclientdataset {
class SClientDataSet;
}

// The host's shared data module: helpers every program of the suite uses.
namespace Ugnlibre {

class VANDRA_EXPORT TDtmGnLibre : public platform::ui::DataModule
{
    Q_OBJECT

public:
    TDtmGnLibre();
    ~TDtmGnLibre() override;

    // The calendar year of the date (local time).
    int Year(const QDateTime &ADate) const;

    // Re-queries a client dataset: closes it, gives its parameters the
    // values in order (the first value to the first parameter, and so on)
    // and opens it. More values than parameters is an error and leaves the
    // dataset closed.
    void ReConsultar(Usclientdataset::SClientDataSet *ADataSet, const QVariantList &AValores);
};

// The instance. The host creates it through the application object at start-up,
// before it loads any module, and frees it at the end.
extern VANDRA_EXPORT TDtmGnLibre *DtmGnLibre;

} // namespace Ugnlibre
