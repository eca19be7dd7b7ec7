/*
 * Exercises query by example: conditions made of a field, an operator and a typed value become SQL
 * text with parameters, and the dataset is reopened with them. Some tests call ConstruirFiltro and
 * compare text and parameters without running the query; the others go through Consultar, Vquery
 * or the dialog and look at the rows that come back from the fixture's server. The button needs
 * its dataset first, since field types decide how a value is read. Values travel as parameters
 * QBE_1, QBE_2 and so on, apart from the statement text.
 */
#include "host/core/Uvsdbqbe.h"
#include "tests/host/core/abiertos.h"
#include "tests/host/core/corefixture.h"

#include "platform/core/formatsettings.h"
#include "platform/db/field.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/edit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using Usclientdataset::SClientDataSet;
using Uvsdbqbe::TCondicionQbe;
using Uvsdbqbe::TOperadorQbe;
using Uvsdbqbe::TVSDBQbe;

namespace {

const QString kConceptos = QStringLiteral("select cod_conc, nom_conc from nm_conce");
// Ends in a WHERE clause of its own, so tests that use it set Tag to 1 to have conditions joined
// with AND.
const QString kConceptosEmpresa =
    QStringLiteral("select cod_conc, nom_conc from nm_conce where cod_empr = :codempr");
const QString kParametros = QStringLiteral("SELECT * FROM NM_PARPU PA");

// Collects one column over all rows and sorts it, because the statements have no ORDER BY. The
// dataset is left past its last row.
QStringList valores(SClientDataSet &d, const QString &columna)
{
    QStringList got;
    for (d.first(); !d.eof(); d.next())
        got.append(d.fieldByName(columna)->asString());
    std::sort(got.begin(), got.end());
    return got;
}

} // namespace

class TstUvsdbqbe : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<platform::ui::Application> app;
    std::unique_ptr<CoreFixture> f;

    // A dataset over `provider` with `statement`, open, and a button bound to it.
    std::unique_ptr<SClientDataSet> abrir(const QString &provider, const QString &statement,
                                          const CoreFixture::ParamValues &params = {},
                                          const QString &mainTable = {})
    {
        // The connection belongs to the fixture, so the returned dataset must be gone before
        // cleanup resets it; the tests keep it in a local.
        auto d = CoreFixture::dataSet(f->conn.get(), provider, mainTable, statement, params);
        d->open();
        return d;
    }

