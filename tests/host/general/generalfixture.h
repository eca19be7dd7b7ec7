#pragma once

#include "tests/appserver/fixture.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform::ui {
class Application;
}

// What a window of the suite needs around it in a test: the application
// object (its error display collects the messages shown), the shared data
// module DtmGnLibre, and the app server's test database (ServerFixture)
// reached through the "local" protocol (or, for an HTTP backend, the
// "http" protocol and the fixture's server), with the sign-on globals set
// for ANA and company 1.
class GeneralFixture final
{
public:
    explicit GeneralFixture(Backend backend = {});
    ~GeneralFixture();

    // Sets the sign-on globals for `user` and `company`.
    void signOnAs(const QString &user, const QString &company = QStringLiteral("1"));

    // The messages the error display showed, oldest first; clears them.
    QStringList takeMessages();

    ServerFixture server;

private:
    std::unique_ptr<platform::ui::Application> m_application;
    QStringList m_messages;
};

// Answers the next modal message box by clicking its button with `caption`,
// and keeps its text in `text` (when given).
void answerMessageBox(const QString &caption, QString *text = nullptr);
