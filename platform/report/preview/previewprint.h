#pragma once

// The preview's print and page set-up dialogs, which headless runs and
// tests replace, and the page settings they carry to and from a report.

#include "platform/report/engine/model.h"

#include <QPageLayout>

#include <functional>

class QPrinter;
class QWidget;

namespace platform::report {

// Replaces both dialogs while set: gets the printer and the page count (0
// for page set-up) and returns whether it was confirmed.
std::function<bool(QPrinter &, int pages)> &printDialogRunner();

// The print dialog over `parent` for a document of `pages` pages.
bool askPrint(QPrinter &printer, int pages, QWidget *parent);
// The page set-up dialog; the printer starts with the layout of `page`.
bool askPageSetup(QPrinter &printer, const PageSettings &page, QWidget *parent);
// Takes paper, orientation and margins of `layout` into `page`.
void takePageLayout(PageSettings &page, const QPageLayout &layout);

} // namespace platform::report
