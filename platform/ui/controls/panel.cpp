/*
 * Paints a panel from the outside in: outer bevel, border gap, inner bevel, then the caption
 * centred in what is left. Each step narrows the rectangle that the next one draws in, so their
 * order fixes the layout. The setters store a value and ask for a repaint.
 */
#include "platform/ui/controls/panel.h"

#include <QPainter>

namespace platform::ui {

namespace {

// Draws one bevel inside `rect` and returns the rectangle inside it.
QRect drawBevel(QPainter &painter, QRect rect, Bevel bevel, int width, const QPalette &palette)
{
    if (bevel == Bevel::None || width <= 0)
        return rect;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor &topLeft = bevel == Bevel::Raised ? light : dark;
    const QColor &bottomRight = bevel == Bevel::Raised ? dark : light;
    // Each pass draws a ring one pixel wide and steps inwards, so a width of 2 leaves 96x36 of a
    // 100x40 rectangle. The bottom and right lines come second and take the two shared corners.
    for (int i = 0; i < width; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
    return rect;
}

} // namespace

Panel::Panel(QWidget *parent) : Control<QWidget>(parent)
{
    // A plain QWidget fills no background by itself; with this Qt fills it before paintEvent.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

Panel::~Panel() = default;

void Panel::setBevelOuter(Bevel bevel)
{
    m_outer = bevel;
    update();
}

void Panel::setBevelInner(Bevel bevel)
{
    m_inner = bevel;
    update();
}

void Panel::setBevelWidth(int width)
{
    m_bevelWidth = qMax(0, width);
    update();
}

void Panel::setBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    update();
}

void Panel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect rect = this->rect();
    rect = drawBevel(painter, rect, m_outer, m_bevelWidth, palette());
    // With a raised outer bevel of width 1 and a border of 3, the inner bevel starts 4 pixels in.
    rect.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    rect = drawBevel(painter, rect, m_inner, m_bevelWidth, palette());
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect, Qt::AlignCenter, m_caption);
    }
}

} // namespace platform::ui
