#pragma once

#include "host/general/UFormaMaestro.h"

// Creation and release of the module's objects.
namespace UCrearPrograma {

// The module's window, set once all four objects exist; the load result and
// the sizing exports use it.
extern UFormaMaestro::TfrmFormaMaestro *FrmVentana;

// Creates, through the application object and in this order, the data module,
// the window, the report form and the lookup dialog, each into its module-wide
// reference. An error stops the creation: the objects made before it stay
// referenced, the failed one is left unreferenced, the later ones are not made.
void CrearPrograma();

// Closes and frees the window, then frees the lookup dialog, the report form
// and the data module, skipping whatever does not exist, and clears every
// reference, so a second call frees nothing.
void LiberarPrograma();

} // namespace UCrearPrograma
