/*
 * Runs one clerk action in the maintenance window and records the requests sent, the seconds taken
 * and the failure, if there was one. runWindowAction signs on and opens the window: inside the
 * measurement for the sign-on and opening actions, before it for the others, which actInTheWindow
 * then performs through measured(). The data module and the forms are global pointers shared by
 * these functions, and closeWindow frees them before the result is returned. addManyRows has to
 * fill the database first, because actInTheWindow refuses a window with too few rows.
 */
#include "tests/forms/windowactions.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvpfield.h"
#include "lookup/DLLUFORM.h"
#include "platform/remote/requesttally.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/dbedit.h"
#include "reports/RNmParpu.h"
#include "tests/host/general/generalfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <optional>

using DNmParpu::DtmNmParpu;
using platform::ui::NavigateButton;
using UNmParpu::FrmNmParpu;

namespace {

// Stops just before the row source, so a SELECT or a VALUES can follow. Both users below must
// supply 21 values in this order.
const QString kColumns = QStringLiteral(
    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, POR_CARG, "
    "COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, "
    "TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) ");

// An early return reports nothing; for the actions inside the window the caller checks the two
// global pointers afterwards.
void openWindow()
{
    platform::ui::Application &app = platform::ui::application();
    app.CreateForm(DtmNmParpu);
    app.CreateForm(FrmNmParpu);
    if (!FrmNmParpu)
        return;
    FrmNmParpu->show();
    if (!QTest::qWaitForWindowExposed(FrmNmParpu))
        return;
    // Handles what showing the window queued, so those requests count as part of opening and not
    // of the next action.
    QCoreApplication::processEvents();
}

void closeWindow()
{
    if (DtmNmParpu) {
        // A failed post can leave a row in edit, so pending changes are cancelled before the form
        // closes. The casts give the braced list one element type, which the loop needs.
        for (platform::db::DataSet *d :
             {static_cast<platform::db::DataSet *>(DtmNmParpu->QryNmDpapu),
              static_cast<platform::db::DataSet *>(DtmNmParpu->QryNmParpu)}) {
            if (d->isEditing())
                d->cancel();
        }
    }
    if (FrmNmParpu)
        FrmNmParpu->close();
    // The data module goes last, after the form that works on its datasets. Nulling the globals
    // lets the next run's pointer checks tell whether its own window was created.
    platform::core::freeAndNil(DLLUFORM::Captura);
    platform::core::freeAndNil(RNmParpu::RptNmParpu);
    platform::core::freeAndNil(FrmNmParpu);
    platform::core::freeAndNil(DtmNmParpu);
}

// Runs the part of an action that counts, timed and tallied.
template <class Step> void measured(ActionRun &run, Step &&step)
{
    // The tally exists before the step starts, and the events the step queued are processed before
    // the clock is read, so deferred work counts too. If the step throws, seconds and requests
    // keep their empty defaults.
    platform::remote::RequestTally tally;
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.requests = tally.requests();
}

void actInTheWindow(GeneralFixture &fixture, WindowAction action, ActionRun &run)
{
    Usclientdataset::SClientDataSet *qry = DtmNmParpu->QryNmParpu;
    // addManyRows alone gives company 1 1001 rows (1000 and the row 2100), so a count of 1000 or
    // less means the data was not prepared.
    if (qry->recordCount() <= kMoreRows) {
        run.failure = QStringLiteral("the window shows %1 rows").arg(qry->recordCount());
        return;
    }
    switch (action) {
    case WindowAction::NextRow:
        measured(run, [qry] { qry->next(); });
        break;
    case WindowAction::EditAndPost: {
        FrmNmParpu->MostrarDetalle();
        platform::ui::DBEdit *valor = FrmNmParpu->DBEdtPOREMPL;
        valor->setFocus();
        // End puts the cursor behind the present text, so the digit is appended and the field
        // really changes before the post.
        measured(run, [valor] {
            QTest::keyClick(valor, Qt::Key_End);
            QTest::keyClicks(valor, QStringLiteral("5"));
            FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        });
        break;
    }
    case WindowAction::Delete:
        // Moving to the row, and the requests that move causes, stay outside the measurement.
        qry->locate(QStringLiteral("ANO_PROC"), 2100);
        QCoreApplication::processEvents();
        answerMessageBox(QStringLiteral("Sí"));
        measured(run, [] { FrmNmParpu->VNvgdrFrm->click(NavigateButton::Delete); });
        // Asks the database itself, since a delete that never happened would otherwise pass as a
        // quick one.
        if (fixture.server
                .scalar(QStringLiteral(
                    "SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2100"))
                .toInt() != 0)
            run.failure = QStringLiteral("the row was not deleted");
        break;
    case WindowAction::LookupList:
        FrmNmParpu->MostrarDetalle();
        platform::ui::application().CreateForm(DLLUFORM::Captura);
        FrmNmParpu->VPFldCodCoca->Consulta.clear();
        FrmNmParpu->DBEdtCODCOCA->setFocus();
        // Queued before the key press, because a modal list runs its own event loop inside
        // keyClick: the timer fires there and closes it, and only then does the measured step end.
        QTimer::singleShot(0, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        measured(run, [] { QTest::keyClick(FrmNmParpu->DBEdtCODCOCA, Qt::Key_F3); });
        break;
    case WindowAction::Report: {
        platform::ui::application().CreateForm(RNmParpu::RptNmParpu);
        int pages = 0;
        // As vandra --pdf prints: no progress window, the document taken as
        // the preview would get it.
        const platform::report::Report::Windows shown = platform::report::Report::windows();
        // Puts the shared settings back on each way out, including the break below and an
        // exception. The preview handler refers to the local `pages`, so it must not outlive this
        // block.
        const auto restore = qScopeGuard([&shown] { platform::report::Report::setWindows(shown); });
        platform::report::Report::Windows taken;
        taken.preview = [&pages](platform::report::Report &report) {
            pages = report.preparedDocument()->pageCount();
        };
        platform::report::Report::setWindows(taken);
        const std::function<void()> print =
            FrmNmParpu->command(platform::ui::Form::CommandRole::Print);
        if (!print) {
            run.failure = QStringLiteral("the window has no print command");
            break;
        }
        measured(run, print);
        // `pages` is still 0 when printing never reached the preview, so that case fails here too.
        if (pages <= 100)
            run.failure = QStringLiteral("the report has %1 pages").arg(pages);
        break;
    }
    default:
        break;
    }
}

} // namespace

void addManyRows(ServerFixture &server)
{
    // i runs from 0 to 999, giving the years 1000 to 1999. The remainders make the codes repeat:
    // COD_PREX cycles through 1, 2, 3.
    server.db().exec(
        kColumns + QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < %1) SELECT 'INIT', '2024-01-02 08:00:00.000', 'A', "
                                  "1, 1000 + i, 8, 4, 1 + i % 2, 900, 'G', 9, 7, 1.0, 2 - i % 2, "
                                  "40, 24, 0, 1 + i % 3, 1 + i % 2, 1 + i % 2, 0 FROM n")
                       .arg(kMoreRows - 1));
    // Reads the years back from NM_PARPU, so it must follow the insert above. The limit of 2000
    // leaves out later years.
    for (const int associated : {2, 3}) {
        server.db().exec(QStringLiteral("INSERT INTO NM_DPAPU (ACT_USUA, ACT_HORA, ACT_ESTA, "
                                        "COD_EMPR, EMP_ASOC, ANO_PROC) SELECT 'INIT', "
                                        "'2024-01-02 08:00:00.000', 'A', 1, %1, ANO_PROC FROM "
                                        "NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC < 2000")
                             .arg(associated));
    }
    server.db().exec(kColumns +
                     QStringLiteral("VALUES ('INIT', '2024-01-02 08:00:00.000', 'A', 1, 2100, 8, "
                                    "4, 1, 800, 'E', 9, 7, 1.0, 1, 40, 24, 7, 2, 1, 1, 0)"));
}

