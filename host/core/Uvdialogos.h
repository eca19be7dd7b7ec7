#pragma once

#include "platform/core/export.h"

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Pieces the dialogs of this package share (the query-by-example and the
// notes dialogs). Internal to VandraCore.
namespace Uvdialogos {

// The line under a dialog's fields where it tells the user what went
// wrong: hidden until Avisar shows a message there.
VANDRA_EXPORT QLabel *EtiquetaMensaje(QWidget *dialogo);
VANDRA_EXPORT void Avisar(QLabel *etiqueta, const QString &mensaje);

// A push button of a dialog, named so that it can be found.
VANDRA_EXPORT QPushButton *Boton(const QString &texto, const QString &nombre, QWidget *dialogo);

} // namespace Uvdialogos
