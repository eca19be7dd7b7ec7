/*
 * Puts in place what a window under test reads from globals, and takes it down afterwards. The
 * constructor collects application errors in m_messages, creates the shared data module and points
 * the Ugnnorma globals at the test server, so a window is created after the fixture.
 * answerMessageBox must be called before the action that opens the box, because that action
 * doesn't return until the box is answered.
 */
#include "tests/host/general/generalfixture.h"

#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "platform/ui/app/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

GeneralFixture::GeneralFixture(Backend backend)
    : server(backend), m_application(std::make_unique<platform::ui::Application>())
{
    m_application->OnException = [this](const QString &message) { m_messages.append(message); };
    m_application->CreateForm(Ugnlibre::DtmGnLibre);
    Ugnnorma::gStProtocolo = backend.http ? QStringLiteral("http") : QStringLiteral("local");
    Ugnnorma::gStAliasCnx = backend.http ? QStringLiteral("prueba") : server.databaseUrl();
    Ugnnorma::gStParSrv = server.httpAddress();
    signOnAs(QStringLiteral("ANA"));
}

GeneralFixture::~GeneralFixture()
{
    platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
    // Reset here by hand: members are destroyed in reverse order, so m_messages would otherwise go
    // before the application whose handler appends to it.
    m_application.reset();
    Ugnnorma::gStParPas.clear();
    Ugnnorma::gStPassUsua.clear();
}

void GeneralFixture::signOnAs(const QString &user, const QString &company)
{
    Ugnnorma::gStParUsu = user;
    Ugnnorma::gStParPas = ServerFixture::kPassword;
    Ugnnorma::gStParEmp = company;
}

QStringList GeneralFixture::takeMessages()
{
    return std::exchange(m_messages, {});
}

namespace {

void answerNow(const QString &caption, QString *text)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        // Run while the window waits for a slow answer of the server: the
        // box may come after it.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::BusyCursor)
            QTimer::singleShot(20, [caption, text] { answerNow(caption, text); });
        return;
    }
    if (text)
        *text = box->text();
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == caption) {
            button->click();
            return;
        }
    }
}

} // namespace

void answerMessageBox(const QString &caption, QString *text)
{
    // The zero timer fires once an event loop runs, normally the box's own, so `text` must still
    // exist then.
    QTimer::singleShot(0, [caption, text] { answerNow(caption, text); });
}
