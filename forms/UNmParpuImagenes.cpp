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

namespace {

// Index 0 is the transparent colour (bottom-left pixel); the rest the
// standard 16-colour set the lens is drawn with.
QList<QRgb> Paleta16()
{
    return {qRgb(255, 0, 255),   qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),
            qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128),
            qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),
            qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

void DibujarLupa(QImage &AImagen, int AX, bool AActiva)
{
    const int cristal = AActiva ? 14 : 15; // cyan, or white when disabled
    const int aro = AActiva ? 1 : 8;       // black, or grey
    const int mango = AActiva ? 2 : 8;     // maroon, or grey
    // Ring of radius 5 around (6, 6), glass inside it.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = x - 6;
            const int dy = y - 6;
            const int d2 = dx * dx + dy * dy;
            if (d2 <= 16)
                AImagen.setPixel(AX + x, y, cristal);
            else if (d2 <= 30)
                AImagen.setPixel(AX + x, y, aro);
        }
    }
    AImagen.setPixel(AX + 4, 4, 15); // a glint
    // The handle, two pixels wide, down to the right.
    for (int i = 10; i <= 14; ++i) {
        AImagen.setPixel(AX + i, i, mango);
        AImagen.setPixel(AX + i - 1, i, mango);
    }
}

} // namespace

QImage GlifoLupa()
{
    QImage bitmap(32, 16, QImage::Format_Indexed8);
    bitmap.setColorTable(Paleta16());
    bitmap.fill(0);
    DibujarLupa(bitmap, 0, true);
    DibujarLupa(bitmap, 16, false);
    return bitmap;
}

QImage GlifoNotas()
{
    QImage imagen(16, 16, QImage::Format_ARGB32);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    // A yellow note with its corner turned and lines of writing.
    QPainterPath nota;
    nota.moveTo(2.5, 1.5);
    nota.lineTo(13.5, 1.5);
    nota.lineTo(13.5, 10.5);
    nota.lineTo(9.5, 14.5);
    nota.lineTo(2.5, 14.5);
    nota.closeSubpath();
    p.setPen(QPen(QColor(0xA0, 0x7A, 0x10), 1));
    p.setBrush(QColor(0xFF, 0xE0, 0x6A));
    p.drawPath(nota);
    p.setBrush(QColor(0xE8, 0xBE, 0x3A));
    p.drawPolygon(QPolygonF({QPointF(13.5, 10.5), QPointF(9.5, 10.5), QPointF(9.5, 14.5)}));
    p.setPen(QPen(QColor(0x6A, 0x55, 0x20), 1));
    for (int y = 5; y <= 9; y += 2)
        p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
    return imagen;
}

} // namespace UNmParpuImagenes
