// The printer set-up dialog component.
#include "platform/ui/app/printersetupdialog.h"

#include "platform/ui/app/printer.h"

#include <QPageSetupDialog>

namespace platform::ui {

namespace {
// While the function held here is empty, Execute() runs the system dialog.
std::function<bool(QPrinter &)> &runner()
{
    static std::function<bool(QPrinter &)> r;
    return r;
}
} // namespace

PrinterSetupDialog::PrinterSetupDialog(QObject *parent) : QObject(parent) {}

bool PrinterSetupDialog::Execute(QWidget *parentWindow)
{
    // The runner gets the shared printer by reference, so its changes stay for later prints;
    // parentWindow plays no part here.
    if (runner())
        return runner()(Printer());
    QPageSetupDialog dialog(&Printer(), parentWindow);
    return dialog.exec() == QDialog::Accepted;
}

void PrinterSetupDialog::setDialogRunner(std::function<bool(QPrinter &)> r)
{
    runner() = std::move(r);
}

} // namespace platform::ui
