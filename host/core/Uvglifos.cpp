/*
 * Each function hands a fixed resource path to resourceImage, so a path must match the one its PNG
 * is compiled in under.
 */
#include "host/core/Uvglifos.h"

#include "platform/ui/controls/glyph.h"

namespace Uvglifos {

QImage GlifoLupa()
{
    return platform::ui::resourceImage(QStringLiteral(":/host/core/glifos/lupa.png"));
}

QImage GlifoNotas()
{
    return platform::ui::resourceImage(QStringLiteral(":/host/core/glifos/notas.png"));
}

QImage GlifoQbe()
{
    return platform::ui::resourceImage(QStringLiteral(":/host/core/glifos/qbe.png"));
}

} // namespace Uvglifos
