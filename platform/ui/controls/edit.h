#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QLineEdit>

#include <functional>

namespace platform::ui {

// A one-line text edit. OnChange runs after every change of its text, typed
// or set by the program.
class VANDRA_EXPORT Edit : public Control<QLineEdit>
{
    Q_OBJECT

public:
    explicit Edit(QWidget *parent = nullptr);
    ~Edit() override;

    std::function<void(QObject *Sender)> OnChange;
};

} // namespace platform::ui
