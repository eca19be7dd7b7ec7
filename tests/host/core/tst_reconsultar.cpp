/*
 * Checks that `ReConsultar` assigns a list of values to a dataset's parameters by position and
 * leaves the dataset open on the matching rows, and that a list longer than the parameters is
 * refused. Each data row gets a new fixture, so no connection or stored change carries over from
 * one to the next.
 */
#include "tests/host/core/corefixture.h"

#include "host/general/Ugnlibre.h"

#include <QTest>

using Ugnlibre::TDtmGnLibre;

class TstReconsultar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CoreFixture> f;

    // Walks from the first row to the end and leaves the cursor there; an empty dataset gives an
    // empty list.
    static QStringList columnValues(Usclientdataset::SClientDataSet &d, const QString &name)
    {
        QStringList values;
        for (d.first(); !d.eof(); d.next())
            values.append(d.fieldByName(name)->asString());
        return values;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<CoreFixture>(); }
    void cleanup() { f.reset(); }

    void requeriesWithTheValuesInOrder_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("expected");
        // The ordering by name makes the expected list stable: Horas extras comes before Sueldo.
        const QStringList concepts{"select cod_conc, nom_conc", "from nm_conce",
                                   "where cod_empr = :codempr", "order by nom_conc"};
        QTest::newRow("concept list, company 1")
            << "DtsPNmConse" << concepts << QStringList{"codempr"} << QVariantList{1} << "nom_conc"
            << QStringList{"Horas extras", "Sueldo"};
        QTest::newRow("concept list, company 2")
            << "DtsPNmConse" << concepts << QStringList{"codempr"} << QVariantList{2} << "nom_conc"
            << QStringList{"Sueldo dos"};
        // The parameters are declared in the opposite order of the statement's
        // placeholders: values go by position in the parameters.
        QTest::newRow("two parameters by position")
            << "DtsPNmBepro"
            << QStringList{"SELECT cod_prov, nom_prov FROM nm_bepro",
                           "WHERE cod_prov = :P_COD_PROV AND cod_empr = :P_COD_EMPR"}
            << QStringList{"P_COD_EMPR", "P_COD_PROV"} << QVariantList{1, 4} << "nom_prov"
            << QStringList{"Excedente"};
        // The values of the previous row swapped: company 4, code 1. If they were bound in
        // placeholder order instead, they would mean code 4 of company 1 and wrongly find
        // Excedente.
        QTest::newRow("no row for the values")
            << "DtsPNmBepro"
            << QStringList{"SELECT cod_prov, nom_prov FROM nm_bepro",
                           "WHERE cod_prov = :P_COD_PROV AND cod_empr = :P_COD_EMPR"}
            << QStringList{"P_COD_EMPR", "P_COD_PROV"} << QVariantList{4, 1} << "nom_prov"
            << QStringList();
    }

    // From open or closed: the dataset ends open with the new parameters.
    void requeriesWithTheValuesInOrder()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, sql);
        QFETCH(QStringList, params);
        QFETCH(QVariantList, values);
        QFETCH(QString, column);
        QFETCH(QStringList, expected);
        auto d = CoreFixture::dataSet(f->conn.get(), provider, {});
        d->setSQL(sql);
        // No data row uses 99, so the comparison after the call proves that each parameter was
        // really replaced.
        for (const QString &name : params)
            d->params().add(name, platform::db::FieldType::Integer)->setValue(99);
        TDtmGnLibre libre;
        for (int round = 0; round < 2; ++round) { // closed, then already open
            libre.ReConsultar(d.get(), values);
            QVERIFY(d->isActive());
            QCOMPARE(columnValues(*d, column), expected);
            for (int i = 0; i < params.size(); ++i)
                QCOMPARE(d->params().at(i)->value(), values[i]);
        }
    }

    // The dataset is open before the call, so the last check shows that a refused call does not
    // leave the old rows on display. The message carries both counts, 2 and 1, and the dataset
    // name built by the fixture.
    void moreValuesThanParameters()
    {
        auto d = CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsPNmConse"), {},
                                      QStringLiteral("SELECT * FROM nm_conce WHERE cod_empr = "
                                                     ":codempr"),
                                      {{QStringLiteral("codempr"), 1}});
        d->open();
        TDtmGnLibre libre;
        try {
            libre.ReConsultar(d.get(), {1, 2});
            // QFAIL returns from the test function, so the check after the catch block runs only
            // when the exception came.
            QFAIL("two values for one parameter were taken");
        } catch (const platform::core::Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Hay más valores (2) que parámetros (1) para el "
                                                 "conjunto de datos «QryDtsPNmConse»."));
        }
        QVERIFY(!d->isActive());
    }
};

// The guiless main creates no GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TstReconsultar)
#include "tst_reconsultar.moc"
