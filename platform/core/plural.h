#pragma once

#include <QString>

namespace platform::core {

// A count with its noun in Spanish: "1 fila", "0 filas", "2,5 segundos" is
// "2.5 segundos" (the count as QString::number writes it). The plural is
// given whole, since Spanish does not always just add an "s" ("1 mes",
// "2 meses").
template <typename Number>
QString counted(Number count, const QString &singular, const QString &plural)
{
    return QString::number(count) + u' ' + (count == 1 ? singular : plural);
}

} // namespace platform::core
