#include "lookup/DLLUFORMImagenes.h"

#include "host/core/Uvglifos.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace DLLUFORMImagenes {

namespace {

// Magenta: no drawing uses it, so only the background turns transparent.
const QColor kFondo(255, 0, 255);

QImage glifo(const std::function<void(QPainter &)> &dibujar)
{
    QImage normal(25, 25, QImage::Format_ARGB32);
    normal.fill(kFondo);
    {
        QPainter p(&normal);
        p.setRenderHint(QPainter::Antialiasing, false);
        dibujar(p);
    }
    return Uvglifos::DosEstados(normal);
}

} // namespace

QImage GlifoAceptar()
{
    return glifo([](QPainter &p) {
        p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(QPolygon{QPoint(5, 13), QPoint(10, 18), QPoint(20, 6)});
    });
}

QImage GlifoCancelar()
{
    return glifo([](QPainter &p) {
        p.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPoint(6, 6), QPoint(18, 18));
        p.drawLine(QPoint(18, 6), QPoint(6, 18));
    });
}

QImage GlifoAyuda()
{
    return glifo([](QPainter &p) {
        p.setPen(QPen(QColor(0, 0, 96), 1));
        p.setBrush(QColor(40, 90, 200));
        p.drawEllipse(QRect(3, 3, 18, 18));
        QFont letra(QStringLiteral("Arial"));
        letra.setPixelSize(15);
        letra.setBold(true);
        p.setFont(letra);
        p.setPen(Qt::white);
        p.drawText(QRect(3, 3, 19, 19), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QImage GlifoBuscar()
{
    return glifo([](QPainter &p) {
        // Lens and handle.
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(9, 3, 11, 11));
        p.setPen(QPen(QColor(128, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPoint(18, 15), QPoint(22, 19));
        // The arrow coming in from the left.
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawLine(QPoint(2, 19), QPoint(10, 11));
        p.drawLine(QPoint(10, 11), QPoint(10, 15));
        p.drawLine(QPoint(10, 11), QPoint(6, 11));
    });
}

QByteArray ImagenVandraJpeg()
{
    QImage logo(138, 48, QImage::Format_RGB32);
    {
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fondo(0, 0, 138, 48);
        fondo.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
        fondo.setColorAt(1, QColor(0x0E, 0x2A, 0x52));
        p.fillRect(logo.rect(), fondo);
        QPainterPath v;
        v.moveTo(9, 9);
        v.lineTo(20, 39);
        v.lineTo(31, 9);
        p.setPen(QPen(QColor(0xF2, 0xB1, 0x34), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(v);
        QFont titulo(QStringLiteral("Arial"));
        titulo.setPixelSize(19);
        titulo.setBold(true);
        p.setFont(titulo);
        p.setPen(Qt::white);
        p.drawText(QRect(38, 5, 98, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Vandra"));
        QFont lema(QStringLiteral("Arial"));
        lema.setPixelSize(9);
        p.setFont(lema);
        p.setPen(QColor(0xD6, 0xE4, 0xF5));
        p.drawText(QRect(39, 28, 98, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Recursos Humanos"));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "JPEG", 90);
    return jpeg;
}

} // namespace DLLUFORMImagenes
