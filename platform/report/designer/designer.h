#pragma once

#include "platform/core/export.h"

// The report designer window: the page with its bands and elements, the
// property panel, the script, undo and redo, templates opened and saved as
// the engine reads them, and a preview of what is being designed.

#include <QMainWindow>

#include <memory>

namespace platform::report {

class DesignerDocument;
class DesignerPageView;
class DesignerPrivate;
class Preview;
class Report;

class VANDRA_EXPORT Designer final : public QMainWindow
{
    Q_OBJECT

public:
    explicit Designer(QWidget *parent = nullptr);
    ~Designer() override;

    // Designs the report's model; saving gives the report the saved model,
    // and the preview reads the report's datasets and variables.
    void setReport(Report *report);
    Report *report() const;

    DesignerDocument *document() const;
    DesignerPageView *pageView() const;

    // These raise ReportError with a Spanish message.
    void openTemplate(const QString &path);
    void saveTemplate(const QString &path);
    // Prepares what is being designed and shows it; returns the window,
    // or nullptr when the preparation was cancelled.
    Preview *showPreview();

    // Opens a designer window on the report (its design operation, through
    // installReportWindows).
    static void open(Report &report);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<DesignerPrivate> d;
};

} // namespace platform::report
