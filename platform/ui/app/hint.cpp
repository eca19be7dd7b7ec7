/*
 * Keeps the hint text in the tool tip and both flags as properties of the widget, so a plain
 * QWidget can carry them too. showsHint() climbs from the control and takes ShowHint from the
 * first widget that does not follow its parent.
 */
#include "platform/ui/app/hint.h"

#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {
constexpr char kShowHint[] = "ShowHint";
constexpr char kParentShowHint[] = "ParentShowHint";
} // namespace

void setHint(QWidget *control, const QString &hint)
{
    control->setToolTip(hint);
}

QString hint(const QWidget *control)
{
    return control->toolTip();
}

void setShowHint(QWidget *control, bool show)
{
    control->setProperty(kShowHint, show);
    control->setProperty(kParentShowHint, false);
}

void setParentShowHint(QWidget *control, bool follow)
{
    control->setProperty(kParentShowHint, follow);
}

bool parentShowHint(const QWidget *control)
{
    const QVariant follow = control->property(kParentShowHint);
    return !follow.isValid() || follow.toBool();
}

bool showsHint(const QWidget *control)
{
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (!parentShowHint(w))
            return w->property(kShowHint).toBool();
        // A window's parent is not asked, so a dialog does not inherit the setting of its owner.
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace platform::ui
