/*
 * Loads the lookup dialog's pictures by resource path; nothing is cached here, so each call goes
 * through resourceImage again and hands the caller a QImage by value.
 */
#include "lookup/DLLUFORMImagenes.h"

#include "platform/ui/controls/glyph.h"

namespace DLLUFORMImagenes {

QImage GlifoAceptar()
{
    return platform::ui::resourceImage(QStringLiteral(":/lookup/imagenes/aceptar.png"));
}

QImage GlifoCancelar()
{
    return platform::ui::resourceImage(QStringLiteral(":/lookup/imagenes/cancelar.png"));
}

QImage GlifoAyuda()
{
    return platform::ui::resourceImage(QStringLiteral(":/lookup/imagenes/ayuda.png"));
}

QImage GlifoBuscar()
{
    return platform::ui::resourceImage(QStringLiteral(":/lookup/imagenes/buscar.png"));
}

QImage ImagenVandra()
{
    return platform::ui::resourceImage(QStringLiteral(":/lookup/imagenes/vandra.jpg"));
}

} // namespace DLLUFORMImagenes
