/*
 * Hands the parent to QObject, which then deletes the module.
 */
#include "platform/ui/forms/datamodule.h"

namespace platform::ui {

DataModule::DataModule(QObject *parent) : QObject(parent) {}

DataModule::~DataModule() = default;

} // namespace platform::ui
