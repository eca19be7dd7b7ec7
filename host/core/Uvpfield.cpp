/*
 * Makes a flat button whose magnifying-glass picture is passed as a strip of two images.
 */
#include "host/core/Uvpfield.h"

#include "host/core/Uvglifos.h"

namespace Uvpfield {

TVPField::TVPField(QWidget *parent) : platform::ui::SpeedButton(parent)
{
    setFlat(true);
    setGlyph(Uvglifos::GlifoLupa(), 2);
}

TVPField::~TVPField() = default;

} // namespace Uvpfield
