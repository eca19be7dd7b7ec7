#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QObject>

#include <functional>

namespace platform::ui {

// A non-visual container of datasets and other components. As with a form,
// the constructor holds the design data and OnCreate runs after the
// form-creation service has set the caller's reference.
class VANDRA_EXPORT DataModule : public QObject, public core::Component
{
    Q_OBJECT

public:
    explicit DataModule(QObject *parent = nullptr);
    ~DataModule() override;

    std::function<void(QObject *Sender)> OnCreate;
};

} // namespace platform::ui
