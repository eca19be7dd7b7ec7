#pragma once

#include "tests/module/demodatabase.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform::ui {
class Application;
}
namespace Usdcomconnection {
class SDCOMConnection;
}
namespace DLLUFORM {
class TCaptura;
}

// The app server's demo database reached in process, as the module reaches
// it: the application object (its error display keeps the messages), the
// shared data module, the sign-on globals of the demo account in company 1
// and a connection under the suite's database name "DBVandra".
class LookupFixture final
{
public:
    LookupFixture();
    ~LookupFixture();

    // The messages the error display showed, oldest first; clears them.
    QStringList takeMessages();

    DemoDatabase demo;
    std::unique_ptr<Usdcomconnection::SDCOMConnection> connection;

private:
    std::unique_ptr<platform::ui::Application> m_application;
    QStringList m_messages;
};

// Drives a lookup while it runs modally: answers every message box with its
// first button (keeping its text), runs `OnQbe` on the query-by-example
// dialog and `OnDialog` once the lookup dialog is on the screen. Give it
// before the call that opens the dialog.
class LookupDriver final : public QObject
{
public:
    LookupDriver();

    std::function<void(DLLUFORM::TCaptura &)> OnDialog;
    std::function<void(QWidget &)> OnQbe;
    QStringList boxes;     // texts of the message boxes answered
    bool shown = false;    // OnDialog ran
    bool qbeRan = false;   // OnQbe ran
    bool timedOut = false; // a modal window was still open after 10 s and was closed

private:
    QTimer m_boxes;
    QTimer m_steps;
    QElapsedTimer m_since;
};
