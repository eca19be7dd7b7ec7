/*
 * Builds the message label and the buttons that dialogs share; a label from EtiquetaMensaje starts
 * hidden until Avisar fills and shows it.
 */
#include "host/core/Uvdialogos.h"

#include <QLabel>
#include <QPushButton>

namespace Uvdialogos {

QLabel *EtiquetaMensaje(QWidget *dialogo)
{
    auto *etiqueta = new QLabel(dialogo);
    etiqueta->setObjectName(QStringLiteral("LblMensaje"));
    etiqueta->setWordWrap(true);
    etiqueta->setStyleSheet(QStringLiteral("color: #a00000;"));
    etiqueta->hide();
    return etiqueta;
}

void Avisar(QLabel *etiqueta, const QString &mensaje)
{
    etiqueta->setText(mensaje);
    etiqueta->show();
}

QPushButton *Boton(const QString &texto, const QString &nombre, QWidget *dialogo)
{
    auto *boton = new QPushButton(texto, dialogo);
    boton->setObjectName(nombre);
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter in a field
    // could press one.
    boton->setAutoDefault(false);
    return boton;
}

} // namespace Uvdialogos
