#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QList>
#include <QMenuBar>

namespace platform::ui {

class MenuItem;

// The menu bar of a window: its top items open their submenus.
class VANDRA_EXPORT MainMenu : public QMenuBar, public core::Component
{
    Q_OBJECT

public:
    explicit MainMenu(QWidget *parent = nullptr);
    ~MainMenu() override;

    void add(MenuItem *item);
    QList<MenuItem *> items() const;
    // An item of the menu (at any depth) by name, nullptr when none.
    MenuItem *findItem(const QString &name) const;
};

} // namespace platform::ui
