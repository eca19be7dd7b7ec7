#pragma once

#include "platform/core/export.h"

class QWidget;

namespace platform::report {

class Report;

// Prepares a report with a progress dialog over `parent` (shown when the
// work lasts) whose "Cancelar" stops it. Returns false when cancelled.
VANDRA_EXPORT bool prepareWithProgress(Report &report, QWidget *parent,
                                       bool clearLastReport = true);

} // namespace platform::report
