/*
 * Works a grid bound to a dataset by keyboard and mouse and checks that both agree on the current
 * row, the cell texts and the pending edits. Window gives most tests the same four columns over a
 * fresh Table, with the dataset opened once the grid is bound. A typed text goes from the cell
 * editor to the field and, when the row is left, on to the provider; the tests stop this path at
 * different points to see what stays behind. Messages are collected in one shared object and
 * cleared before each test.
 */
#include "fixture.h"

#include "platform/core/exception.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/grid/dbgridmodel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

using namespace platform::db;
using platform::ui::DBGrid;
using platform::ui::DBGridColumn;

namespace {

struct Window
{
    // Comes before `window` so that it is destroyed later: the grid goes first, while the data
    // source it is bound to still exists.
    Table table;
    QWidget window;
    DBGrid *grid = new DBGrid(&window);

    Window()
    {
        window.resize(420, 200);
        grid->setGeometry(0, 0, 420, 200);
        // The values are field name, title, width and visibility. An empty title stands for the
        // field's display label, and TOPE is the hidden column, which still counts in the model.
        grid->setColumns({
            {QStringLiteral("COD"), QString(), 50},
            {QStringLiteral("NOMBRE"), QStringLiteral("Nombre del registro"), 120},
            {QStringLiteral("VALOR"), QString(), 90},
            {QStringLiteral("TOPE"), QString(), 40, false},
        });
        grid->setDataSource(&table.source);
        table.dataSet.open();
    }

    // Reads through the model, as painting does. Rows count from 0 here, while the dataset's
    // recNo() counts from 1: row 2 is record 3.
    QString cell(int row, int column) const
    {
        return grid->model()->index(row, column).data().toString();
    }
    // The rectangle is in viewport coordinates, so mouse events that use it have to go to the
    // grid's viewport and not to the grid.
    QRect cellRect(int row, int column) const
    {
        return grid->visualRect(grid->model()->index(row, column));
    }
};

} // namespace

class TstDBGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_messages = std::make_unique<Messages>(); }
    void init() { m_messages->shown.clear(); }

    void showsTheRowsInItsColumns();
    void currentRowFollowsTheDataSetAndTheUser();
    void typingInACellEditsTheField();
    void refusedCellTextStaysInTheEditor();
    void refusedPostKeepsTheGridOnTheRow();
    void lookupCellOffersTheLookupValuesAndWritesTheKey();
    void readOnlyGridOpensNoEditor();
    void failedRowCalculationIsShownOnceAfterThePaint();
    void titleClickSortsTheRowsWithoutARequest();

private:
    std::unique_ptr<Messages> m_messages;
};

void TstDBGrid::showsTheRowsInItsColumns()
{
    Window w;
    QAbstractItemModel *model = w.grid->model();
    QCOMPARE(model->rowCount(), 3);
    // Four, not three: hiding a column does not take it out of the model, so column indexes stay
    // as given to setColumns.
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(w.cell(1, 1), QStringLiteral("dos"));
    QCOMPARE(w.cell(0, 2), QStringLiteral("$1.234,50"));
    QCOMPARE(w.cell(2, 2), QString());
    // A title of its own, or the field's display label.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Nombre del registro"));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    QCOMPARE(w.grid->columnWidth(1), 120);
    QVERIFY(w.grid->isColumnHidden(3));

    // Rows appear and go with the dataset; closing empties the grid.
    w.table.dataSet.append();
    // The new row is there as soon as it is appended, before any post, and a cancel takes it away
    // again.
    QCOMPARE(model->rowCount(), 4);
    w.table.dataSet.cancel();
    QCOMPARE(model->rowCount(), 3);
    w.table.dataSet.close();
    QCOMPARE(model->rowCount(), 0);
}

void TstDBGrid::currentRowFollowsTheDataSetAndTheUser()
{
    Window w;
    QStringList scrolls;
    // Set after the constructor opened the dataset, so opening is not recorded. What follows is
    // one name per move: "tres" from last(), "dos" from the click and "uno" from the Up key.
    w.table.dataSet.AfterScroll = [&](DataSet *) { scrolls << w.table.nombre->asString(); };
    QVERIFY(showActive(&w.window));
    QCOMPARE(w.grid->currentIndex().row(), 0);

    w.table.dataSet.last();
    QCOMPARE(w.grid->currentIndex().row(), 2);
    // Painting and reading cells leave the dataset where it is.
    QCOMPARE(w.cell(0, 1), QStringLiteral("uno"));
    // Row 0 was read just above while record 3 was current. Had the read moved the dataset, the
    // list of scrolls would show it as well.
    QCOMPARE(w.table.dataSet.recNo(), 3);

    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellRect(1, 1).center());
    QCOMPARE(w.table.dataSet.recNo(), 2);
    QCOMPARE(w.grid->currentIndex().row(), 1);
    QTest::keyClick(w.grid, Qt::Key_Up);
    QCOMPARE(w.table.dataSet.recNo(), 1);
    QCOMPARE(scrolls, (QStringList{"tres", "dos", "uno"}));

    // A double click lands on its row first.
    int recNo = 0;
    // Stores the record number at the moment the handler runs. The current record was 1 before, so
    // 3 proves that the row had changed by then.
    w.grid->OnDblClick = [&](QObject *) { recNo = w.table.dataSet.recNo(); };
    QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellRect(2, 0).center());
    QCOMPARE(recNo, 3);
}

