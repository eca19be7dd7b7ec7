/*
 * Checks how a DBRadioGroup lays out its items, maps a field's value to an item and writes a
 * chosen item back to the field. Items and stored values are parallel lists, so the selection goes
 * from field text to value to index, and a choice goes the opposite way. The tests bind the group
 * to the fixture's Table through a data source and a field name, then compare the group's own
 * index with the buttons that are really checked.
 */
#include "fixture.h"

#include "platform/core/exception.h"
#include "platform/ui/controls/dbradiogroup.h"

#include <QRadioButton>
#include <QtTest>

using namespace platform::db;
using platform::ui::DBRadioGroup;

namespace {

// The cap-kind group: three columns, the stored values apart from the order.
void capKind(DBRadioGroup *group)
{
    group->setGeometry(0, 0, 409, 53);
    group->setCaption(QStringLiteral(" Tipo de Tope "));
    group->setColumns(3);
    group->setItems({QStringLiteral("Empleado Completo"), QStringLiteral("Carga Completa"),
                     QStringLiteral("Solo Empleado"), QStringLiteral("Solo Carga"),
                     QStringLiteral("Proporcional")});
    // Matched to the items by index: the value "0" stands last, so a field holding 0 selects item
    // 4 and not item 0.
    group->setValues({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                      QStringLiteral("4"), QStringLiteral("0")});
}

void settlement(DBRadioGroup *group)
{
    group->setGeometry(0, 0, 176, 41);
    group->setCaption(QStringLiteral(" Liquida por "));
    group->setColumns(2);
    group->setItems({QStringLiteral("Empresa"), QStringLiteral("Grupo")});
    group->setValues({QStringLiteral("E"), QStringLiteral("G")});
}

// A shown window with the settlement group bound to TIPO.
struct Window
{
    Table table;
    QWidget window;
    // Owned by window, which is declared after table and so is destroyed first; the group is gone
    // before the data source it points to.
    DBRadioGroup *group = new DBRadioGroup(&window);

    Window()
    {
        settlement(group);
        group->setDataSource(&table.source);
        group->setDataField(QStringLiteral("TIPO"));
        // Opening last puts the first row's value, E, into the group here, before a test can
        // attach its OnChange handler.
        table.dataSet.open();
    }
};

// Reads the buttons themselves instead of itemIndex(): the index of the checked one, -1 for none
// and -2 when several are checked.
int checkedButton(const DBRadioGroup &group)
{
    int checked = -1;
    for (int i = 0; i < group.items().size(); ++i) {
        if (group.button(i)->isChecked()) {
            if (checked >= 0)
                return -2; // more than one
            checked = i;
        }
    }
    return checked;
}

} // namespace

class TstDBRadioGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_messages = std::make_unique<Messages>(); }
    void init() { m_messages->shown.clear(); }

    void itemsFillColumnsOneAfterTheOther();
    void fieldValueSelectsItsItem_data();
    void fieldValueSelectsItsItem();
    void onChangeRunsOnlyWhenTheValueChanges();
    void choosingAnItemEditsAndWritesTheField();
    void choiceRefusedWhenTheDataSetCannotEdit();

private:
    std::unique_ptr<Messages> m_messages;
};

void TstDBRadioGroup::itemsFillColumnsOneAfterTheOther()
{
    DBRadioGroup group;
    capKind(&group);
    const auto place = [&group](int i) { return group.button(i)->geometry(); };
    // Two, two and one: "Proporcional" alone in the third column, first row.
    QCOMPARE(place(1).x(), place(0).x());
    QVERIFY(place(1).y() > place(0).y());
    QVERIFY(place(2).x() > place(0).x());
    QCOMPARE(place(3).x(), place(2).x());
    QCOMPARE(place(2).y(), place(0).y());
    // Five items in three columns need two rows, filled downwards: 0 and 1, then 2 and 3, then 4
    // alone.
    QVERIFY(place(4).x() > place(2).x());
    QCOMPARE(place(4).y(), place(0).y());
    QCOMPARE(group.button(4)->text(), QStringLiteral("Proporcional"));
    for (int i = 0; i < 5; ++i)
        QVERIFY(group.rect().contains(place(i)));
}

