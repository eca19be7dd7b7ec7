/*
 * Holds the top items as actions of a menu bar and searches them with their submenus.
 */
#include "platform/ui/forms/mainmenu.h"

#include "platform/ui/forms/menuitem.h"

namespace platform::ui {

MainMenu::MainMenu(QWidget *parent) : QMenuBar(parent) {}

MainMenu::~MainMenu() = default;

void MainMenu::add(MenuItem *item)
{
    addAction(item);
}

QList<MenuItem *> MainMenu::items() const
{
    QList<MenuItem *> list;
    for (QAction *action : actions()) {
        // Plain actions in the bar are left out.
        if (auto *item = qobject_cast<MenuItem *>(action))
            list.append(item);
    }
    return list;
}

// Searches depth first in bar order, so the first match wins when names repeat.
MenuItem *MainMenu::findItem(const QString &name) const
{
    for (MenuItem *item : items()) {
        if (MenuItem *found = item->find(name))
            return found;
    }
    return nullptr;
}

} // namespace platform::ui
