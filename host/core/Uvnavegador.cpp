/*
 * Makes the platform navigator flat at construction; a later setFlat can change it.
 */
#include "host/core/Uvnavegador.h"

namespace Uvnavegador {

TVNavegador::TVNavegador(QWidget *parent) : platform::ui::DBNavigator(parent)
{
    setFlat(true);
}

TVNavegador::~TVNavegador() = default;

} // namespace Uvnavegador
