// A request the server is slow to answer: the window keeps painting under a
// busy pointer and, after a few seconds, says in its status bar what it
// waits for and on which server; all of it goes with the answer.
#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "host/general/Ugnnorma.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/requestwaiter.h"
#include "platform/ui/controls/label.h"
#include "tests/host/general/generalfixture.h"
#include "tests/support/faultproxy.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

using DNmParpu::DtmNmParpu;
using UNmParpu::FrmNmParpu;

namespace {

class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TstServerWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slowAnswerIsShown();
};

void TstServerWait::slowAnswerIsShown()
{
    GeneralFixture f(Backend{false, true});
    FaultProxy proxy(quint16(QUrl(f.server.httpAddress()).port()));
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    Ugnnorma::gStParSrv = server;
    platform::ui::Application &app = platform::ui::application();
    app.CreateForm(DtmNmParpu);
    app.CreateForm(FrmNmParpu);
    QVERIFY(FrmNmParpu);
    FrmNmParpu->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmNmParpu));
    QVERIFY(!QGuiApplication::overrideCursor());

    PaintCounter counter;
    FrmNmParpu->installEventFilter(&counter);
    struct Seen
    {
        QString text;
        QString shown; // the window's status bar
        bool busy = false;
        int paintsAtText = -1;
        int paintsAtEnd = -1;
    } seen;
    QObject watcher;
    platform::ui::RequestWaiter::addStatusDisplay(&watcher, [&seen, &counter](const QString &t) {
        if (t.isEmpty()) {
            seen.paintsAtEnd = counter.paints;
            return;
        }
        seen.text = t;
        seen.shown =
            FrmNmParpu->LblEspera->isVisible() ? FrmNmParpu->LblEspera->caption() : QString();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        seen.busy = cursor && cursor->shape() == Qt::BusyCursor;
        seen.paintsAtText = counter.paints;
        // A repaint asked for now happens before the answer comes.
        FrmNmParpu->update();
    });

    // The next answer comes late enough for the text.
    const auto wait = platform::ui::RequestWaiter::kSayAfter + std::chrono::milliseconds(800);
    proxy.setDelay(wait);
    proxy.inject(FaultProxy::Fault::Delay, 1);
    QElapsedTimer clock;
    clock.start();
    DtmNmParpu->QryNmParpu->refresh();
    proxy.inject(FaultProxy::Fault::None);
    QVERIFY2(clock.elapsed() >= wait.count() - 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(f.takeMessages().isEmpty());

    // What the refresh sends first: the read of the rows or a batch of reads.
    QVERIFY2(seen.text.startsWith(QLatin1String("Esperando la lectura de DtsPNmParpu")) ||
                 seen.text.startsWith(QLatin1String("Esperando un lote de ")),
             qPrintable(seen.text));
    QVERIFY2(seen.text.endsWith(QStringLiteral(" del servidor de aplicaciones %1…").arg(server)),
             qPrintable(seen.text));
    QCOMPARE(seen.shown, seen.text);
    QVERIFY(seen.busy);
    QVERIFY2(seen.paintsAtEnd > seen.paintsAtText,
             qPrintable(QStringLiteral("%1 → %2").arg(seen.paintsAtText).arg(seen.paintsAtEnd)));
    // Gone with the answer.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!FrmNmParpu->LblEspera->isVisible());
    QVERIFY(FrmNmParpu->LblEstado->isVisible());

    FrmNmParpu->close();
    platform::core::freeAndNil(FrmNmParpu);
    platform::core::freeAndNil(DtmNmParpu);
}

QTEST_MAIN(TstServerWait)
#include "tst_serverwait.moc"
