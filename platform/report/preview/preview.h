#pragma once

#include "platform/core/export.h"

// The preview window of a prepared report: its pages with zoom, page
// navigation, page list and search; printing, page set-up, export through
// the registered export filters, saving and opening prepared reports, and
// the edit button that opens the designer on the report.

#include <QMainWindow>
#include <QPageLayout>

#include <functional>

#include <memory>

class QPrinter;

namespace platform::report {

class Document;
class ExportFilter;
class PreviewPageView;
class PreviewPrivate;
class Report;

class VANDRA_EXPORT Preview final : public QMainWindow
{
    Q_OBJECT

public:
    explicit Preview(QWidget *parent = nullptr);
    ~Preview() override;

    // Shows the report's prepared document; page set-up, refresh and edit
    // act on the report while it exists.
    void setReport(Report *report);
    Report *report() const;
    // Shows a document of its own (one opened from a file).
    void setDocument(std::shared_ptr<const Document> document);
    std::shared_ptr<const Document> document() const;

    PreviewPageView *pageView() const;

    // Search across pages, starting after (or before) the current match.
    // Returns whether something was found; the match is shown and marked.
    bool findText(const QString &text, bool backward = false,
                  Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    int matchCount() const;
    int currentMatch() const; // 0-based; -1 when nothing is marked

    // These raise ReportError with a Spanish message when they fail.
    void saveDocument(const QString &path) const;
    void openDocument(const QString &path);
    void exportDocument(const ExportFilter &filter, const QString &path) const;
    // Writes a PDF beside the last export without asking; returns its path.
    QString quickExport();
    // Takes the page settings into the report and prepares it again.
    // Returns false when the preparation was cancelled.
    bool applyPageLayout(const QPageLayout &layout);
    bool refresh();

    // Opens a preview window on the report's prepared document (the
    // report's show operation, through installReportWindows).
    static void open(Report &report);

    // Replace the system's print and page set-up dialogs (headless runs,
    // tests): they get the printer and return whether it was confirmed.
    static void setPrintDialogRunner(std::function<bool(QPrinter &, int pages)> runner);

public slots:
    void print();
    void pageSetup();
    void edit();

private:
    std::unique_ptr<PreviewPrivate> d;
};

} // namespace platform::report
