#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "modulo.h"
#include "platform/core/exception.h"
#include "platform/core/widestring.h"
#include "platform/ui/app/application.h"
#include "tests/module/demodatabase.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

using namespace Ugnnorma;
using platform::core::WideString;

namespace {

// The eight sign-on texts, in the order of the load's parameters 2 to 9.
struct Textos
{
    // The field order matters: the texts are filled in by position, both in inicio() and in the
    // tests.
    QString protocolo, alias, servidor, usuario, password, empresa, parametros, versionFecha;
};

// Calls one of the load functions with the texts in the form it expects; a
// null QString is passed as a null pointer.
quint32 cargar(const Modulo &m, bool conPrefijo, quint32 handle, const Textos &t)
{
    // The position here decides the parameter: entry 0 becomes the load's second argument and
    // entry 7 its ninth.
    const QString *todos[] = {&t.protocolo, &t.alias,   &t.servidor,   &t.usuario,
                              &t.password,  &t.empresa, &t.parametros, &t.versionFecha};
    // Owns the length-prefixed copies until the load has returned, because p holds only bare
    // pointers into them. Each copy sits in its own allocation, so it does not move when the
    // vector grows.
    std::vector<std::unique_ptr<WideString>> copias;
    std::vector<const char16_t *> p;
    for (const QString *texto : todos) {
        if (texto->isNull()) {
            p.push_back(nullptr);
        } else if (conPrefijo) {
            copias.push_back(std::make_unique<WideString>(*texto));
            p.push_back(copias.back()->data());
        } else {
            // Points into the caller's own QString, which outlives the call because t is a
            // reference.
            p.push_back(reinterpret_cast<const char16_t *>(texto->utf16()));
        }
    }
    auto load = conPrefijo ? m.VOpLoadDll : m.VOpLoadDllW;
    return load(handle, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// Class names of the application's components in list order, so a comparison checks the order of
// creation as well as the presence of each object.
QStringList clases()
{
    QStringList nombres;
    for (QObject *c : platform::ui::application().components())
        nombres.append(QString::fromLatin1(c->metaObject()->className()));
    return nombres;
}

// Finds the module's window by its class name in the component list. The cast relies on that name
// alone. The result is null while no window exists, so callers load the module first.
QWidget *ventana()
{
    for (QObject *c : platform::ui::application().components()) {
        if (QString::fromLatin1(c->metaObject()->className()) ==
            QLatin1String("UNmParpu::TFrmNmParpu"))
            return static_cast<QWidget *>(c);
    }
    return nullptr;
}

// Texts that sign on to `base`, with the launch text and version given.
Textos inicio(const DemoDatabase &base, const QString &parametros = QString(),
              const QString &versionFecha = QString())
{
    // The server text, and the launch text and version when left out, are null rather than empty,
    // so cargar() passes null pointers for them.
    return {DemoDatabase::protocol(), base.alias(), QString(),   base.user(), base.password(),
            DemoDatabase::company(),  parametros,   versionFecha};
}

// Listed in the order the load creates them. After a load, clases() must give the host's data
// module followed by exactly these four.
const QStringList cObjetos{"DNmParpu::TDtmNmParpu", "UNmParpu::TFrmNmParpu",
                           "RNmParpu::TRptNmParpu", "DLLUFORM::TCaptura"};

} // namespace

// Qt Test runs initTestCase() once, cleanup() after each data row, and cleanupTestCase() at the
// end, so all tests share one application, one database and one opened module.
class TstDOrAruzo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first because CreateForm() needs the application, and clases() later reads the
        // component list that this call fills.
        m_app.emplace();
        // As the host does at start-up, before loading any module.
        m_app->CreateForm(Ugnlibre::DtmGnLibre);
        // Not ASCII, so that a text that loses characters on the way fails the sign-on.
        m_base.emplace(QStringLiteral("nómina de demostración.sqlite"));
        QString error;
        // If the module cannot be opened, Qt Test runs none of the test functions, so they can
        // rely on its entry points.
        QVERIFY2(m_modulo.abrir(DORARUZO_MODULE_PATH, &error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        // The module's objects belong to the application, so they are released while the
        // application and the database still exist.
        m_modulo.VOpUnLoadDll();
        m_base.reset();
        m_app.reset();
    }
    void cleanup()
    {
        // Also runs after a failed row, so a window left by one test cannot disturb the next. A
        // test that has already unloaded is no problem: unloadReleasesOnce() checks that a
        // repeated call does nothing.
        m_modulo.VOpUnLoadDll();
        QCOMPARE(clases(), QStringList{"Ugnlibre::TDtmGnLibre"});
    }

    void loadStoresEveryGlobal_data()
    {
        QTest::addColumn<bool>("conPrefijo");
        QTest::newRow("length-prefixed texts") << true;
        QTest::newRow("NUL-terminated texts") << false;
    }
    void loadStoresEveryGlobal()
    {
        QFETCH(bool, conPrefijo);
        // The server trims the alias it is told; the global keeps it as given.
        const Textos t{"local",
                       QLatin1Char(' ') + m_base->alias() + QLatin1Char(' '),
                       "srv:8080",
                       m_base->user(),
                       m_base->password(),
                       "01",
                       "uno \"AND COD_EMPR = 7\"",
                       "2.1.0;2024-05-17"};
        // 4711 stands for the host's handle and must turn up in both places checked below. The
        // value returned is a different one, the native id of the new window.
        const quint32 handle = cargar(m_modulo, conPrefijo, 4711, t);

        QCOMPARE(gHandleTareas, 4711u);
        QCOMPARE(platform::ui::application().Handle, 4711u);
        QCOMPARE(gStProtocolo, t.protocolo);
        QCOMPARE(gStAliasCnx, t.alias); // unchanged: blanks kept
        QCOMPARE(gStParSrv, t.servidor);
        QCOMPARE(gStParUsu, t.usuario);
        QCOMPARE(gStParPas, t.password);
        QCOMPARE(gStParEmp, t.empresa);
        QVERIFY(gSlParams);
        // The quotes keep the condition together as one entry and are dropped themselves: uno "AND
        // COD_EMPR = 7" gives two entries, not five.
        QCOMPARE(*gSlParams, (QStringList{"uno", "AND COD_EMPR = 7"}));
        // The variable no longer holds the whole launch text: the entry that begins with AND has
        // replaced it.
        QCOMPARE(gStParHpv, QStringLiteral("AND COD_EMPR = 7"));
        QCOMPARE(gStVersionCliente, QStringLiteral("2.1.0"));
        QCOMPARE(gStFechaCliente, QStringLiteral("2024-05-17"));
        QCOMPARE(gStServerGUID, QStringLiteral("{6B1E4A27-93C5-4D0F-8A62-1F7C3E9B5D40}"));
        QCOMPARE(gStServerName, QStringLiteral("ZUdIzodi.ZUdIzodiDmr"));
        QCOMPARE(gStServerGUIDNet, QStringLiteral("{C2F95D18-4E7A-4B36-9D01-7A8E6C3F2B95}"));
        QCOMPARE(gStServerNameNet, QStringLiteral("ZUdIzodiBD.ZUdIzodi"));
        QCOMPARE(gStPublicKeyToken, QStringLiteral("a7c3e29d0f4b6c82"));

        // The four objects, owned by the application, in creation order.
        QCOMPARE(clases(), QStringList{"Ugnlibre::TDtmGnLibre"} + cObjetos);
        QWidget *w = ventana();
        QVERIFY(w && w->isWindow());
        QCOMPARE(quint32(w->winId()), handle);
        QCOMPARE(m_app->findWindow(handle), w);
        QVERIFY(!w->isVisible()); // showing it is the host's business
        // Frees the list made by the load and clears the pointer, so that nothing later reaches a
        // freed list.
        delete gSlParams;
        gSlParams = nullptr;
    }

    void nullTextsBecomeEmpty_data() { loadStoresEveryGlobal_data(); }
    void nullTextsBecomeEmpty()
    {
        QFETCH(bool, conPrefijo);
        // Values of an earlier load that the null texts must replace.
        Textos previos = inicio(*m_base, QString(), QStringLiteral("g;h"));
        previos.servidor = QStringLiteral("c");
        cargar(m_modulo, conPrefijo, 1, previos);
        m_modulo.VOpUnLoadDll();
        // The earlier load was given no launch text, so the old value is put in by hand.
        gStParHpv = QStringLiteral("previo");
        QStringList anterior;
        // A local list serves as a marker: had the load split the text, the pointer would lead to
        // another list.
        gSlParams = &anterior;

        // Without a protocol the window cannot sign on, so this load fails;
        // the texts are stored before any object is made. The data module,
        // made before the window, stays until the unload (cleanup checks it).
        try {
            // A default Textos holds eight null strings, so every text reaches the load as a null
            // pointer.
            cargar(m_modulo, conPrefijo, 2, Textos{});
            QFAIL("the load should have failed at sign-on");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Protocolo de conexión desconocido: «». Use local, http o "
                                    "https."));
        }
        QCOMPARE(clases(), (QStringList{"Ugnlibre::TDtmGnLibre", "DNmParpu::TDtmNmParpu"}));
        // A null and an empty QString compare equal, so this accepts either form of "no text".
        for (const QString *g : {&gStProtocolo, &gStAliasCnx, &gStParSrv, &gStParUsu, &gStParPas,
                                 &gStParEmp, &gStParHpv, &gStVersionCliente, &gStFechaCliente})
            QCOMPARE(*g, QString());
        QCOMPARE(gSlParams, &anterior); // an empty text is not split
        // The list is local to this function, so the pointer must not outlive it.
        gSlParams = nullptr;
    }

