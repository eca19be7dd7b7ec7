/*
 * Checks how a list of typed search conditions becomes the text of an SQL condition and the values
 * bound to it. Each data row goes through ConstruirFiltro together with the field list from
 * campos(). The rows of filtro_data give the exact text and values expected, those of refused_data
 * the message and the position of the condition that must be refused.
 */
#include "host/core/Uvsdbqbefiltro.h"

#include "platform/core/convert.h"

#include <QTest>

using platform::remote::FieldType;
using namespace Uvsdbqbefiltro;

namespace {

// Fields as a dataset would describe them; whole numbers convert as an
// assignment does, refusing anything else.
QList<TCampoQbe> campos()
{
    const auto entero = [](const QString &texto) {
        return QVariant(platform::core::toInt32(texto));
    };
    // The last entry is listed and still unusable, because its name holds a space. A field name
    // goes into the SQL text itself and cannot be bound like a value.
    return {
        {QStringLiteral("COD_CONC"), FieldType::Integer, QStringLiteral("Código"), entero},
        {QStringLiteral("NOM_CONC"), FieldType::String, QStringLiteral("Nombre"), {}},
        {QStringLiteral("ACT_HORA"), FieldType::DateTime, QStringLiteral("Hora"), {}},
        {QStringLiteral("mal nombre"), FieldType::String, QStringLiteral("Otro"), {}},
    };
}

using Condiciones = QList<TCondicionQbe>;

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template of the global
// namespace. The test tables need the type registered to hold it in a column.
Q_DECLARE_METATYPE(Condiciones)

class TstUvsdbqbefiltro : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Criteria in, condition text and bound values out: never a typed value
    // inside the text.
    void filtro_data()
    {
        QTest::addColumn<Condiciones>("condiciones");
        // True asks for text that continues an existing WHERE and so begins with " AND "; false
        // asks for text that begins with " WHERE ".
        QTest::addColumn<bool>("conWhere");
        QTest::addColumn<bool>("mayusculas");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QVariantList>("valores");
        const QDateTime dia(QDate(2026, 3, 4), QTime(0, 0));
        // Blanks count as nothing typed, so the condition yields neither text nor parameter.
        QTest::newRow("nothing typed: no text")
            << Condiciones{{"COD_CONC", TOperadorQbe::Igual, "  "}} << false << false << QString()
            << QVariantList{};
        // Equality on a date covers the day: 04/03/2026 becomes from 4 March 0:00 up to, but
        // excluding, 5 March 0:00, and uses up QBE_1 and QBE_2. The pattern is trimmed to "uti%"
        // as QBE_3, which leaves QBE_4 for the number. The field name typed in lower case comes
        // out as the list spells it.
        QTest::newRow("numbers in order across a whole day and a pattern")
            << Condiciones{{"act_hora", TOperadorQbe::Igual, "04/03/2026"},
                           {"NOM_CONC", TOperadorQbe::EmpiezaCon, " uti "},
                           {"COD_CONC", TOperadorQbe::MayorIgual, "9"}}
            << true << true
            << " AND (ACT_HORA >= :QBE_1 AND ACT_HORA < :QBE_2) AND UPPER(NOM_CONC) LIKE "
               "UPPER(:QBE_3) ESCAPE '!' AND COD_CONC >= :QBE_4"
            << QVariantList{dia, dia.addDays(1), "uti%", 9};
        QTest::newRow("statement text typed as a value stays a value")
            << Condiciones{{"NOM_CONC", TOperadorQbe::Igual, "a'; DELETE FROM nm_conce; --"}}
            << false << false << " WHERE NOM_CONC = :QBE_1"
            << QVariantList{"a'; DELETE FROM nm_conce; --"};
        // The typed % and _ each get the escape sign "!" before the outer wildcards are added:
        // "50%_" becomes "50!%!_" and then "%50!%!_%".
        QTest::newRow("contains, wildcards literal")
            << Condiciones{{"NOM_CONC", TOperadorQbe::Contiene, "50%_"}} << false << false
            << " WHERE NOM_CONC LIKE :QBE_1 ESCAPE '!'" << QVariantList{"%50!%!_%"};
    }
    void filtro()
    {
        QFETCH(Condiciones, condiciones);
        QFETCH(bool, conWhere);
        QFETCH(bool, mayusculas);
        QFETCH(QString, texto);
        QFETCH(QVariantList, valores);
        TOpcionesQbe opciones;
        opciones.ConWhere = conWhere;
        opciones.SQLUpperCase = mayusculas;
        opciones.FormatoFecha = QStringLiteral("dd/MM/yyyy");
        opciones.UsarFormatoFecha = true;
        const TFiltroQbe filtro = ConstruirFiltro(campos(), condiciones, opciones);
        QCOMPARE(filtro.Texto, texto);
        QVariantList got;
        for (qsizetype i = 0; i < filtro.Parametros.size(); ++i) {
            // Names count from 1 while the list counts from 0, so the parameter at place 0 must be
            // QBE_1. The text refers to values by these names, and a gap would part a marker from
            // its value.
            QCOMPARE(filtro.Parametros.at(i).Nombre, QStringLiteral("QBE_%1").arg(i + 1));
            got.append(filtro.Parametros.at(i).Valor);
        }
        QCOMPARE(got, valores);
    }

    void refused_data()
    {
        QTest::addColumn<Condiciones>("condiciones");
        QTest::addColumn<int>("indice");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("a listed field whose name is no plain name")
            << Condiciones{{"mal nombre", TOperadorQbe::Igual, "x"}} << 0
            << "No se puede consultar por el campo 'mal nombre'.";
        // Places count from 0. The first condition is valid, so the error must carry 1.
        QTest::newRow("the second condition's value, with its place")
            << Condiciones{{"NOM_CONC", TOperadorQbe::Igual, "x"},
                           {"COD_CONC", TOperadorQbe::Igual, "dos"}}
            << 1 << "'dos' no es un valor entero válido";
        QTest::newRow("a date outside the format")
            << Condiciones{{"ACT_HORA", TOperadorQbe::Menor, "2026-03-04"}} << 0
            << "'2026-03-04' no es una fecha válida para el campo 'Hora'; escríbala con el "
               "formato dd/MM/yyyy.";
        QTest::newRow("a pattern on a number")
            << Condiciones{{"COD_CONC", TOperadorQbe::EmpiezaCon, "1"}} << 0
            << "El operador «empieza con» solo se aplica a campos de texto; el campo 'Código' no "
               "lo es.";
    }
    void refused()
    {
        QFETCH(Condiciones, condiciones);
        QFETCH(int, indice);
        QFETCH(QString, mensaje);
        TOpcionesQbe opciones;
        opciones.FormatoFecha = QStringLiteral("dd/MM/yyyy");
        opciones.UsarFormatoFecha = true;
        try {
            ConstruirFiltro(campos(), condiciones, opciones);
            QFAIL("the conditions were taken");
        } catch (const EErrorQbe &error) {
            // Only the start is compared, so a message may go on after the expected words. Indice
            // must still match exactly.
            QVERIFY2(error.message().startsWith(mensaje), qPrintable(error.message()));
            QCOMPARE(error.Indice, indice);
        }
    }
};

QTEST_GUILESS_MAIN(TstUvsdbqbefiltro)
#include "tst_uvsdbqbefiltro.moc"