void TstDBGrid::typingInACellEditsTheField()
{
    Window w;
    QVERIFY(showActive(&w.window));
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.grid->model()->index(0, 1));
    // Typing on a cell opens its editor and replaces the old content: the result is "Z", not
    // "unoZ".
    QTest::keyClicks(w.grid, "Z");
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    QVERIFY(w.grid->isEditingCell());
    QCOMPARE(w.table.nombre->asString(), QStringLiteral("uno")); // still being typed

    // Moving to another row writes the cell and posts the row.
    QTest::keyClick(w.grid->focusWidget(), Qt::Key_Down);
    // Back in Browse means the row was posted, not just the cell written. The next checks find "Z"
    // in the provider's row and in the cell.
    QCOMPARE(w.table.dataSet.state(), DataSetState::Browse);
    QCOMPARE(w.table.dataSet.recNo(), 2);
    QCOMPARE(w.table.provider.rows.at(0).at(1).toString(), QStringLiteral("Z"));
    QCOMPARE(w.cell(0, 1), QStringLiteral("Z"));
    QVERIFY(m_messages->shown.isEmpty());
}

void TstDBGrid::refusedCellTextStaysInTheEditor()
{
    Window w;
    QVERIFY(showActive(&w.window));
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.grid->model()->index(0, 0));
    QTest::keyClicks(w.grid, "q");
    // The typed key opened the editor and moved the focus into it. The cast gives null if the
    // focus is anywhere else.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // Down would write the cell, post the row and move on. It fails at the first step, because "q"
    // is no integer, so the row must not change.
    QTest::keyClick(editor, Qt::Key_Down);
    QCoreApplication::processEvents();

    QCOMPARE(m_messages->shown, QStringList{QStringLiteral(
                                    "'q' no es un valor entero válido para el campo 'Código'")});
    QVERIFY(w.grid->isEditingCell());
    QCOMPARE(w.grid->currentIndex().row(), 0);
    QCOMPARE(w.table.dataSet.recNo(), 1);
    // The same editor object is still open, so the pointer taken earlier stays usable for the
    // correction.
    QCOMPARE(editor->text(), QStringLiteral("q"));
    QVERIFY(editor->hasFocus());

    // Corrected, it goes through.
    editor->selectAll();
    QTest::keyClicks(editor, "7");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // Enter closes the editor once the key is handled
    QVERIFY(!w.grid->isEditingCell());
    QCOMPARE(w.table.cod->asInteger(), 7);
    // Enter writes the cell and closes the editor but does not leave the row, so posting is a
    // separate step here.
    w.table.dataSet.post();
    QCOMPARE(w.table.provider.rows.at(0).at(0).toInt(), 7);
}

// Unlike a refused cell text, the value itself is fine and reaches the field; the provider turns
// down the row when it is posted.
void TstDBGrid::refusedPostKeepsTheGridOnTheRow()
{
    Window w;
    // Runs inside the post that the Down key starts, so the exception has to come out as a
    // message.
    w.table.provider.BeforeApply = [](const platform::remote::RowChange &) {
        throw platform::core::Exception(QStringLiteral("El servidor rechazó el cambio"));
    };
    QVERIFY(showActive(&w.window));
    w.grid->setFocus();
    w.grid->setCurrentIndex(w.grid->model()->index(0, 1));
    QTest::keyClicks(w.grid, "Z");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCoreApplication::processEvents();

    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("El servidor rechazó el cambio")});
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    // Grid and dataset must both stay on the refused row, otherwise the next key would edit a
    // different record from the one shown.
    QCOMPARE(w.table.dataSet.recNo(), 1);
    QCOMPARE(w.grid->currentIndex().row(), 0);
    QCOMPARE(w.table.nombre->asString(), QStringLiteral("Z"));
    QCOMPARE(w.cell(0, 1), QStringLiteral("Z"));
}