    void blankLaunchTextIsNotSplit_data()
    {
        QTest::addColumn<QString>("parametros");
        QTest::newRow("blanks") << "   ";
        // Each of these characters has a code of 0x20 or less, so the text counts as blank
        // although it is not made of spaces alone.
        QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n\x01 ");
    }
    void blankLaunchTextIsNotSplit()
    {
        QFETCH(QString, parametros);
        QStringList anterior{QStringLiteral("de antes")};
        gSlParams = &anterior;
        cargar(m_modulo, false, 1, inicio(*m_base, parametros));
        // The text is stored exactly as given, blanks included. Only the split is left out, so the
        // former list keeps both its address and its content.
        QCOMPARE(gStParHpv, parametros);
        QCOMPARE(gSlParams, &anterior);
        QCOMPARE(anterior, QStringList{QStringLiteral("de antes")});
        gSlParams = nullptr;
    }

    // The cut is at the first semicolon: "2.1;2024;x" gives "2.1" and "2024;x". Without a
    // semicolon the whole text is the version and the date is empty.
    void versionAndDateSplit_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("fecha");
        QTest::newRow("version and date") << "2.1;2024-05-17"
                                          << "2.1"
                                          << "2024-05-17";
        QTest::newRow("no semicolon") << "2.1"
                                      << "2.1"
                                      << "";
        QTest::newRow("nothing after the semicolon") << "2.1;"
                                                     << "2.1"
                                                     << "";
        QTest::newRow("nothing before the semicolon") << ";2024-05-17"
                                                      << ""
                                                      << "2024-05-17";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("more semicolons stay in the date") << "2.1;2024;x"
                                                          << "2.1"
                                                          << "2024;x";
    }
    void versionAndDateSplit()
    {
        QFETCH(QString, texto);
        QFETCH(QString, version);
        QFETCH(QString, fecha);
        // Both start with a value that no row expects, so a load that leaves one of them unwritten
        // fails even in the rows that expect an empty text.
        gStVersionCliente = gStFechaCliente = QStringLiteral("previo");
        cargar(m_modulo, true, 1, inicio(*m_base, QString(), texto));
        QCOMPARE(gStVersionCliente, version);
        QCOMPARE(gStFechaCliente, fecha);
    }

    void tooLongLaunchTextFailsBeforeCreation()
    {
        QStringList anterior;
        gSlParams = &anterior;
        // One character more than the 32767 that the split accepts.
        const QString largo(32768, u'a');
        QVERIFY_THROWS_EXCEPTION(platform::core::Exception,
                                 cargar(m_modulo, false, 1, inicio(*m_base, largo)));
        QCOMPARE(gSlParams, &anterior);
        // The launch text is stored before its length is refused, so the variable already holds
        // it, while the list is untouched and no object of the module has been made.
        QCOMPARE(gStParHpv, largo);
        QCOMPARE(clases(), QStringList{"Ugnlibre::TDtmGnLibre"});
        m_modulo.VOpUnLoadDll(); // nothing to release
        gSlParams = nullptr;
    }

    void unloadReleasesOnce()
    {
        m_modulo.VOpUnLoadDll(); // before any load of this test: nothing to do
        cargar(m_modulo, false, 1, inicio(*m_base));
        // The host's data module plus the four objects of the module.
        QCOMPARE(clases().size(), 5);
        m_modulo.VOpUnLoadDll();
        QCOMPARE(clases(), QStringList{"Ugnlibre::TDtmGnLibre"});
        m_modulo.VOpUnLoadDll();
        // The globals keep the values of the load.
        QCOMPARE(gStServerName, QStringLiteral("ZUdIzodi.ZUdIzodiDmr"));
    }

    // Sets a variable that names the window's class and expects the load to take no notice of it:
    // all four objects are created as usual.
    void theShippedModuleHasNoFailureSwitch()
    {
        qputenv("DORARUZO_FALLA_CREACION", "UNmParpu::TFrmNmParpu");
        cargar(m_modulo, false, 1, inicio(*m_base));
        // Unset before the comparison, because a failed QCOMPARE leaves the function at once and
        // the variable would stay set for the later tests.
        qunsetenv("DORARUZO_FALLA_CREACION");
        QCOMPARE(clases(), QStringList{"Ugnlibre::TDtmGnLibre"} + cObjetos);
    }

    // The number picks the same position in three arrays: the calls that fill a string variable,
    // the calls that give a constant pointer, and the globals. A new pair must be added at the
    // same place in each.
    void identityPairsAgree_data()
    {
        QTest::addColumn<int>("cual");
        QTest::newRow("server class identifier") << 0;
        QTest::newRow("server name") << 1;
        QTest::newRow("public key token") << 2;
    }
    void identityPairsAgree()
    {
        QFETCH(int, cual);
        const auto copia = std::array{m_modulo.getServerGuidNet, m_modulo.getServerNameNet,
                                      m_modulo.getServerPublicT}[cual];
        const auto constante = std::array{m_modulo.getServerGuidNetW, m_modulo.getServerNameNetW,
                                          m_modulo.getServerPublicTW}[cual];
        // Before any load, and into a variable that already holds a string.
        WideString variable(QStringLiteral("lo que había"));
        // Hands over the variable's own pointer, so the module replaces the string already there.
        // The comparison below would show any remains of the old text.
        copia(variable.slot());
        const char16_t *puntero = nullptr;
        // The pointer comes back twice, through the argument and as the result, and both must be
        // the same.
        const char16_t *devuelto = constante(&puntero);
        QCOMPARE(devuelto, puntero);
        QCOMPARE(variable.toString(), platform::core::fromNulTerminated(puntero));

        cargar(m_modulo, false, 1, inicio(*m_base));
        const QString global =
            std::array{gStServerGUIDNet, gStServerNameNet, gStPublicKeyToken}[cual];
        // The string was fetched before the load, so this shows that the value does not depend on
        // a load and equals the one the load stores.
        QCOMPARE(variable.toString(), global);
    }

    void sizing()
    {
        // Without a window the sizing calls do nothing.
        m_modulo.CambiarTamano(300, 200);
        m_modulo.CambiarAltura(100);
        m_modulo.CambiarTamanoW(WideString(QStringLiteral("300")).data(),
                                WideString(QStringLiteral("200")).data());

        cargar(m_modulo, false, 1, inicio(*m_base));
        QWidget *w = ventana();
        m_modulo.CambiarTamano(800, 600);
        QCOMPARE(w->size(), QSize(800, 600));
        // Changes the height alone; the width of 800 must stay.
        m_modulo.CambiarAltura(450);
        QCOMPARE(w->size(), QSize(800, 450));
        // Moves both sides away from 800 x 600. The width was still 800 after the previous call,
        // so without this step a text call that set only the height would pass.
        m_modulo.CambiarTamano(640, 480);
        m_modulo.CambiarTamanoW(WideString(QStringLiteral("800")).data(),
                                WideString(QStringLiteral("600")).data());
        QCOMPARE(w->size(), QSize(800, 600));
    }

    // The width is converted before the height, so when both are bad the message quotes the width.
    // A null width gives the same message as an empty one.
    void sizingRefusesNonIntegerText_data()
    {
        QTest::addColumn<QString>("ancho");
        QTest::addColumn<QString>("alto");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("empty width") << ""
                                     << "600"
                                     << "'' no es un valor entero válido";
        QTest::newRow("null width") << QString() << "600"
                                    << "'' no es un valor entero válido";
        QTest::newRow("letters in the height") << "800"
                                               << "6OO"
                                               << "'6OO' no es un valor entero válido";
        QTest::newRow("both bad: the width is reported") << "x"
                                                         << "y"
                                                         << "'x' no es un valor entero válido";
    }
    void sizingRefusesNonIntegerText()
    {
        QFETCH(QString, ancho);
        QFETCH(QString, alto);
        QFETCH(QString, mensaje);
        cargar(m_modulo, false, 1, inicio(*m_base));
        QWidget *w = ventana();
        m_modulo.CambiarTamano(640, 480);
        // Named variables keep both strings alive through the call, which receives only pointers
        // into them.
        const WideString a(ancho);
        const WideString b(alto);
        try {
            m_modulo.CambiarTamanoW(ancho.isNull() ? nullptr : a.data(), b.data());
            QFAIL("no error raised");
        } catch (const platform::core::EConvertError &error) {
            QCOMPARE(error.message(), mensaje);
        }
        // Both texts are converted before the window is touched: with "800" and "6OO" the width is
        // valid, yet the size stays at 640 x 480.
        QCOMPARE(w->size(), QSize(640, 480));
    }

private:
    // Optional, so that set-up and clean-up decide when the application and the database are built
    // and destroyed, instead of the life of the test object.
    std::optional<platform::ui::Application> m_app;
    std::optional<DemoDatabase> m_base;
    Modulo m_modulo;
};

// Supplies the QApplication that must exist before the load can create a widget.
QTEST_MAIN(TstDOrAruzo)
#include "tst_doraruzo.moc"
