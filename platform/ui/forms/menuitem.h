#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QAction>
#include <QList>

#include <functional>
#include <memory>

class QMenu;

namespace platform::ui {

// One item of a menu, found by its objectName like every component. An item
// with items of its own opens a submenu; the caption "-" makes a separator.
// OnClick runs when the user chooses the item.
class VANDRA_EXPORT MenuItem : public QAction, public core::Component
{
    Q_OBJECT

public:
    explicit MenuItem(QObject *parent = nullptr);
    ~MenuItem() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // Appends `item` to this item's submenu (created on the first call).
    void add(MenuItem *item);
    // Puts `item` into this item's submenu just before `before`, or last
    // when `before` is not in it.
    void insert(MenuItem *before, MenuItem *item);
    QList<MenuItem *> items() const;
    // This item or one under it with that name, nullptr when none.
    MenuItem *find(const QString &name);

    std::function<void(QObject *Sender)> OnClick;

private:
    std::unique_ptr<QMenu> m_menu;
    QString m_caption;
};

} // namespace platform::ui
