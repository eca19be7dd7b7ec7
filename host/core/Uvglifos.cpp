#include "host/core/Uvglifos.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector>

namespace Uvglifos {

namespace {

// The sixteen colours of a 16-colour bitmap, in their usual order.
QVector<QRgb> colores16()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Background of the 16-colour glyphs: olive, a colour none of the drawings
// uses, so only the background turns transparent.
const QColor kFondo16(128, 128, 0);

// The disabled look of a drawing: its ink in light greys (dark parts
// darker), the dark parts with the white highlight a raised face gives them,
// on the same background.
void dibujarInactivo(QPainter &p, const QImage &normal, const QPoint &at, const QColor &fondo)
{
    QImage gris(normal.size(), QImage::Format_ARGB32);
    QImage luz(normal.size(), QImage::Format_ARGB32);
    gris.fill(Qt::transparent);
    luz.fill(Qt::transparent);
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            const QColor c = normal.pixelColor(x, y);
            if (c == fondo || c.alpha() == 0)
                continue;
            const int g = qGray(c.rgb());
            const int tono = 112 + g * 100 / 255;
            gris.setPixelColor(x, y, QColor(tono, tono, tono));
            if (g < 128)
                luz.setPixelColor(x, y, Qt::white);
        }
    }
    p.drawImage(at + QPoint(1, 1), luz);
    p.drawImage(at, gris);
}

void dibujarLupa(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    // Handle, dark and thick, towards the bottom right.
    p.setPen(QPen(QColor(128, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPoint(10, 10), QPoint(13, 13));
    // Lens: white glass in a black ring, with a cyan glint.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(2, 1, 9, 9));
    p.setPen(QPen(QColor(0, 128, 128), 1));
    p.drawLine(QPoint(4, 4), QPoint(5, 3));
}

} // namespace

QImage GlifoLupa()
{
    QImage normal(16, 16, QImage::Format_ARGB32);
    normal.fill(kFondo16);
    {
        QPainter p(&normal);
        dibujarLupa(p);
    }
    QImage hoja(32, 16, QImage::Format_ARGB32);
    hoja.fill(kFondo16);
    {
        QPainter p(&hoja);
        p.drawImage(0, 0, normal);
        dibujarInactivo(p, normal, QPoint(16, 0), kFondo16);
    }
    return hoja.convertToFormat(QImage::Format_Indexed8, colores16(),
                                Qt::ThresholdDither | Qt::AvoidDither);
}

QImage GlifoNotas()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Yellow sheet with a folded corner.
    QPainterPath hoja;
    hoja.moveTo(2.5, 1.5);
    hoja.lineTo(10.5, 1.5);
    hoja.lineTo(13.5, 4.5);
    hoja.lineTo(13.5, 14.5);
    hoja.lineTo(2.5, 14.5);
    hoja.closeSubpath();
    p.setPen(QPen(QColor(120, 96, 20), 1));
    p.setBrush(QColor(255, 236, 130));
    p.drawPath(hoja);
    p.setBrush(QColor(230, 200, 90));
    QPainterPath doblez;
    doblez.moveTo(10.5, 1.5);
    doblez.lineTo(10.5, 4.5);
    doblez.lineTo(13.5, 4.5);
    doblez.closeSubpath();
    p.drawPath(doblez);
    // Lines of writing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(60, 90, 170), 1));
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(QPoint(4, y), QPoint(y == 6 ? 9 : 11, y));
    // Pencil across the corner.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(200, 60, 40), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8.5, 13.0), QPointF(14.0, 7.5));
    p.end();
    // The bottom-left pixel stays transparent: it is the transparent colour.
    return img;
}

QImage GlifoQbe()
{
    const QColor fondo(255, 0, 255);
    QImage normal(25, 25, QImage::Format_ARGB32);
    normal.fill(fondo);
    {
        QPainter p(&normal);
        p.setRenderHint(QPainter::Antialiasing, false);
        // A small table: header row and three rows of cells.
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRect(2, 3, 15, 15));
        p.fillRect(QRect(3, 4, 14, 3), QColor(0, 0, 128));
        for (int y = 10; y < 18; y += 4)
            p.drawLine(QPoint(3, y), QPoint(16, y));
        p.drawLine(QPoint(9, 7), QPoint(9, 17));
        // A funnel in front of it: the conditions that narrow the rows.
        QPolygon embudo{QPoint(10, 10), QPoint(23, 10), QPoint(18, 16),
                        QPoint(18, 22), QPoint(15, 22), QPoint(15, 16)};
        p.setPen(QPen(QColor(96, 48, 0), 1));
        p.setBrush(QColor(240, 160, 40));
        p.drawPolygon(embudo);
    }
    return DosEstados(normal);
}

QImage DosEstados(const QImage &normal)
{
    const QColor fondo = normal.pixelColor(0, normal.height() - 1);
    QImage hoja(normal.width() * 2, normal.height(), QImage::Format_ARGB32);
    hoja.fill(fondo);
    QPainter p(&hoja);
    p.drawImage(0, 0, normal);
    dibujarInactivo(p, normal, QPoint(normal.width(), 0), fondo);
    return hoja;
}

} // namespace Uvglifos