ActionRun runWindowAction(GeneralFixture &fixture, WindowAction action)
{
    ActionRun run;
    try {
        if (action == WindowAction::SignOn) {
            fixture.signOnAs(QStringLiteral("ANA"));
            measured(run, openWindow);
            // Keeps only what came before the window's own rows: a list of login, A, fetch
            // DtsPNmParpu, B becomes login, A. The seconds still cover the whole opening.
            const qsizetype rows = run.requests.indexOf(QStringLiteral("fetch DtsPNmParpu"));
            if (rows < 0)
                run.failure = QStringLiteral("the window did not read its rows on its own");
            else
                run.requests = run.requests.mid(0, rows);
        } else if (action == WindowAction::OpenCompany1 || action == WindowAction::OpenCompany2) {
            fixture.signOnAs(QStringLiteral("ANA"), action == WindowAction::OpenCompany2
                                                        ? QStringLiteral("2")
                                                        : QStringLiteral("1"));
            measured(run, openWindow);
        } else {
            fixture.signOnAs(QStringLiteral("ANA"));
            openWindow();
            if (!DtmNmParpu || !FrmNmParpu)
                run.failure = QStringLiteral("the window did not open");
            else
                actInTheWindow(fixture, action, run);
        }
    } catch (const std::exception &e) {
        // Turning the exception into a failure text lets closeWindow run below, so the next action
        // starts without this window.
        run.failure = QString::fromLocal8Bit(e.what());
    }
    // Messages are taken even after a failure, but they do not replace the cause already recorded.
    const QStringList shown = fixture.takeMessages();
    if (run.failure.isEmpty() && !shown.isEmpty())
        run.failure = shown.join(QLatin1Char('\n'));
    closeWindow();
    return run;
}

QString requestSummary(const QStringList &requests)
{
    QStringList order;
    QHash<QString, int> times;
    for (const QString &r : requests) {
        // A request not seen before starts at 0, so only its first occurrence enters the order: a,
        // b, a gives "a x2, b".
        if (times[r]++ == 0)
            order.append(r);
    }
    QStringList parts;
    for (const QString &r : order)
        parts.append(times.value(r) > 1 ? QStringLiteral("%1 x%2").arg(r).arg(times.value(r)) : r);
    return parts.join(QStringLiteral(", "));
}