void TstDBGrid::lookupCellOffersTheLookupValuesAndWritesTheKey()
{
    MemoryProvider kinds;
    kinds.fields = {{QStringLiteral("TIPO"), FieldType::FixedChar, 1},
                    {QStringLiteral("DESCRIPCION"), FieldType::String, 20}};
    kinds.rows = {{QStringLiteral("E"), QStringLiteral("Empresa")},
                  {QStringLiteral("G"), QStringLiteral("Grupo")}};
    // Declared before `table`, so it outlives the lookup field that points to it.
    MemoryDataSet kindSet(&kinds);
    Table table;
    // Added before the dataset is opened. Its value is not stored in the row: TIPO is looked up in
    // `kindSet` and DESCRIPCION comes back, so "E" in the first row shows as "Empresa".
    auto *kind = new StringField(&table.dataSet);
    kind->setFieldName(QStringLiteral("NOMTIPO"));
    kind->setFieldKind(FieldKind::Lookup);
    kind->setLookupDataSet(&kindSet);
    kind->setKeyFields(QStringLiteral("TIPO"));
    kind->setLookupKeyFields(QStringLiteral("TIPO"));
    kind->setLookupResultField(QStringLiteral("DESCRIPCION"));
    QWidget window;
    auto *grid = new DBGrid(&window);
    grid->setGeometry(0, 0, 300, 150);
    grid->setColumns({{QStringLiteral("COD")}, {QStringLiteral("NOMTIPO"), QString(), 120}});
    grid->setDataSource(&table.source);
    table.dataSet.open();
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Empresa"));

    QVERIFY(showActive(&window));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(grid->cellEditor());
    QVERIFY(combo);
    // One entry for each row of `kinds`, showing the description and not the key.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Grupo"));
    combo->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the test sends it.
    Q_EMIT combo->activated(1); // as a pick from the list
    QCOMPARE(table.dataSet.state(), DataSetState::Edit);
    table.dataSet.post(); // the open cell goes to the field first
    // The pick "Grupo" is stored as its key "G", in the field and at index 3 of the provider's
    // row. The cell then shows the description found for the new key.
    QCOMPARE(table.tipo->asString(), QStringLiteral("G"));
    QCOMPARE(table.provider.rows.at(0).at(3).toString(), QStringLiteral("G"));
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Grupo"));
}

void TstDBGrid::readOnlyGridOpensNoEditor()
{
    Window w;
    w.grid->setReadOnly(true);
    QVERIFY(showActive(&w.window));
    w.grid->setFocus();
    QTest::keyClicks(w.grid, "x");
    QVERIFY(!w.grid->isEditingCell());
    QCOMPARE(w.table.dataSet.state(), DataSetState::Browse);
    // Checked because an item view may use a typed character to search for a matching row when it
    // opens no editor.
    QCOMPARE(w.table.dataSet.recNo(), 1);
}

void TstDBGrid::failedRowCalculationIsShownOnceAfterThePaint()
{
    Window w;
    // Closed so that the new columns and the handler below are in place before any row is
    // calculated.
    w.table.dataSet.close();
    w.grid->setColumns(
        {{QStringLiteral("COD"), QString(), 50}, {QStringLiteral("NOMCALC"), QString(), 120}});
    // A copy of the handler that came with the table, taken before it is replaced. The first row
    // still needs it to produce "<uno>".
    const auto compute = w.table.dataSet.OnCalcFields;
    int computed = 0;
    // The first row computes; the others fail as a server query would.
    w.table.dataSet.OnCalcFields = [&](DataSet *set) {
        ++computed;
        if (w.table.cod->asInteger() != 1)
            throw platform::core::Exception(QStringLiteral("Sin conexión con el servidor"));
        compute(set);
    };
    w.table.dataSet.open();
    QVERIFY(showActive(&w.window));
    // repaint() paints before it returns, without going through the event loop.
    w.grid->viewport()->repaint();
    QCOMPARE(w.cell(0, 1), QStringLiteral("<uno>"));
    QCOMPARE(w.cell(1, 1), QString());
    QCOMPARE(w.cell(2, 1), QString());
    QVERIFY(m_messages->shown.isEmpty()); // nothing inside the paint
    QCoreApplication::processEvents();
    // Two rows fail with the same text, but the user sees it once.
    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("Sin conexión con el servidor")});
    // Painting again neither computes the failed rows again nor repeats the message.
    w.grid->viewport()->repaint();
    QCoreApplication::processEvents();
    // One calculation for each of the three rows, the failed ones included. Trying those again on
    // every paint would repeat a slow request.
    QCOMPARE(computed, 3);
    QCOMPARE(m_messages->shown.size(), 1);
}

void TstDBGrid::titleClickSortsTheRowsWithoutARequest()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QStringList trace;
    // Connected after the dataset was opened, so what the opening asked of the provider does not
    // count. The list has to be empty at the end.
    w.table.provider.trace = &trace;
    // Moves off the first row, so that keeping the current record through a sort is a real check.
    QVERIFY(w.table.dataSet.locate(QStringLiteral("COD"), 2));
    const QString current = w.table.nombre->asString();
    QHeaderView *titles = w.grid->horizontalHeader();
    // The first click on the title sorts upwards and the second one, on the same title, reverses
    // it.
    for (const bool descending : {false, true}) {
        // Five pixels in from the left edge of column 1 and halfway down, which lies within the
        // title.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
        QStringList names;
        for (int row = 0; row < w.grid->model()->rowCount(); ++row)
            names << w.cell(row, 1);
        QStringList sorted = names;
        // The expected order is worked out from the names the grid shows, with a locale-aware
        // comparison. For "uno", "dos", "tres" that is "dos", "tres", "uno", and the reverse on
        // the second pass.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
        if (descending)
            std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(w.table.nombre->asString(), current); // the same row stays current
        // The row number may change with the sort; the record under it may not.
        QCOMPARE(w.cell(w.grid->currentIndex().row(), 1), current);
    }
    QVERIFY2(trace.isEmpty(), qPrintable(trace.join(u',')));
}

QTEST_MAIN(TstDBGrid)
#include "tst_dbgrid.moc"
