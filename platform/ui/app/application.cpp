#include "platform/ui/app/application.h"

#include "platform/core/exception.h"
#include "platform/ui/app/fonts.h"
#include "platform/ui/app/requestwaiter.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace platform::ui {

namespace {
Application *s_instance = nullptr;
}

Application::Application()
{
    if (s_instance)
        throw core::Exception(QStringLiteral("Ya existe un objeto de aplicación en este proceso."));
    s_instance = this;
    fonts::installSubstitutions();
    // Requests to the server keep the windows painting and say that they wait.
    RequestWaiter::install();
}

Application::~Application()
{
    // Newest first: later objects may use earlier ones while they go.
    while (!m_components.isEmpty()) {
        QPointer<QObject> component = m_components.takeLast();
        delete component.data();
    }
    RequestWaiter::uninstall();
    s_instance = nullptr;
}

void Application::adopt(QObject *component)
{
    m_components.removeAll(QPointer<QObject>());
    m_components.append(component);
}

QList<QObject *> Application::components() const
{
    QList<QObject *> alive;
    for (const QPointer<QObject> &component : m_components) {
        if (component)
            alive.append(component.data());
    }
    return alive;
}

QWidget *Application::findWindow(quint32 handle) const
{
    if (handle == 0)
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        // internalWinId() is 0 for a widget without a native window; winId()
        // would create one for every widget we look at.
        if (widget->internalWinId() != 0 && quint32(widget->internalWinId()) == handle)
            return widget;
    }
    return nullptr;
}

void Application::ShowCurrentException() noexcept
{
    QString message;
    if (!std::current_exception()) {
        ShowMessage(QStringLiteral("Se produjo un error inesperado."));
        return;
    }
    try {
        throw;
    } catch (const core::Exception &error) {
        message = error.message();
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Se produjo un error inesperado.");
    }
    ShowMessage(message);
}

void Application::ShowMessage(const QString &message) noexcept
{
    try {
        if (OnException) {
            OnException(message);
            return;
        }
    } catch (...) {
        // The display itself failed: fall back to standard error below.
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

Application &application()
{
    if (!s_instance)
        throw core::Exception(QStringLiteral("No existe el objeto de aplicación."));
    return *s_instance;
}

} // namespace platform::ui
