#pragma once

#include "host/core/Uvsdbqbefiltro.h"

#include <QList>

class QWidget;

namespace platform::db {
class Field;
} // namespace platform::db

namespace Uvsdbqbe {

class TVSDBQbe;

// The criteria dialog of the query-by-example button: one line per field
// (label, operator, value), opened with `AIniciales` shown. Aceptar runs
// the button's query with what was typed; a condition or query refused is
// shown in the dialog, which stays open with everything typed. Returns true
// when the query ran.
bool DialogoQbe(TVSDBQbe &AQbe, const QList<platform::db::Field *> &ACampos,
                const QList<Uvsdbqbefiltro::TCondicionQbe> &AIniciales, QWidget *AParent);

} // namespace Uvsdbqbe