private Q_SLOTS:
    void initTestCase()
    {
        app = std::make_unique<platform::ui::Application>();
        // These settings are global and the test data is written for them: 8.5 needs the point as
        // separator, whatever the machine's locale.
        platform::core::FormatSettings &format = platform::core::formatSettings();
        format.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        format.longTimeFormat = QStringLiteral("HH:mm:ss");
        format.decimalSeparator = u'.';
    }
    void cleanupTestCase() { app.reset(); }
    void init() { f = std::make_unique<CoreFixture>(); }
    void cleanup() { f.reset(); }

    void condicion_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("mayusculas");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QVariantList>("parametros");
        // The data column holds a plain int, so the operator is cast here and cast back where the
        // row is used.
        const auto op = [](TOperadorQbe o) { return int(o); };
        // Bounds of the day 02/01/2024 as a half-open range: midnight of the 2nd is in, midnight
        // of the 3rd is out.
        const QDateTime dia(QDate(2024, 1, 2), QTime(0, 0));
        const QDateTime siguiente(QDate(2024, 1, 3), QTime(0, 0));
        QTest::newRow("whole number, no WHERE yet")
            << "ANO_PROC" << op(TOperadorQbe::Igual) << "2025" << 0 << false
            << " WHERE ANO_PROC = :QBE_1" << QVariantList{2025};
        QTest::newRow("Tag 1 continues the statement's WHERE")
            << "ANO_PROC" << op(TOperadorQbe::MayorIgual) << "2024" << 1 << false
            << " AND ANO_PROC >= :QBE_1" << QVariantList{2024};
        // Besides the blanks, the lower-case name checks that the text gets the field's own
        // spelling, ANO_PROC.
        QTest::newRow("blanks around the value do not count")
            << "ano_proc" << op(TOperadorQbe::Menor) << "  2025 " << 0 << false
            << " WHERE ANO_PROC < :QBE_1" << QVariantList{2025};
        // SQLUpperCase is on, yet a number gets no UPPER; the option applies to text.
        QTest::newRow("decimal") << "POR_EMPL" << op(TOperadorQbe::Mayor) << "8.5" << 0 << true
                                 << " WHERE POR_EMPL > :QBE_1" << QVariantList{8.5};
        // The parameter keeps the typed g; the server does the upper-casing on both sides.
        QTest::newRow("text upper-cased on both sides")
            << "TIP_LIQU" << op(TOperadorQbe::Distinto) << "g" << 0 << true
            << " WHERE UPPER(TIP_LIQU) <> UPPER(:QBE_1)" << QVariantList{"g"};
        QTest::newRow("text as it is") << "TIP_LIQU" << op(TOperadorQbe::Igual) << "G" << 0 << false
                                       << " WHERE TIP_LIQU = :QBE_1" << QVariantList{"G"};
        // Traced: % becomes !%, _ becomes !_ and ! becomes !!, so IN%_! turns into IN!%!_!!, and
        // the last % added is the one real wildcard.
        QTest::newRow("starts with: the user's % and _ are literal")
            << "ACT_USUA" << op(TOperadorQbe::EmpiezaCon) << "IN%_!" << 0 << true
            << " WHERE UPPER(ACT_USUA) LIKE UPPER(:QBE_1) ESCAPE '!'" << QVariantList{"IN!%!_!!%"};
        QTest::newRow("contains") << "ACT_USUA" << op(TOperadorQbe::Contiene) << "NI" << 1 << false
                                  << " AND ACT_USUA LIKE :QBE_1 ESCAPE '!'" << QVariantList{"%NI%"};
        // Bound as a parameter, the quote cannot end a string literal, so it needs no doubling.
        QTest::newRow("a quote stays inside the value")
            << "ACT_USUA" << op(TOperadorQbe::Igual) << "x' OR '1'='1" << 0 << false
            << " WHERE ACT_USUA = :QBE_1" << QVariantList{"x' OR '1'='1"};
        // Equality with a bare date would match midnight alone, so it becomes a range: 08:00 on
        // the 2nd lies after the first bound and before the second.
        QTest::newRow("date without time: the whole day")
            << "ACT_HORA" << op(TOperadorQbe::Igual) << "02/01/2024" << 0 << false
            << " WHERE (ACT_HORA >= :QBE_1 AND ACT_HORA < :QBE_2)" << QVariantList{dia, siguiente};
        // The exact opposite of the range above, hence OR: earlier than the 2nd, or from the 3rd
        // on.
        QTest::newRow("date without time, not that day")
            << "ACT_HORA" << op(TOperadorQbe::Distinto) << "02/01/2024" << 0 << false
            << " WHERE (ACT_HORA < :QBE_1 OR ACT_HORA >= :QBE_2)" << QVariantList{dia, siguiente};
        // Comparing with <= 02/01 at midnight would lose the rest of the day, so the bound moves
        // to the 3rd and the operator to <.
        QTest::newRow("up to a day includes it")
            << "ACT_HORA" << op(TOperadorQbe::MenorIgual) << "02/01/2024" << 0 << false
            << " WHERE ACT_HORA < :QBE_1" << QVariantList{siguiente};
        // Comparing with > 02/01 at midnight would let 08:00 of that same day through, so the
        // range starts at the 3rd, included.
        QTest::newRow("after a day excludes it")
            << "ACT_HORA" << op(TOperadorQbe::Mayor) << "02/01/2024" << 0 << false
            << " WHERE ACT_HORA >= :QBE_1" << QVariantList{siguiente};
        // With a time given, the value is one instant, and neither bound nor operator is changed.
        // The seconds may be left out.
        QTest::newRow("date with time")
            << "ACT_HORA" << op(TOperadorQbe::Mayor) << "02/01/2024 08:00" << 0 << false
            << " WHERE ACT_HORA > :QBE_1"
            << QVariantList{QDateTime(QDate(2024, 1, 2), QTime(8, 0))};
    }

    void condicion()
    {
        QFETCH(QString, campo);
        QFETCH(int, operador);
        QFETCH(QString, valor);
        QFETCH(int, tag);
        QFETCH(bool, mayusculas);
        QFETCH(QString, texto);
        QFETCH(QVariantList, parametros);
        auto d = abrir(QStringLiteral("DtsPNmParpu"), kParametros);
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Tag = tag;
        qbe.SQLUpperCase = mayusculas;
        qbe.FormatoFecha = QStringLiteral("dd/MM/yyyy");
        qbe.UsarFormatoFecha = true;
        const auto filtro = qbe.ConstruirFiltro({{campo, TOperadorQbe(operador), valor}});
        QCOMPARE(filtro.Texto, texto);
        QVariantList got;
        for (int i = 0; i < filtro.Parametros.size(); ++i) {
            // Numbering starts at 1 and follows the order of the markers in the text, so list
            // position 0 is QBE_1.
            QCOMPARE(filtro.Parametros[i].Nombre, QStringLiteral("QBE_%1").arg(i + 1));
            got.append(filtro.Parametros[i].Valor);
        }
        QCOMPARE(got, parametros);
    }

    void severalConditionsSkipEmptyOnes()
    {
        auto d = abrir(QStringLiteral("DtsPNmParpu"), kParametros);
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        // The blank POR_EMPL condition takes neither an AND nor a number: TIP_LIQU is third in the
        // list but gets QBE_2.
        const auto filtro = qbe.ConstruirFiltro({{"ANO_PROC", TOperadorQbe::Igual, "2025"},
                                                 {"POR_EMPL", TOperadorQbe::Igual, "   "},
                                                 {"TIP_LIQU", TOperadorQbe::Igual, "E"}});
        QCOMPARE(filtro.Texto, QStringLiteral(" WHERE ANO_PROC = :QBE_1 AND TIP_LIQU = :QBE_2"));
        // With no condition left, the text is empty rather than a bare WHERE.
        QCOMPARE(qbe.ConstruirFiltro({{"ANO_PROC", TOperadorQbe::Igual, ""}}).Texto, QString());
    }

    void refusedConditions_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("letters for a number")
            << "ANO_PROC" << int(TOperadorQbe::Igual) << "abc"
            << "'abc' no es un valor entero válido para el campo 'ANO_PROC'";
        QTest::newRow("a date outside the format")
            << "ACT_HORA" << int(TOperadorQbe::Igual) << "2024-01-02"
            << "'2024-01-02' no es una fecha válida para el campo 'ACT_HORA'; escríbala con el "
               "formato dd/MM/yyyy.";
        // 20 is a valid number, so it is the operator that causes the refusal.
        QTest::newRow("a pattern on a number")
            << "ANO_PROC" << int(TOperadorQbe::Contiene) << "20"
            << "El operador «contiene» solo se aplica a campos de texto; el campo 'ANO_PROC' no "
               "lo es.";
        // A field name goes into the statement text and cannot be bound as a parameter, so it has
        // to match a field of the dataset.
        QTest::newRow("a name that is no field")
            << "ANO_PROC; DROP TABLE NM_PARPU" << int(TOperadorQbe::Igual) << "1"
            << "No se puede consultar por el campo 'ANO_PROC; DROP TABLE NM_PARPU'.";
    }

    void refusedConditions()
    {
        QFETCH(QString, campo);
        QFETCH(int, operador);
        QFETCH(QString, valor);
        QFETCH(QString, mensaje);
        auto d = abrir(QStringLiteral("DtsPNmParpu"), kParametros);
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.FormatoFecha = QStringLiteral("dd/MM/yyyy");
        qbe.UsarFormatoFecha = true;
        try {
            // The valid condition comes first so that the reported index must be 1, counted from
            // 0, for the second one.
            qbe.Consultar(
                {{"TIP_LIQU", TOperadorQbe::Igual, "G"}, {campo, TOperadorQbe(operador), valor}});
            QFAIL("the condition was taken");
        } catch (const Uvsdbqbe::EErrorQbe &error) {
            QCOMPARE(error.message(), mensaje);
            QCOMPARE(error.Indice, 1);
        }
        // Nothing was run: the dataset still shows every row.
        QCOMPARE(d->commandText(), kParametros);
        QCOMPARE(d->recordCount(), 3);
    }

    void opensWithConditions_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("columna");
        QTest::addColumn<QStringList>("esperado");
        const QString conceptos = QStringLiteral("DtsPNmConse");
        const QString parametros = QStringLiteral("DtsPNmParpu");
        // Sueldo dos also starts with su, but belongs to another company and is held back by the
        // base statement's own condition on cod_empr.
        QTest::newRow("starts with, any letter case")
            << conceptos << kConceptosEmpresa << 1 << "nom_conc" << int(TOperadorQbe::EmpiezaCon)
            << "su"
            << "nom_conc" << QStringList{"Sueldo"};
        // As a wildcard, % would bring every concept of the company; as a plain character it is in
        // none of the names.
        QTest::newRow("contains a literal %: nothing")
            << conceptos << kConceptosEmpresa << 1 << "nom_conc" << int(TOperadorQbe::Contiene)
            << "%"
            << "nom_conc" << QStringList();
        QTest::newRow("text that looks like SQL is only a value")
            << conceptos << kConceptosEmpresa << 1 << "nom_conc" << int(TOperadorQbe::Igual)
            << "x' OR '1'='1"
            << "nom_conc" << QStringList();
        QTest::newRow("a whole day of a date-time column")
            << parametros << kParametros << 0 << "ACT_HORA" << int(TOperadorQbe::Igual)
            << "02/01/2024"
            << "ANO_PROC" << QStringList{"2024"};
        // Years after 2024 give one row for company 1 and one for company 2.
        QTest::newRow("whole number")
            << parametros << kParametros << 0 << "ANO_PROC" << int(TOperadorQbe::Mayor) << "2024"
            << "COD_EMPR" << QStringList{"1", "2"};
    }

    void opensWithConditions()
    {
        QFETCH(QString, provider);
        QFETCH(QString, statement);
        QFETCH(int, tag);
        QFETCH(QString, campo);
        QFETCH(int, operador);
        QFETCH(QString, valor);
        QFETCH(QString, columna);
        QFETCH(QStringList, esperado);
        auto d = abrir(provider, statement, {{QStringLiteral("codempr"), 1}});
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Tag = tag;
        qbe.SQLUpperCase = true;
        qbe.FormatoFecha = QStringLiteral("dd/MM/yyyy");
        qbe.UsarFormatoFecha = true;
        qbe.Consultar({{campo, TOperadorQbe(operador), valor}});
        QVERIFY(d->isActive());
        QVERIFY(d->commandText().startsWith(statement));
        QVERIFY(!d->commandText().contains(valor.trimmed()));
        QCOMPARE(valores(*d, columna), esperado);
        QCOMPARE(qbe.Condiciones().size(), 1);
    }

    // Vquery: the base statement with the condition text; the dataset's own
    // parameters stay, those of an earlier query by example go.
    void vquery()
    {
        // Not opened here: Vquery has to open the dataset itself.
        auto d = CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsPNmConse"), {},
                                      kConceptosEmpresa, {{QStringLiteral("codempr"), 1}});
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Tag = 1;
        QCOMPARE(qbe.SentenciaBase(), kConceptosEmpresa);
        // No row meets 1=0, so the query yields the columns without any data.
        qbe.Vquery(QStringLiteral(" AND 1=0"));
        QVERIFY(d->isActive());
        QCOMPARE(d->commandText(), kConceptosEmpresa + QStringLiteral(" AND 1=0"));
        QCOMPARE(d->recordCount(), 0);
        QCOMPARE(d->fieldCount(), 2); // the columns are known for titling

        // Built on the base statement, not on the current one; had AND 1=0 remained, no row would
        // come back.
        qbe.Consultar({{"cod_conc", TOperadorQbe::Igual, "2"}});
        QCOMPARE(valores(*d, "nom_conc"), QStringList{"Horas extras"});
        QVERIFY(d->findParam(QStringLiteral("QBE_1")));

        // An empty condition text goes back to the base statement. QBE_1 no longer has a marker
        // there and must go, while codempr still does and must stay.
        qbe.Vquery(QString());
        QCOMPARE(d->commandText(), kConceptosEmpresa);
        QCOMPARE(d->recordCount(), 2);
        QVERIFY(!d->findParam(QStringLiteral("QBE_1")));
        QVERIFY(d->findParam(QStringLiteral("codempr")));
        QVERIFY(qbe.Condiciones().isEmpty());

        auto todos =
            CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsPNmConse"), {}, kConceptos);
        // Binding another dataset makes its statement the new base; it has no WHERE, so Tag goes
        // back to 0.
        qbe.SetDataset(todos.get());
        qbe.Tag = 0;
        qbe.Vquery(QStringLiteral(" WHERE 1=0"));
        QCOMPARE(todos->recordCount(), 0);
        qbe.Inicializar(true);
        QCOMPARE(todos->commandText(), kConceptos);
        QCOMPARE(todos->recordCount(), 3);
    }

    // Refrescar: the same query fetches the rows again; without it the rows
    // shown stay. Another query always fetches.
    void refrescar()
    {
        auto d = abrir(QStringLiteral("DtsPNmConse"), kConceptos);
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        // Runs the base statement once so that the next Vquery counts as the same query.
        qbe.Vquery(QString());
        // Written straight to the server, so the dataset can learn of the row only by fetching
        // again.
        f->server.db().exec(QStringLiteral("INSERT INTO nm_conce VALUES (1, 9, 'Bono')"));
        qbe.Refrescar = false;
        qbe.Vquery(QString());
        QCOMPARE(d->recordCount(), 3);
        // Every code is above 0, so the condition filters nothing out; the fourth row shows that a
        // changed statement is fetched even with Refrescar off.
        qbe.Consultar({{"cod_conc", TOperadorQbe::Mayor, "0"}});
        QCOMPARE(d->recordCount(), 4);
        qbe.Refrescar = true;
        f->server.db().exec(QStringLiteral("DELETE FROM nm_conce WHERE cod_conc = 9"));
        qbe.Consultar({{"cod_conc", TOperadorQbe::Mayor, "0"}});
        QCOMPARE(d->recordCount(), 3);
    }

    // A query the server refuses leaves the dataset as it was.
    void failedQueryKeepsThePreviousOne()
    {
        auto d = abrir(QStringLiteral("DtsPNmConse"), kConceptos);
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Consultar({{"cod_conc", TOperadorQbe::Igual, "1"}});
        const QString anterior = d->commandText();
        // Vquery takes free text, so an unknown column reaches the server and fails there.
        QVERIFY_THROWS_EXCEPTION(platform::core::Exception,
                                 qbe.Vquery(QStringLiteral(" WHERE no_existe = 1")));
        QVERIFY(d->isActive());
        QCOMPARE(d->commandText(), anterior);
        // Rows are compared as well as text: code 1 exists in two companies, hence two names.
        QCOMPARE(valores(*d, "nom_conc"), (QStringList{"Sueldo", "Sueldo dos"}));
    }

    // Reopening would drop a row being edited; it is posted first.
    void pendingRowIsPostedFirst()
    {
        auto d = abrir(QStringLiteral("DtsPNmParpu"),
                       QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1"), {},
                       QStringLiteral("NM_PARPU"));
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Tag = 1;
        QVERIFY(d->locate(QStringLiteral("ANO_PROC"), 2024));
        d->edit();
        // Left unposted on purpose: Consultar has to save it before it reopens.
        d->fieldByName(QStringLiteral("VAL_UTIL"))->setAsFloat(4321);
        qbe.Consultar({{"ANO_PROC", TOperadorQbe::Igual, "2024"}});
        // Asks the server and not the dataset, which could show the value without having saved it.
        QCOMPARE(f->server
                     .scalar(QStringLiteral("SELECT VAL_UTIL FROM NM_PARPU WHERE COD_EMPR "
                                            "= 1 AND ANO_PROC = 2024"))
                     .toDouble(),
                 4321.0);
        QCOMPARE(d->recordCount(), 1);
    }

    // The dialog: a bad value is shown there and what was typed stays; a good
    // one reopens the dataset. PermiteFiltro shows the conditions in force.
    void dialog()
    {
        auto d = abrir(QStringLiteral("DtsPNmConse"), kConceptosEmpresa,
                       {{QStringLiteral("codempr"), 1}});
        TVSDBQbe qbe;
        qbe.SetDataset(d.get());
        qbe.Tag = 1;
        // Filled in by the timer's lambda and checked after the dialog closes, since a failed
        // check inside the lambda would return with the dialog still open.
        bool abierto = false;
        QString mensaje;
        QString tecleado;
        bool siguioAbierto = false;
        // Queued first, because the click below does not return until the dialog closes.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialogo = ventanaAbierta(QStringLiteral("FrmQbe"));
            abierto = dialogo != nullptr;
            if (!dialogo)
                return;
            auto *valor = dialogo->findChild<platform::ui::Edit *>("EdtValor_cod_conc");
            auto *aceptar = dialogo->findChild<QPushButton *>("BtnAceptar");
            QTest::keyClicks(valor, QStringLiteral("abc"));
            QTest::mouseClick(aceptar, Qt::LeftButton);
            // Message, text and visibility are read between the two clicks, as the second click
            // closes the dialog.
            mensaje = dialogo->findChild<QLabel *>("LblMensaje")->text();
            tecleado = valor->text();
            siguioAbierto = dialogo->isVisible();
            // setText replaces abc; typed keys would be added to it.
            valor->setText(QStringLiteral("2"));
            QTest::mouseClick(aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(&qbe, Qt::LeftButton);
        QVERIFY(abierto);
        QCOMPARE(mensaje, QStringLiteral("'abc' no es un valor entero válido para el campo "
                                         "'cod_conc'"));
        QCOMPARE(tecleado, QStringLiteral("abc"));
        QVERIFY(siguioAbierto);
        QVERIFY(!ventanaAbierta(QStringLiteral("FrmQbe")));
        QCOMPARE(valores(*d, "nom_conc"), QStringList{"Horas extras"});

        qbe.PermiteFiltro = true;
        QString mostrado;
        QTimer::singleShot(0, this, [&] {
            if (QWidget *dialogo = ventanaAbierta(QStringLiteral("FrmQbe"))) {
                mostrado = dialogo->findChild<platform::ui::Edit *>("EdtValor_cod_conc")->text();
                dialogo->findChild<QPushButton *>("BtnCancelar")->click();
            }
        });
        // Cancel makes Ejecutar return false and leaves the earlier query in force, so its one row
        // is still shown.
        QVERIFY(!qbe.Ejecutar());
        QCOMPARE(mostrado, QStringLiteral("2"));
        QCOMPARE(d->recordCount(), 1);
    }
};

QTEST_MAIN(TstUvsdbqbe)
#include "tst_uvsdbqbe.moc"
