#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class QWidget;

namespace platform::ui {

// The one application object of the process. The host constructs it right
// after its QApplication and keeps it until the end of main(); everybody else
// reaches it through application().
//
// It holds the window handle the host gives the module, the current company
// (Tag), owns the forms and data modules made by CreateForm, finds windows by
// their handle, and is the error display of the process.
class VANDRA_EXPORT Application final : public QObject, public core::Component
{
    Q_OBJECT

public:
    Application();
    ~Application() override; // frees the components it still owns, newest first

    // Window handle of the host's task window, as the host hands it over.
    quint32 Handle = 0;

    // Form-creation service. Constructs an Impl (a T or a class derived from
    // it), makes the application its owner, stores it in `reference` and only
    // then runs its OnCreate handler, so the handler can already reach the
    // object through the reference. If the constructor or the handler throws,
    // `reference` is left null, the object is destroyed and the exception
    // goes on to the caller.
    template <class T, class Impl = T> void CreateForm(T *&reference);

    // The components this application owns that still exist, in creation order.
    QList<QObject *> components() const;

    // The widget whose native window has this handle, or nullptr. Only widgets
    // that already have a native window are looked at; none is created.
    QWidget *findWindow(quint32 handle) const;

    // Error display. The host sets OnException to show the message (a message
    // box); while it is unset, messages go to standard error.
    std::function<void(const QString &message)> OnException;

    // Shows the message of the exception being handled; call it only inside a
    // catch block. Never throws.
    void ShowCurrentException() noexcept;
    // Shows one message through the error display. Never throws.
    void ShowMessage(const QString &message) noexcept;

private:
    void adopt(QObject *component);

    QList<QPointer<QObject>> m_components;
};

// The application object of the process. Throws Exception when the host has
// not constructed one.
VANDRA_EXPORT Application &application();

template <class T, class Impl> void Application::CreateForm(T *&reference)
{
    static_assert(std::is_base_of_v<T, Impl>, "Impl must be T or derive from it");
    static_assert(std::is_base_of_v<QObject, T>, "a form or data module is a QObject");
    reference = nullptr;
    auto instance = std::make_unique<Impl>(); // design data
    T *object = instance.get();
    adopt(object);
    reference = object;
    try {
        if (object->OnCreate)
            object->OnCreate(object);
    } catch (...) {
        reference = nullptr;
        throw; // `instance` destroys the object; its entry in the owned list clears itself
    }
    instance.release();
}

} // namespace platform::ui
