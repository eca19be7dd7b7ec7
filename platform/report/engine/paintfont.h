#pragma once

#include "platform/core/export.h"

#include "platform/report/engine/model.h"

#include <QFont>

class QPaintDevice;

namespace platform::report {

// The font of a report element on a painter at `unitsPerMm` device units per
// millimetre: the prepared pages and the designer draw text with it alike.
VANDRA_EXPORT QFont paintFont(const FontSpec &fontSpec, double unitsPerMm,
                              const QPaintDevice *device);

} // namespace platform::report
