/*
 * Links controls pairwise into a Tab chain and switches the Tab part of their focus policy.
 */
#include "platform/ui/forms/taborder.h"

#include <QWidget>

namespace platform::ui {

void setTabOrder(const QList<QWidget *> &controls)
{
    // A list of fewer than two controls changes nothing.
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

void setTabStop(QWidget *control, bool tabStop)
{
    // Only the Tab bit changes; focus by click is kept.
    const int policy =
        tabStop ? control->focusPolicy() | Qt::TabFocus : control->focusPolicy() & ~Qt::TabFocus;
    control->setFocusPolicy(Qt::FocusPolicy(policy));
}

bool isTabStop(const QWidget *control)
{
    return control->focusPolicy() & Qt::TabFocus;
}

} // namespace platform::ui
