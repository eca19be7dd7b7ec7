/*
 * Turns typed conditions into the text that follows a base statement and the parameters that text
 * names. For each condition ConstruirFiltro finds the field, checks the operator, converts the
 * value through valor and writes one comparison, while TConstructor stores the value and hands
 * back its placeholder. Text fields may use LIKE, a date at midnight becomes a range of one day,
 * and the rest is compared directly. The first condition refused raises EErrorQbe with its
 * position, so a caller gets a whole filter or none.
 */
#include "host/core/Uvsdbqbefiltro.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace Uvsdbqbefiltro {

using platform::remote::FieldType;

namespace {

bool esTexto(FieldType tipo)
{
    return tipo == FieldType::String || tipo == FieldType::FixedChar;
}

QString operadorSql(TOperadorQbe operador)
{
    switch (operador) {
    case TOperadorQbe::Igual:
        return QStringLiteral("=");
    case TOperadorQbe::Distinto:
        return QStringLiteral("<>");
    case TOperadorQbe::Menor:
        return QStringLiteral("<");
    case TOperadorQbe::MenorIgual:
        return QStringLiteral("<=");
    case TOperadorQbe::Mayor:
        return QStringLiteral(">");
    case TOperadorQbe::MayorIgual:
        return QStringLiteral(">=");
    // Both share LIKE; what sets them apart is where ConstruirFiltro puts the % around the value.
    case TOperadorQbe::EmpiezaCon:
    case TOperadorQbe::Contiene:
        return QStringLiteral("LIKE");
    }
    return {};
}

// The user's text inside a LIKE pattern, with % and _ meaning themselves.
QString escaparPatron(const QString &texto)
{
    QString escapado;
    escapado.reserve(texto.size());
    for (const QChar c : texto) {
        // The escape sign must be escaped as well, or a typed ! would swallow the character after
        // it. "50%_a!" becomes "50!%!_a!!", to be read with the ESCAPE '!' that ConstruirFiltro
        // writes.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escapado.append(QLatin1Char('!'));
        escapado.append(c);
    }
    return escapado;
}

// Each pattern must fit the whole text. With "dd/MM/yyyy", "05/01/2026 14:30" fails with seconds
// and fits the second pattern, while "05/01/2026" fails both and is read as a bare date.
std::optional<QDateTime> leerFecha(const QString &texto, const QString &formato)
{
    for (const QString &conHora :
         {formato + QStringLiteral(" HH:mm:ss"), formato + QStringLiteral(" HH:mm")}) {
        const QDateTime fecha = QDateTime::fromString(texto, conHora);
        if (fecha.isValid())
            return fecha;
    }
    const QDate dia = QDate::fromString(texto, formato);
    // Midnight is what ConstruirFiltro takes as "whole day", so a typed 00:00 has the same meaning
    // as no time.
    if (dia.isValid())
        return QDateTime(dia, QTime(0, 0));
    return std::nullopt;
}

// Picks the conversion by type: text is used as it is, dates follow FormatoFecha when that is on
// and not empty, and everything else goes through the field's own converter. The position is
// passed in only for the error.
QVariant valor(const TCampoQbe &campo, const QString &texto, const TOpcionesQbe &opciones,
               int indice)
{
    if (esTexto(campo.Tipo))
        return texto;
    if (campo.Tipo == FieldType::DateTime && opciones.UsarFormatoFecha &&
        !opciones.FormatoFecha.isEmpty()) {
        if (const auto fecha = leerFecha(texto, opciones.FormatoFecha))
            return *fecha;
        throw EErrorQbe(indice, QStringLiteral("'%1' no es una fecha válida para el campo '%2'; "
                                               "escríbala con el formato %3.")
                                    .arg(texto, campo.Etiqueta, opciones.FormatoFecha));
    }
    if (!campo.Convertir)
        return texto;
    // Gives the converter's error the condition's position, which lets the dialog focus the right
    // value.
    try {
        return campo.Convertir(texto);
    } catch (const platform::core::Exception &error) {
        throw EErrorQbe(indice, error.message());
    }
}

// Numbers the parameters as they come.
class TConstructor
{
public:
    // The number comes from the parameters already stored: the first call returns ":QBE_1", the
    // second ":QBE_2". The value is stored in the same step, so each placeholder in the text has
    // its parameter.
    QString Parametro(FieldType tipo, const QVariant &valor)
    {
        TParametroQbe p{QStringLiteral("QBE_%1").arg(parametros.size() + 1),
                        esTexto(tipo) ? FieldType::String : tipo, valor};
        parametros.append(p);
        return QLatin1Char(':') + p.Nombre;
    }

