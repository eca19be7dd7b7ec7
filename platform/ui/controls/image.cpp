/*
 * Paints a pixmap at a size and place worked out anew on each paint, so the setters only store a
 * value and ask for a repaint.
 */
#include "platform/ui/controls/image.h"

#include <QPainter>

namespace platform::ui {

Image::Image(QWidget *parent) : Control<QWidget>(parent) {}

Image::~Image() = default;

void Image::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void Image::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

void Image::setProportional(bool proportional)
{
    m_proportional = proportional;
    update();
}

void Image::setCenter(bool center)
{
    m_center = center;
    update();
}

void Image::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Counts logical pixels: a 200x100 pixmap with a device pixel ratio of 2 measures 100x50.
    QSize size = m_picture.deviceIndependentSize().toSize();
    if (m_stretch)
        size = m_proportional ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    QPoint at(0, 0);
    // Proportional stretching centres even without m_center: a 100x50 picture in a 300x300 control
    // becomes 300x150, drawn at (0, 75).
    if (m_center || (m_stretch && m_proportional))
        at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(QRect(at, size), m_picture);
}

void Image::mouseReleaseEvent(QMouseEvent *event)
{
    Control<QWidget>::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        guarded([this] { OnClick(this); });
}

} // namespace platform::ui
