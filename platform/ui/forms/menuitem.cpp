/*
 * Builds a menu tree out of actions: an item gains a popup menu when its first child arrives, and
 * lookups walk the tree through items().
 */
#include "platform/ui/forms/menuitem.h"

#include "platform/ui/app/guard.h"

#include <QMenu>

namespace platform::ui {

MenuItem::MenuItem(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

MenuItem::~MenuItem() = default;

void MenuItem::setCaption(const QString &caption)
{
    // A separator carries no text: a style draws the text of one beside its line.
    const bool separator = caption == QLatin1String("-");
    m_caption = caption;
    // The text of a separator is emptied, while caption() still returns "-".
    setText(separator ? QString() : caption);
    setSeparator(separator);
    if (m_menu)
        m_menu->setTitle(caption);
}

void MenuItem::add(MenuItem *item)
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setTitle(text());
        // setMenu does not take ownership; m_menu keeps the popup alive as long as the item. The
        // items added to it are not owned by the popup either.
        setMenu(m_menu.get());
    }
    m_menu->addAction(item);
}

void MenuItem::insert(MenuItem *before, MenuItem *item)
{
    // Without this test a foreign or null `before` would reach insertAction; add also creates the
    // submenu if needed.
    if (!m_menu || !m_menu->actions().contains(before)) {
        add(item);
        return;
    }
    m_menu->insertAction(before, item);
}

QList<MenuItem *> MenuItem::items() const
{
    QList<MenuItem *> list;
    if (m_menu) {
        for (QAction *action : m_menu->actions()) {
            if (auto *item = qobject_cast<MenuItem *>(action))
                list.append(item);
        }
    }
    return list;
}

// Tests the item itself first, then each branch in order, so a parent wins over a descendant of
// the same name.
MenuItem *MenuItem::find(const QString &name)
{
    if (objectName() == name)
        return this;
    for (MenuItem *item : items()) {
        if (MenuItem *found = item->find(name))
            return found;
    }
    return nullptr;
}

} // namespace platform::ui
