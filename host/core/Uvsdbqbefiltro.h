#pragma once

#include "platform/core/export.h"

#include "platform/core/exception.h"
#include "platform/remote/packet.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// The condition text of a query by example, built from the user's
// conditions without a dataset, a dialog or a server: what the query-by-
// example button appends to its base statement, and the parameters that
// carry every value the user typed.
namespace Uvsdbqbefiltro {

enum class TOperadorQbe {
    Igual,
    Distinto,
    Menor,
    MenorIgual,
    Mayor,
    MayorIgual,
    EmpiezaCon,
    Contiene
};

// The operator as the dialog shows it: "=", "<>", "<", "<=", ">", ">=",
// "empieza con", "contiene".
VANDRA_EXPORT QString TextoOperador(TOperadorQbe AOperador);
// The operators a field of this type offers: the comparisons for every
// type, and "empieza con" and "contiene" for text.
VANDRA_EXPORT QList<TOperadorQbe> OperadoresPara(platform::remote::FieldType ATipo);

// One condition as the user states it: a field, an operator and the value
// as typed.
struct VANDRA_EXPORT TCondicionQbe
{
    QString Campo;
    TOperadorQbe Operador = TOperadorQbe::Igual;
    QString Valor;

    friend bool operator==(const TCondicionQbe &, const TCondicionQbe &) = default;
};

// One value of a condition, bound to its parameter.
struct VANDRA_EXPORT TParametroQbe
{
    QString Nombre; // QBE_1, QBE_2, ... as the condition text names them
    platform::remote::FieldType Tipo = platform::remote::FieldType::Unknown;
    QVariant Valor;

    friend bool operator==(const TParametroQbe &, const TParametroQbe &) = default;
};

// Conditions made ready for the statement: the text appended to the base
// statement (empty when no condition counts) and the parameters it names.
struct VANDRA_EXPORT TFiltroQbe
{
    QString Texto;
    QList<TParametroQbe> Parametros;
};

// A condition the tool refuses; Indice is its position in the list given.
class VANDRA_EXPORT EErrorQbe : public platform::core::Exception
{
public:
    EErrorQbe(int indice, QString message) : Exception(std::move(message)), Indice(indice) {}
    int Indice;
};

// A field the conditions may name.
struct VANDRA_EXPORT TCampoQbe
{
    QString Nombre; // as it stands in the statement; checked to be a plain name
    platform::remote::FieldType Tipo = platform::remote::FieldType::Unknown;
    QString Etiqueta; // named in messages
    // Converts typed text as an assignment to the field would; raises
    // platform::core::Exception (Spanish) for text the type refuses.
    std::function<QVariant(const QString &)> Convertir;
};

struct VANDRA_EXPORT TOpcionesQbe
{
    bool ConWhere = false;     // the base statement has a WHERE clause: " AND " continues it
    bool SQLUpperCase = false; // text compares upper-cased on both sides
    QString FormatoFecha;      // how dates are typed when UsarFormatoFecha is on
    bool UsarFormatoFecha = false;
};

// A name that can stand in a statement as it is (letters, digits, _).
VANDRA_EXPORT bool EsIdentificador(const QString &ANombre);

// The condition text: " WHERE " (" AND " with ConWhere) followed by the
// conditions joined by " AND ". Field names come from ACampos, never from
// what was typed; every value travels as a bound parameter (:QBE_1, ...),
// converted by the field's type; blanks around a value do not count, and a
// condition without a value is left out. "empieza con" and "contiene" use
// LIKE with the user's % and _ taken literally. A date typed without a time
// stands for the whole day. Raises EErrorQbe (Spanish) for a field that is
// not among ACampos, an operator its type does not take or a value its
// type refuses.
VANDRA_EXPORT TFiltroQbe ConstruirFiltro(const QList<TCampoQbe> &ACampos,
                                         const QList<TCondicionQbe> &ACondiciones,
                                         const TOpcionesQbe &AOpciones);

} // namespace Uvsdbqbefiltro
