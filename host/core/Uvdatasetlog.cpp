/*
 * Builds and destroys a component that holds a guarded dataset pointer.
 */
#include "host/core/Uvdatasetlog.h"

namespace Uvdatasetlog {

TVDatasetLog::TVDatasetLog(QObject *owner) : QObject(owner) {}

TVDatasetLog::~TVDatasetLog() = default;

} // namespace Uvdatasetlog
