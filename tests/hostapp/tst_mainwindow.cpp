#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "hostapp/hostapplication.h"
#include "hostapp/mainwindow.h"
#include "hostapp/moduleexports.h"
#include "hostapp/modulelibrary.h"
#include "module/DOrAruzo.h"
#include "platform/core/exception.h"
#include "platform/ui/app/application.h"
#include "platform/ui/forms/form.h"
#include "tests/module/demodatabase.h"

#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

// The host declares the module's exports itself; they must stay the module's.
static_assert(std::is_same_v<decltype(&::VOpLoadDllW), moduleexports::LoadDllW>);
static_assert(std::is_same_v<decltype(&::VOpUnLoadDll), moduleexports::UnLoadDll>);
static_assert(std::is_same_v<decltype(&::CambiarTamano), moduleexports::CambiarTamano>);

// A widget whose event handler fails, as a module's handler may.
class Failing final : public QWidget
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw platform::core::Exception(QStringLiteral("El concepto no existe."));
        return QWidget::event(e);
    }
};

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_app.emplace();
        m_app->OnException = [this](const QString &message) { m_shown.append(message); };
        // As vandra does at start-up, before loading the module.
        m_app->CreateForm(Ugnlibre::DtmGnLibre);
        m_base.emplace();
        m_module.emplace(QStringLiteral(DORARUZO_MODULE_PATH));
    }
    void cleanupTestCase()
    {
        m_base.reset();
        m_app.reset();
    }
    void init() { m_shown.clear(); }

    void embedsSizesAndUnloads()
    {
        MainWindow window(*m_module);
        SignOn signOn;
        signOn.protocol = DemoDatabase::protocol();
        signOn.alias = m_base->alias();
        signOn.user = m_base->user();
        signOn.password = m_base->password();
        signOn.company = DemoDatabase::company();
        signOn.versionDate = QStringLiteral("1.0;2024-05-17");
        const quint32 handle = m_module->load(quint32(window.winId()), signOn);
        QCOMPARE(Ugnnorma::gHandleTareas, quint32(window.winId()));
        QCOMPARE(Ugnnorma::gStParPas, m_base->password());

        QWidget *form = m_app->findWindow(handle);
        QVERIFY(form);
        window.embed(form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(form->parentWidget(), window.centralWidget());
        QVERIFY(!form->isWindow());
        QCOMPARE(window.windowTitle(), form->windowTitle());
        // The host takes the size of the module's window: its 725 × 563 client
        // area under its own menu bar.
        QCOMPARE(window.centralWidget()->size(), form->size());
        auto *cliente = form->findChild<QWidget *>(QStringLiteral("PnlCliente"));
        QVERIFY(cliente);
        QCOMPARE(cliente->size(), QSize(725, 563));
        QCOMPARE(cliente->geometry().bottom(), form->height() - 1);

        window.resize(900, 700);
        QTRY_COMPARE(form->size(), window.centralWidget()->size());
        QCOMPARE(form->size(), QSize(900, 700));

        window.close();
        // The module's objects are gone; the host's data module stays.
        QCOMPARE(m_app->components(), QList<QObject *>{Ugnlibre::DtmGnLibre});
        m_module->unload(); // a second time does nothing
        QVERIFY(m_shown.isEmpty());
    }

    // What the sign-on retry relies on: after a refused sign-on and the
    // unload, the same module loads again in the same process.
    void loadsAgainAfterARefusedSignOn()
    {
        SignOn signOn;
        signOn.protocol = DemoDatabase::protocol();
        signOn.alias = m_base->alias();
        signOn.user = m_base->user();
        signOn.password = QStringLiteral("no-es-la-clave");
        signOn.company = DemoDatabase::company();
        signOn.versionDate = QStringLiteral("1.0;2024-05-17");
        {
            ModuleLibrary module(QStringLiteral(DORARUZO_MODULE_PATH));
            MainWindow window(module);
            try {
                module.load(quint32(window.winId()), signOn);
                QFAIL("a wrong password signed on");
            } catch (const platform::core::Exception &error) {
                QVERIFY2(!error.message().contains(signOn.password), qPrintable(error.message()));
            }
            module.unload();
        }
        signOn.password = m_base->password();
        ModuleLibrary module(QStringLiteral(DORARUZO_MODULE_PATH));
        MainWindow window(module);
        const quint32 handle = module.load(quint32(window.winId()), signOn);
        QWidget *form = m_app->findWindow(handle);
        QVERIFY(form);
        window.embed(form);
        window.close();
        QCOMPARE(m_app->components(), QList<QObject *>{Ugnlibre::DtmGnLibre});
    }

    // A window taller than the screen (a scale factor of 2 on a small
    // screen) opens no taller than the screen.
    void cappedToTheScreen()
    {
        MainWindow window(*m_module);
        platform::ui::Form form;
        form.resize(725, 3 * window.screen()->availableGeometry().height());
        window.embed(&form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.frameGeometry().height() <=
                    window.screen()->availableGeometry().height());
        form.setParent(nullptr);
    }

    void errorsInEventHandlersAreShown()
    {
        Failing failing;
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&failing, &event), false);
        QCOMPARE(m_shown, QStringList{QStringLiteral("El concepto no existe.")});
    }

private:
    std::optional<platform::ui::Application> m_app;
    std::optional<DemoDatabase> m_base;
    std::optional<ModuleLibrary> m_module;
    QStringList m_shown;
};

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    TstMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
