// Printing prepared pages.
#include "platform/report/output/printing.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"

#include <QPainter>
#include <QPrinter>

namespace platform::report {

namespace {
// Puts a span of pages on sheets of any paged device, giving each sheet the size and orientation
// of its page. printPages turns the printer's 1-based page range into 0-based indexes and passes
// them to paintPages, which the PDF writer also calls. Sizes are described upright with a separate
// orientation: 297 by 210 mm becomes 210 by 297, landscape.
QPageLayout layoutFor(const QSizeF &sizeMm)
{
    const bool landscape = sizeMm.width() > sizeMm.height();
    const QSizeF portrait = landscape ? sizeMm.transposed() : sizeMm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}
} // namespace

// Shared with the PDF writer: one sheet per page, in the page's own size.
void paintPages(const PageLayout &pages, QPagedPaintDevice &device, int from, int to)
{
    if (pages.pageCount() == 0)
        return;
    // `from` is bounded first because it is the lower limit for `to`: with 5 pages, 7 to 9 becomes
    // 4 to 4.
    from = qBound(0, from, pages.pageCount() - 1);
    to = qBound(from, to, pages.pageCount() - 1);
    // Set before begin(), which starts the first sheet; later sheets likewise get their layout
    // before newPage().
    device.setPageLayout(layoutFor(pages.pageSizeMm(from)));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("No se pudo iniciar la impresión del informe"));
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            device.setPageLayout(layoutFor(pages.pageSizeMm(i)));
            device.newPage();
        }
        pages.paintPage(i, painter);
    }
    painter.end();
}

void printPages(const PageLayout &pages, QPrinter &printer)
{
    printer.setFullPage(true);
    int from = 0;
    int to = pages.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // A range of 2 to 4 becomes 1 to 3; without an end, printing runs to the last page.
        from = printer.fromPage() - 1;
        to = printer.toPage() > 0 ? printer.toPage() - 1 : to;
    }
    paintPages(pages, printer, from, to);
}

} // namespace platform::report