void TstDBRadioGroup::fieldValueSelectsItsItem_data()
{
    QTest::addColumn<QVariant>("tope");
    QTest::addColumn<int>("item");
    QTest::newRow("0 is the fifth item, Proporcional") << QVariant(0) << 4;
    QTest::newRow("1 is the first item") << QVariant(1) << 0;
    QTest::newRow("3 is the third item") << QVariant(3) << 2;
    QTest::newRow("a value of no item selects none") << QVariant(9) << -1;
    // A null must not be taken for 0, which is a stored value and selects the fifth item.
    QTest::newRow("no value selects none") << QVariant() << -1;
}

void TstDBRadioGroup::fieldValueSelectsItsItem()
{
    QFETCH(QVariant, tope);
    QFETCH(int, item);
    Table table;
    table.setRows({{1, QStringLiteral("uno"), 1.0, QStringLiteral("E"), tope}});
    DBRadioGroup group;
    capKind(&group);
    group.setDataSource(&table.source);
    group.setDataField(QStringLiteral("TOPE"));
    table.dataSet.open();
    QCOMPARE(group.itemIndex(), item);
    QCOMPARE(checkedButton(group), item);
}

void TstDBRadioGroup::onChangeRunsOnlyWhenTheValueChanges()
{
    Table table; // TIPO: E, E, G
    DBRadioGroup group;
    settlement(&group);
    QStringList seen;
    group.OnChange = [&](QObject *sender) {
        QCOMPARE(sender, &group);
        seen << group.value();
    };
    // The handler is already attached here, so the change from no value to "E" on opening is the
    // first entry in seen.
    group.setDataSource(&table.source);
    group.setDataField(QStringLiteral("TIPO"));
    table.dataSet.open();
    table.dataSet.next(); // E again
    table.dataSet.next(); // G
    table.dataSet.edit(); // G still
    table.dataSet.cancel();
    table.dataSet.close(); // no row: no item
    QCOMPARE(seen, (QStringList{"E", "G", ""}));
    QCOMPARE(checkedButton(group), -1);
}

void TstDBRadioGroup::choosingAnItemEditsAndWritesTheField()
{
    Window w;
    int changes = 0;
    // Attached after Window has opened the dataset, so the initial selection is not counted.
    w.group->OnChange = [&](QObject *) { ++changes; };
    QVERIFY(showActive(&w.window));

    // The test does not call edit(); the click alone has to bring the dataset into the Edit state.
    QTest::mouseClick(w.group->button(1), Qt::LeftButton);
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    QCOMPARE(w.table.tipo->asString(), QStringLiteral("G"));
    QCOMPARE(checkedButton(*w.group), 1);
    QCOMPARE(changes, 1);

    // The arrow keys choose too, once the group has the focus.
    QVERIFY(w.group->hasFocus());
    // The key is sent to the group, which holds the focus, not to a button; Up moves from item 1
    // back to item 0.
    QTest::keyClick(w.group, Qt::Key_Up);
    QCOMPARE(w.table.tipo->asString(), QStringLiteral("E"));
    QCOMPARE(changes, 2);
    w.table.dataSet.post();
    QCOMPARE(w.table.provider.rows.at(0).at(3).toString(), QStringLiteral("E"));
}

void TstDBRadioGroup::choiceRefusedWhenTheDataSetCannotEdit()
{
    Window w;
    w.table.dataSet.BeforeEdit = [](DataSet *) {
        throw platform::core::Exception(QStringLiteral("Registro bloqueado"));
    };
    QVERIFY(showActive(&w.window));
    QTest::mouseClick(w.group->button(1), Qt::LeftButton);
    // The click landed on item 1, but the group returns to the item of the unchanged field, and
    // the exception ends as a shown message instead of leaving the click.
    QCOMPARE(checkedButton(*w.group), 0);
    QCOMPARE(w.table.tipo->asString(), QStringLiteral("E"));
    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("Registro bloqueado")});
}

QTEST_MAIN(TstDBRadioGroup)
#include "tst_dbradiogroup.moc"
