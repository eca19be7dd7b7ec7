#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QObject>

#include <functional>

class QPrinter;
class QWidget;

namespace platform::ui {

// The printer set-up dialog component: Execute() runs the system's page
// set-up dialog on the current printer (Printer()); what the user confirms
// becomes the current printer's settings. Returns whether it was confirmed.
class VANDRA_EXPORT PrinterSetupDialog final : public QObject, public core::Component
{
    Q_OBJECT

public:
    explicit PrinterSetupDialog(QObject *parent = nullptr);

    bool Execute(QWidget *parentWindow = nullptr);

    // Runs instead of the system dialog when set (headless runs, tests):
    // gets the printer, returns whether the settings were confirmed.
    static void setDialogRunner(std::function<bool(QPrinter &)> runner);
};

} // namespace platform::ui
