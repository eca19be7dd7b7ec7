#include "forms/UNmParpuImagenes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace UNmParpuImagenes {

QImage ImagenIcono()
{
    QImage imagen(48, 48, QImage::Format_ARGB32);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with a folded corner.
    QPainterPath hoja;
    hoja.moveTo(8, 3);
    hoja.lineTo(32, 3);
    hoja.lineTo(42, 13);
    hoja.lineTo(42, 45);
    hoja.lineTo(8, 45);
    hoja.closeSubpath();
    p.setPen(QPen(QColor(0x3A, 0x4A, 0x5C), 1.5));
    p.setBrush(QColor(0xFA, 0xFB, 0xFD));
    p.drawPath(hoja);
    p.setBrush(QColor(0xD5, 0xDD, 0xE8));
    p.drawPolygon(QPolygonF({QPointF(32, 3), QPointF(32, 13), QPointF(42, 13)}));
    // Lines of figures.
    p.setPen(QPen(QColor(0x8A, 0x99, 0xAB), 1.5));
    for (int y = 12; y <= 18; y += 6)
        p.drawLine(QPointF(13, y), QPointF(27, y));
    // The share: a pie with its slice pulled out.
    const QRectF pastel(13, 22, 20, 20);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1));
    p.setBrush(QColor(0x3C, 0x78, 0xC8));
    p.drawPie(pastel, 90 * 16, 270 * 16);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.setPen(QPen(QColor(0xB5, 0x7E, 0x12), 1));
    p.drawPie(pastel.translated(3, -3), 0, 90 * 16);
    return imagen;
}

QIcon IconoVentana()
{
    return QIcon(QPixmap::fromImage(ImagenIcono()));
}

} // namespace UNmParpuImagenes
