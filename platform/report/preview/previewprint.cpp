// The print and page set-up dialogs of the preview.
#include "platform/report/preview/previewprint.h"

#include "platform/report/engine/paper.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::report {

namespace {
// The preview window's texts.
struct Texts
{
    // Gives tr() the context platform::report::Preview, so the strings are looked up there and not
    // under this struct's name.
    Q_DECLARE_TR_FUNCTIONS(platform::report::Preview)
};
} // namespace

// Hands out a reference to one function-local static, so assigning through it changes what both
// askPrint and askPageSetup do. It starts empty, and assigning an empty function brings the
// dialogs back.
std::function<bool(QPrinter &, int)> &printDialogRunner()
{
    static std::function<bool(QPrinter &, int)> runner;
    return runner;
}

bool askPrint(QPrinter &printer, int pages, QWidget *parent)
{
    if (printDialogRunner())
        return printDialogRunner()(printer, pages);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(Texts::tr("Imprimir"));
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

bool askPageSetup(QPrinter &printer, const PageSettings &page, QWidget *parent)
{
    const QPageSize size(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // Set before the runner or the dialog gets the printer, so both start from the report's page;
    // the printer keeps this layout even when the result is false.
    printer.setPageLayout(
        QPageLayout(size, page.orientation, page.marginsMm, QPageLayout::Millimeter));
    if (printDialogRunner())
        return printDialogRunner()(printer, 0);
    QPageSetupDialog dialog(&printer, parent);
    dialog.setWindowTitle(Texts::tr("Configurar página"));
    return dialog.exec() == QDialog::Accepted;
}

// The paper size is stored unrotated, with the turn held in the orientation alone: landscape A4
// gives 210 x 297 mm plus Landscape, the form askPageSetup feeds back into QPageLayout.
void takePageLayout(PageSettings &page, const QPageLayout &layout)
{
    page.paperMm = layout.pageSize().size(QPageSize::Millimeter);
    page.paperCode = paperCodeOf(layout.pageSize());
    page.orientation = layout.orientation();
    page.marginsMm = layout.margins(QPageLayout::Millimeter);
}

} // namespace platform::report
