#include "tests/lookup/lookupfixture.h"

#include "appserver/service/serversettings.h"
#include "host/core/Usdcomconnection.h"
#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "lookup/DLLUFORM.h"
#include "platform/ui/app/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

LookupFixture::LookupFixture() : m_application(std::make_unique<platform::ui::Application>())
{
    m_application->OnException = [this](const QString &message) { m_messages.append(message); };
    m_application->Tag = 1;
    Ugnnorma::gStProtocolo = DemoDatabase::protocol();
    Ugnnorma::gStAliasCnx = demo.alias();
    Ugnnorma::gStParSrv.clear();
    Ugnnorma::gStParUsu = demo.user();
    Ugnnorma::gStParPas = demo.password();
    Ugnnorma::gStParEmp = DemoDatabase::company();
    m_application->CreateForm(Ugnlibre::DtmGnLibre);
    connection = std::make_unique<Usdcomconnection::SDCOMConnection>();
    const appserver::ServerSettings settings;
    connection->ServerGUID = settings.serverGuid;
    connection->ServerName = settings.serverName;
}

LookupFixture::~LookupFixture()
{
    connection.reset();
    platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
    m_application.reset();
    Ugnnorma::gStParPas.clear();
}

QStringList LookupFixture::takeMessages()
{
    return std::exchange(m_messages, {});
}

LookupDriver::LookupDriver()
{
    // Two timers: a timer does not fire again while its own handler runs,
    // and the steps may open a message box that the other must answer.
    m_boxes.setInterval(5);
    connect(&m_boxes, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->buttons().isEmpty())
            return;
        boxes.append(box->text());
        box->buttons().first()->click();
    });
    m_boxes.start();
    m_steps.setInterval(5);
    connect(&m_steps, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (m_since.elapsed() > 10000) {
            // Steps that could not close it: fail the test instead of hanging it.
            timedOut = true;
            modal->close();
            return;
        }
        // Keys reach a window's default and cancel buttons only once it is active; the
        // offscreen platform activates a window on its first show only, as a window
        // manager would on every show.
        if (QApplication::activeWindow() != modal) {
            QApplication::setActiveWindow(modal);
            return;
        }
        if (OnQbe && !qbeRan && modal->objectName() == QLatin1String("FrmQbe")) {
            qbeRan = true;
            OnQbe(*modal);
        } else if (OnDialog && !shown && modal == DLLUFORM::Captura) {
            shown = true;
            OnDialog(*DLLUFORM::Captura);
        }
    });
    m_steps.start();
    m_since.start();
}
