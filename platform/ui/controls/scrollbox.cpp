/*
 * Keeps one content widget just large enough to cover the visible area and every control placed in
 * it. An event filter on the content notices controls coming and going, and the same filter on
 * each of them reports moves, resizes, shows and hides. These events, and a resize of the box, end
 * in fitContent.
 */
#include "platform/ui/controls/scrollbox.h"

#include <QChildEvent>
#include <QScrollBar>

namespace platform::ui {

ScrollBox::ScrollBox(QWidget *parent) : Control<QScrollArea>(parent), m_content(new QWidget)
{
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setAutoFillBackground(true);
    m_content->setBackgroundRole(QPalette::Window);
    m_content->installEventFilter(this);
    // The scroll area takes ownership of the content. Resizing by the area stays off because
    // fitContent alone decides the size.
    setWidget(m_content);
    setWidgetResizable(false);
    setFrameShape(QFrame::StyledPanel);
    // The controls inside take the focus; the box itself would be a tab stop
    // that shows nothing.
    setFocusPolicy(Qt::NoFocus);
}

ScrollBox::~ScrollBox() = default;

void ScrollBox::fitContent()
{
    QRect area(QPoint(0, 0), viewport()->size());
    for (QObject *child : m_content->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // isHidden reads the control's own state, so hiding an ancestor does not drop it from the
        // area.
        if (widget && !widget->isWindow() && !widget->isHidden())
            area |= widget->geometry();
    }
    // QRect::right() is left + width - 1, hence the + 1: in a 200 x 100 viewport, a control at
    // (150, 80) of 100 x 40 gives 250 x 120.
    const QSize size(area.right() + 1, area.bottom() + 1);
    if (m_content->size() != size)
        m_content->resize(size);
}

void ScrollBox::resizeEvent(QResizeEvent *event)
{
    Control<QScrollArea>::resizeEvent(event);
    fitContent();
}

// The content's own Resize is not acted on here, so the resize in fitContent does not loop back.
// The base call must stay: QScrollArea watches its widget too, to update the scroll bars.
bool ScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            fitContent();
        } else if (event->type() == QEvent::ChildRemoved) {
            fitContent();
        }
    } else if (watched->parent() == m_content) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            fitContent();
            break;
        default:
            break;
        }
    }
    return Control<QScrollArea>::eventFilter(watched, event);
}

} // namespace platform::ui
