/*
 * Keeps a text label sized to its caption and turns a left press and release into a click, with
 * m_pressed carrying the press over to the release.
 */
#include "platform/ui/controls/label.h"

namespace platform::ui {

Label::Label(QWidget *parent) : Control<QLabel>(parent)
{
    // Markup in a caption shows as typed instead of being rendered as rich text.
    setTextFormat(Qt::PlainText);
}

Label::~Label() = default;

void Label::setCaption(const QString &caption)
{
    setText(caption);
    fit();
}

void Label::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    fit();
}

void Label::setFocusControl(QWidget *control)
{
    m_focusControl = control;
    setBuddy(control);
}

void Label::fit()
{
    if (m_autoSize)
        resize(sizeHint());
}

void Label::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    Control<QLabel>::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    Control<QLabel>::mouseReleaseEvent(event);
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before OnClick runs, so no press is left over whatever the handler does.
    m_pressed = false;
    if (click && OnClick)
        guarded([this] { OnClick(this); });
}

void Label::changeEvent(QEvent *event)
{
    Control<QLabel>::changeEvent(event);
    // A new font changes sizeHint() without passing through setCaption.
    if (event->type() == QEvent::FontChange)
        fit();
}

} // namespace platform::ui
