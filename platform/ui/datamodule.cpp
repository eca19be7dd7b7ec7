/*
 * Passes the parent to QObject, which then owns the module.
 */
#include "platform/ui/datamodule.h"

namespace platform::ui {

DataModule::DataModule(QObject *parent) : QObject(parent) {}

DataModule::~DataModule() = default;

} // namespace platform::ui
