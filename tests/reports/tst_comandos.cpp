// The window's report commands on the banded report form: the page set-up
// runs its printer set-up dialog, and the print commands copy the printer's
// orientation into its report before showing the scripted report.

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/printer.h"
#include "platform/ui/app/printersetupdialog.h"
#include "reports/RNmParpu.h"
#include "tests/host/general/generalfixture.h"

#include <QPrinter>
#include <QTest>

using DNmParpu::DtmNmParpu;
using RNmParpu::RptNmParpu;
using UNmParpu::FrmNmParpu;

class TstComandos : public QObject
{
    Q_OBJECT

private:
    // Outlives the three objects created after it: cleanup frees them first and resets the fixture
    // last.
    std::unique_ptr<GeneralFixture> f;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<GeneralFixture>();
        platform::ui::application().CreateForm(DtmNmParpu);
        platform::ui::application().CreateForm(FrmNmParpu);
        platform::ui::application().CreateForm(RptNmParpu);
        QVERIFY(RptNmParpu);
    }

    void cleanup()
    {
        // Both hooks are static and hold lambdas that capture a test's local variables by
        // reference, so they are cleared before another test could call them.
        platform::ui::PrinterSetupDialog::setDialogRunner({});
        platform::report::Report::setWindows({});
        platform::core::freeAndNil(RptNmParpu);
        platform::core::freeAndNil(FrmNmParpu);
        platform::core::freeAndNil(DtmNmParpu);
        f.reset();
    }

    void orientationReachesTheBandedReport_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSizeF>("page");
        // The same sheet in both rows, with width and height exchanged.
        QTest::newRow("landscape") << int(QPageLayout::Landscape) << QSizeF(279.4, 215.9);
        QTest::newRow("portrait") << int(QPageLayout::Portrait) << QSizeF(215.9, 279.4);
    }

    void orientationReachesTheBandedReport()
    {
        QFETCH(int, orientation);
        QFETCH(QSizeF, page);

        // The user confirms the orientation in the page set-up.
        int dialogs = 0;
        // Replaces the dialog on screen: it sets the orientation on the printer it is given and
        // returns true, as a user's confirmation would.
        platform::ui::PrinterSetupDialog::setDialogRunner([&](QPrinter &printer) {
            ++dialogs;
            printer.setPageOrientation(QPageLayout::Orientation(orientation));
            return true;
        });
        FrmNmParpu->PrepararPgina1Click(nullptr);
        QCOMPARE(dialogs, 1);

        int shown = 0;
        // A preview that just counts, so no window opens and the report can be inspected
        // afterwards.
        platform::report::Report::setWindows(
            {.preview = [&](platform::report::Report &) { ++shown; },
             .designer = {},
             .prepare = {}});
        // The report starts from the opposite orientation (portrait for the landscape row), so the
        // comparison below can pass only if the command has changed it.
        RptNmParpu->QCKReporte->model().page.orientation =
            orientation == QPageLayout::Landscape ? QPageLayout::Portrait : QPageLayout::Landscape;
        FrmNmParpu->BitBtnReporte(nullptr);
        QCOMPARE(shown, 1);
        QCOMPARE(int(RptNmParpu->QCKReporte->model().page.orientation), orientation);
        // The size is derived from the orientation, so it has to follow without being set.
        QCOMPARE(RptNmParpu->QCKReporte->model().page.pageSizeMm(), page);
    }
};

QTEST_MAIN(TstComandos)
#include "tst_comandos.moc"