    QList<TParametroQbe> parametros;
};

} // namespace

QString TextoOperador(TOperadorQbe AOperador)
{
    switch (AOperador) {
    case TOperadorQbe::EmpiezaCon:
        return QStringLiteral("empieza con");
    case TOperadorQbe::Contiene:
        return QStringLiteral("contiene");
    default:
        return operadorSql(AOperador);
    }
}

QList<TOperadorQbe> OperadoresPara(FieldType ATipo)
{
    QList<TOperadorQbe> operadores{TOperadorQbe::Igual, TOperadorQbe::Distinto,
                                   TOperadorQbe::Menor, TOperadorQbe::MenorIgual,
                                   TOperadorQbe::Mayor, TOperadorQbe::MayorIgual};
    // Added at the end, so Igual stays first; the dialog preselects the first entry.
    if (esTexto(ATipo))
        operadores << TOperadorQbe::EmpiezaCon << TOperadorQbe::Contiene;
    return operadores;
}

bool EsIdentificador(const QString &ANombre)
{
    // Accepts COD_EMPR but refuses 1A, A.B, names with spaces and accented letters.
    static const QRegularExpression kIdentificador(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kIdentificador.match(ANombre).hasMatch();
}

TFiltroQbe ConstruirFiltro(const QList<TCampoQbe> &ACampos,
                           const QList<TCondicionQbe> &ACondiciones, const TOpcionesQbe &AOpciones)
{
    TConstructor c;
    QStringList partes;
    // Counts blank conditions too, so the position in an error is the one in the caller's list.
    for (qsizetype i = 0; i < ACondiciones.size(); ++i) {
        const TCondicionQbe &condicion = ACondiciones.at(i);
        const QString texto = condicion.Valor.trimmed();
        if (texto.isEmpty())
            continue;
        const TCampoQbe *campo = nullptr;
        // The typed name only selects an entry here; the statement gets the entry's own spelling.
        // Should two entries share a name, the last one wins.
        for (const TCampoQbe &f : ACampos) {
            if (EsIdentificador(f.Nombre) &&
                f.Nombre.compare(condicion.Campo, Qt::CaseInsensitive) == 0)
                campo = &f;
        }
        if (!campo) {
            throw EErrorQbe(
                int(i),
                QStringLiteral("No se puede consultar por el campo '%1'.").arg(condicion.Campo));
        }
        const FieldType tipo = campo->Tipo;
        // Comparisons are offered for every type, so only the two LIKE operators can fail here,
        // which is why the message speaks of text fields.
        if (!OperadoresPara(tipo).contains(condicion.Operador)) {
            throw EErrorQbe(int(i), QStringLiteral("El operador «%1» solo se aplica a campos de "
                                                   "texto; el campo '%2' no lo es.")
                                        .arg(TextoOperador(condicion.Operador), campo->Etiqueta));
        }
        const QVariant v = valor(*campo, texto, AOpciones, int(i));
        const QString nombre = campo->Nombre;
        const QString op = operadorSql(condicion.Operador);

        if (esTexto(tipo)) {
            const bool mayusculas = AOpciones.SQLUpperCase;
            const QString columna = mayusculas ? QStringLiteral("UPPER(%1)").arg(nombre) : nombre;
            // Stores the value as typed and leaves the upper-casing to the server: with
            // SQLUpperCase a condition reads "UPPER(NOMBRE) = UPPER(:QBE_1)".
            const auto lado = [&](const QString &valorTexto) {
                const QString p = c.Parametro(tipo, valorTexto);
                return mayusculas ? QStringLiteral("UPPER(%1)").arg(p) : p;
            };
            if (condicion.Operador == TOperadorQbe::EmpiezaCon) {
                // Typing "ab" binds "ab%". The added % is joined after escaping, so it alone acts
                // as a wildcard.
                partes << QStringLiteral("%1 LIKE %2 ESCAPE '!'")
                              .arg(columna, lado(escaparPatron(texto) + QLatin1Char('%')));
            } else if (condicion.Operador == TOperadorQbe::Contiene) {
                partes << QStringLiteral("%1 LIKE %2 ESCAPE '!'")
                              .arg(columna, lado(QLatin1Char('%') + escaparPatron(texto) +
                                                 QLatin1Char('%')));
            } else {
                partes << QStringLiteral("%1 %2 %3").arg(columna, op, lado(v.toString()));
            }
            continue;
        }

        const QDateTime fecha = v.toDateTime();
        // A date with another time, such as 05/01/2026 14:30, skips this block and is compared as
        // that exact moment.
        if (tipo == FieldType::DateTime && fecha.time() == QTime(0, 0)) {
            // A whole day: from its first moment up to the next day's.
            const QDateTime siguiente = fecha.addDays(1);
            switch (condicion.Operador) {
            case TOperadorQbe::Igual: {
                // Separate statements fix the numbering: C++ does not set the order in which the
                // arguments of one call are evaluated.
                const QString a = c.Parametro(tipo, fecha);
                const QString b = c.Parametro(tipo, siguiente);
                // The upper end is left out: "= 05/01/2026" accepts 05/01 at 23:59:59 and rejects
                // 06/01 at 00:00.
                partes << QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(nombre, a, b);
                break;
            }
            case TOperadorQbe::Distinto: {
                const QString a = c.Parametro(tipo, fecha);
                const QString b = c.Parametro(tipo, siguiente);
                // The parentheses are essential: AND binds tighter than OR, so without them the
                // conditions joined before and after would apply to only one half.
                partes << QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(nombre, a, b);
                break;
            }
            // These two depend only on where the day begins, so the typed date serves unchanged.
            case TOperadorQbe::Menor:
            case TOperadorQbe::MayorIgual:
                partes << QStringLiteral("%1 %2 %3").arg(nombre, op, c.Parametro(tipo, fecha));
                break;
            case TOperadorQbe::MenorIgual:
                // "<= 05/01" must take in all of that day, hence "before 06/01"; in the same way
                // "> 05/01" below starts at 06/01.
                partes << QStringLiteral("%1 < %2").arg(nombre, c.Parametro(tipo, siguiente));
                break;
            case TOperadorQbe::Mayor:
                partes << QStringLiteral("%1 >= %2").arg(nombre, c.Parametro(tipo, siguiente));
                break;
            // The LIKE operators were refused above for fields that are not text, so they do not
            // get this far.
            default:
                break;
            }
            continue;
        }
        partes << QStringLiteral("%1 %2 %3").arg(nombre, op, c.Parametro(tipo, v));
    }
    TFiltroQbe filtro;
    // With no condition left the text stays empty and the base statement runs alone. Two
    // conditions without ConWhere give " WHERE A = :QBE_1 AND B < :QBE_2".
    if (!partes.isEmpty()) {
        filtro.Texto = (AOpciones.ConWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                       partes.join(QStringLiteral(" AND "));
    }
    filtro.Parametros = c.parametros;
    return filtro;
}

} // namespace Uvsdbqbefiltro
