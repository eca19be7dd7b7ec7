// The progress dialog of a preparation: the engine reports progress, the
// dialog paints and takes the user's cancel between master rows.
#include "platform/report/preview/previewprogress.h"

#include "platform/report/engine/report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <algorithm>

namespace platform::report {

namespace {
// The preview window's texts.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(platform::report::Preview)
};
} // namespace

bool prepareWithProgress(Report &report, QWidget *parent, bool clearLastReport)
{
    QProgressDialog dialog(Texts::tr("Preparando el informe…"), Texts::tr("Cancelar"), 0, 0,
                           parent);
    dialog.setWindowTitle(Texts::tr("Vista previa"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);

    // The report's own handler still runs and may cancel; ours is added for this run.
    auto previous = report.OnProgress;
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    report.OnProgress = [&](const PrepareProgress &p) {
        if (previous && !previous(p))
            return false;
        if (sinceUpdate.elapsed() >= 40) {
            if (p.totalRows > 0 && dialog.maximum() != p.totalRows)
                dialog.setMaximum(p.totalRows);
            dialog.setLabelText(Texts::tr("Preparando el informe: página %1, registro %2 de %3")
                                    .arg(p.pages)
                                    .arg(p.rows)
                                    .arg(p.totalRows));
            dialog.setValue(std::min(p.rows, std::max(0, p.totalRows)));
            // Lets the dialog paint and its button be pressed: the engine
            // itself never processes events.
            QCoreApplication::processEvents();
            sinceUpdate.restart();
        }
        return !dialog.wasCanceled();
    };
    struct Restore
    {
        Report &report;
        std::function<bool(const PrepareProgress &)> previous;
        ~Restore() { report.OnProgress = std::move(previous); }
    } restore{report, previous};
    return report.prepareReport(clearLastReport);
}

} // namespace platform::report
