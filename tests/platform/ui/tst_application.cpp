/*
 * Checks how the application object creates, owns, finds and destroys forms and data modules, and
 * how it turns exceptions into messages. Each test gets a fresh Application from init(), and
 * cleanup() destroys it. The test form and data module report what happens to them through
 * file-level globals, which the tests read back and init() resets. Setting g_failure before a
 * CreateForm call picks the point at which that creation throws.
 */
#include "platform/core/exception.h"
#include "platform/ui/app/application.h"
#include "platform/ui/forms/datamodule.h"
#include "platform/ui/forms/form.h"

#include <QApplication>
#include <QtTest>

#include <optional>
#include <stdexcept>

using platform::core::Exception;
using platform::ui::Application;
using platform::ui::DataModule;
using platform::ui::Form;

namespace {

// How the next TestForm behaves; the tests set it before each creation.
enum class Failure { None, InConstructor, InHandler };
Failure g_failure = Failure::None;
// Forms constructed and not yet destroyed; one whose constructor throws is not counted.
int g_alive = 0;
// Object names in order of destruction, shared by forms and data modules so that the order across
// both can be compared.
QStringList g_destroyed;

class TestForm;
TestForm *g_reference = nullptr;
bool g_referenceSetInHandler = false;

class TestForm final : public Form
{
public:
    TestForm()
    {
        ++g_alive;
        if (g_failure == Failure::InConstructor) {
            // C++ runs no destructor for an object whose constructor throws, so the count is taken
            // back here.
            --g_alive;
            throw Exception(QStringLiteral("falla en el constructor"));
        }
        // This only stores the handler; FormCreate runs later, when OnCreate is called on the
        // finished form.
        OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
    }
    ~TestForm() override
    {
        --g_alive;
        g_destroyed.append(objectName());
    }

    void FormCreate(QObject *Sender)
    {
        // Recorded before the possible throw, while the creation is still under way.
        g_referenceSetInHandler = g_reference == this && Sender == this;
        if (g_failure == Failure::InHandler)
            throw Exception(QStringLiteral("falla en la creación"));
    }
};

class TestDataModule final : public DataModule
{
public:
    TestDataModule()
    {
        OnCreate = [this](QObject *) { created = true; };
    }
    ~TestDataModule() override { g_destroyed.append(objectName()); }
    bool created = false;
};

} // namespace

// Lets Failure travel through the test data table as a QVariant; it must stand at global scope,
// after the enum.
Q_DECLARE_METATYPE(Failure)

class TstApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_app.emplace();
        g_failure = Failure::None;
        g_alive = 0;
        // Destroying the previous test's application adds names here, so the list has to start
        // empty again.
        g_destroyed.clear();
        g_reference = nullptr;
        g_referenceSetInHandler = false;
    }
    // Does nothing if the test has already destroyed the application itself.
    void cleanup() { m_app.reset(); }

    void onlyOnePerProcess()
    {
        QVERIFY_THROWS_EXCEPTION(Exception, Application());
        QCOMPARE(&platform::ui::application(), &*m_app);
    }

    void createFormSetsReferenceBeforeHandler()
    {
        m_app->CreateForm(g_reference);
        QVERIFY(g_reference);
        QVERIFY(g_referenceSetInHandler);
        QVERIFY(g_reference->isWindow());
        QVERIFY(!g_reference->isVisible());
        QCOMPARE(m_app->components(), QList<QObject *>{g_reference});

        TestDataModule *dataModule = nullptr;
        m_app->CreateForm(dataModule);
        QVERIFY(dataModule && dataModule->created);
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(m_app->components(), (QList<QObject *>{g_reference, dataModule}));
    }

    void failedCreationLeavesNoReference_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("constructor throws") << Failure::InConstructor << "falla en el constructor";
        QTest::newRow("creation handler throws") << Failure::InHandler << "falla en la creación";
    }
    void failedCreationLeavesNoReference()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        TestForm *earlier = nullptr;
        // g_failure is still None here, so this form is created normally.
        m_app->CreateForm(earlier);

        // A reference that pointed to another form before must not keep doing so.
        g_reference = earlier;
        g_failure = failure;
        try {
            m_app->CreateForm(g_reference);
            QFAIL("the creation should have thrown");
        } catch (const Exception &error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(g_reference, nullptr);
        // Only the earlier form is left: the count goes 1, 2, 1, taken back by the constructor or
        // by the destructor when the handler throws.
        QCOMPARE(g_alive, 1);
        QCOMPARE(m_app->components(), QList<QObject *>{earlier});
    }

    void freedComponentsLeaveTheOwnedList()
    {
        m_app->CreateForm(g_reference);
        platform::core::freeAndNil(g_reference);
        QCOMPARE(g_reference, nullptr);
        QVERIFY(m_app->components().isEmpty());
    }

    void destructionFreesOwnedComponentsNewestFirst()
    {
        TestDataModule *dataModule = nullptr;
        m_app->CreateForm(dataModule);
        // The destructors record the names, so they must be set before the application goes.
        dataModule->setObjectName(QStringLiteral("first"));
        m_app->CreateForm(g_reference);
        g_reference->setObjectName(QStringLiteral("second"));
        m_app.reset();
        QCOMPARE(g_destroyed, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
        QVERIFY_THROWS_EXCEPTION(Exception, platform::ui::application());
    }

    void findWindowByHandle()
    {
        m_app->CreateForm(g_reference);
        QWidget plain;
        // winId() creates the native window if there is none yet, which gives the lookup a handle
        // to find.
        const auto handle = quint32(g_reference->winId());
        QVERIFY(handle != 0);
        QCOMPARE(m_app->findWindow(handle), g_reference);
        QCOMPARE(m_app->findWindow(0), nullptr);
        // internalWinId() only reads the handle, whereas winId() would create the window and spoil
        // the check.
        QCOMPARE(m_app->findWindow(handle + 1000), nullptr);
        // Looking must not give other widgets a native window.
        QCOMPARE(plain.internalWinId(), WId(0));
    }

    void errorDisplayShowsMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("our exception") << 0 << "El código no existe.";
        QTest::newRow("standard exception") << 1 << "fallo estándar";
        QTest::newRow("anything else") << 2 << "Se produjo un error inesperado.";
    }
    void errorDisplayShowsMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QStringList messages;
        m_app->OnException = [&messages](const QString &message) { messages.append(message); };
        try {
            if (kind == 0)
                throw Exception(QStringLiteral("El código no existe."));
            if (kind == 1)
                throw std::runtime_error("fallo estándar");
            // An int derives from no exception class, so only the general text can be shown.
            throw 42;
        } catch (...) {
            // Takes no argument, so it must be called while the exception is still being handled.
            m_app->ShowCurrentException();
        }
        QCOMPARE(messages, QStringList{shown});
    }

private:
    // Optional, so that a test can destroy the application midway and check what follows.
    std::optional<Application> m_app;
};

QTEST_MAIN(TstApplication)
#include "tst_application.moc"
