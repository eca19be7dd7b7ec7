#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "modulo.h"
#include "platform/core/exception.h"
#include "platform/ui/app/application.h"
#include "tests/module/demodatabase.h"

#include <QApplication>
#include <QtTest>

#include <optional>

// Runs against the test build of the module, in which the class named by
// DORARUZO_FALLA_CREACION fails in its creation handler.
class TstCreacionFallida : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_app.emplace();
        // As the host does at start-up, before loading any module.
        m_app->CreateForm(Ugnlibre::DtmGnLibre);
        m_base.emplace();
        QString error;
        QVERIFY2(m_modulo.abrir(DORARUZO_TEST_MODULE_PATH, &error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        m_base.reset();
        m_app.reset();
    }

    void failedCreationStopsTheLoad_data()
    {
        QTest::addColumn<QByteArray>("falla");
        QTest::addColumn<QStringList>("creados");
        QTest::newRow("data module fails") << QByteArray("DNmParpu::TDtmNmParpu") << QStringList{};
        QTest::newRow("window fails")
            << QByteArray("UNmParpu::TFrmNmParpu") << QStringList{"DNmParpu::TDtmNmParpu"};
        QTest::newRow("report form fails")
            << QByteArray("RNmParpu::TRptNmParpu")
            << QStringList{"DNmParpu::TDtmNmParpu", "UNmParpu::TFrmNmParpu"};
        QTest::newRow("lookup dialog fails")
            << QByteArray("DLLUFORM::TCaptura")
            << QStringList{"DNmParpu::TDtmNmParpu", "UNmParpu::TFrmNmParpu",
                           "RNmParpu::TRptNmParpu"};
    }
    void failedCreationStopsTheLoad()
    {
        QFETCH(QByteArray, falla);
        QFETCH(QStringList, creados);
        qputenv("DORARUZO_FALLA_CREACION", falla);
        try {
            cargar();
            QFAIL("the load should have failed");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Falla de creación provocada: %1").arg(QString::fromLatin1(falla)));
        }
        qunsetenv("DORARUZO_FALLA_CREACION");

        // The failed object is gone, the earlier ones stay, the later ones were never made.
        QCOMPARE(clases(), creados);
        // Without a window the sizing calls do nothing.
        m_modulo.CambiarTamano(800, 600);

        m_modulo.VOpUnLoadDll();
        QCOMPARE(clases(), QStringList{});
        m_modulo.VOpUnLoadDll();
        QCOMPARE(clases(), QStringList{});
    }

    void withoutTheSwitchTheTestBuildLoads()
    {
        QVERIFY(cargar() != 0);
        QCOMPARE(clases().size(), 4);
        m_modulo.VOpUnLoadDll();
    }

private:
    // Loads with texts that sign on to the demo database.
    quint32 cargar()
    {
        const QString protocolo = DemoDatabase::protocol();
        const QString empresa = DemoDatabase::company();
        const auto p = [](const QString &texto) {
            return reinterpret_cast<const char16_t *>(texto.utf16());
        };
        const char16_t vacio[] = u"";
        return m_modulo.VOpLoadDllW(1, p(protocolo), p(m_base->alias()), vacio, p(m_base->user()),
                                    p(m_base->password()), p(empresa), vacio, vacio);
    }
    // The classes of the module's objects (the host's data module aside).
    static QStringList clases()
    {
        QStringList nombres;
        for (QObject *c : platform::ui::application().components()) {
            if (c != Ugnlibre::DtmGnLibre)
                nombres.append(QString::fromLatin1(c->metaObject()->className()));
        }
        return nombres;
    }

    std::optional<platform::ui::Application> m_app;
    std::optional<DemoDatabase> m_base;
    Modulo m_modulo;
};

QTEST_MAIN(TstCreacionFallida)
#include "tst_creacionfallida.moc"
