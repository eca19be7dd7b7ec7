#include "host/core/Uvscmbcodigo.h"

#include <QTest>

using Uvscmbcodigo::TVsCmbCodigo;

class TstUvscmbcodigo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The items and the codes beside them stay in step; the selected
    // index gives both.
    void parallelLists()
    {
        TVsCmbCodigo cmb;
        cmb.setDropDownCount(15);
        QCOMPARE(cmb.dropDownCount(), 15);
        QVERIFY(cmb.isDropDownList());
        cmb.Agregar(QStringLiteral("Código"), QStringLiteral("cod_conc"));
        cmb.Agregar(QStringLiteral("Nombre"), QStringLiteral("nom_conc"));
        QCOMPARE(cmb.items(), (QStringList{"Código", "Nombre"}));
        QCOMPARE(cmb.Codigos, (QStringList{"cod_conc", "nom_conc"}));

        cmb.setItemIndex(1);
        QCOMPARE(cmb.text(), QStringLiteral("Nombre"));
        QCOMPARE(cmb.Codigo(), QStringLiteral("nom_conc"));
        QVERIFY(cmb.SeleccionarCodigo(QStringLiteral("COD_CONC")));
        QCOMPARE(cmb.itemIndex(), 0);
        QVERIFY(!cmb.SeleccionarCodigo(QStringLiteral("ind_prov")));
        QCOMPARE(cmb.itemIndex(), 0);

        // Filled the way the lookup dialog does it: both lists by hand.
        cmb.Limpiar();
        QCOMPARE(cmb.count(), 0);
        QVERIFY(cmb.Codigos.isEmpty());
        QCOMPARE(cmb.Codigo(), QString());
        cmb.Codigos << QStringLiteral("cod_prov");
        cmb.addItem(QStringLiteral("cod_prov"));
        cmb.addItem(QStringLiteral("nom_prov")); // no code beside it
        cmb.setItemIndex(1);
        QCOMPARE(cmb.Codigo(), QString());
    }
};

QTEST_MAIN(TstUvscmbcodigo)
#include "tst_uvscmbcodigo.moc"
