/*
 * Types into data-bound edits and combo boxes and follows the text on its way to the field, the
 * dataset and the provider's rows. Window and BoundWindow bind a fresh Table to the control under
 * test and to a second edit, and open the dataset last. The tests then move the focus away or
 * post, the two moments at which typed text is written to the field. A refused value or edit ends
 * up in the shared Messages object, which is emptied before each run so that tests can compare the
 * whole list.
 */
#include "fixture.h"

#include "platform/core/exception.h"
#include "platform/ui/controls/dbcombobox.h"
#include "platform/ui/controls/dbedit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QtTest>

using namespace platform::db;
using platform::ui::DBComboBox;
using platform::ui::DBEdit;

namespace {

// A window with two bound edits: `edit` under test and `other` to move the
// focus to.
struct Window
{
    // Declared before the window, so it is destroyed after it: the bound edits go first, while
    // their data source still exists.
    Table table;
    QWidget window;
    // Owned by `window`, which is declared above and so already constructed when this initializer
    // runs.
    DBEdit *edit = new DBEdit(&window);
    DBEdit *other = new DBEdit(&window);

    explicit Window(const QString &field)
    {
        edit->setGeometry(10, 10, 120, 22);
        other->setGeometry(10, 40, 120, 22);
        edit->setDataSource(&table.source);
        edit->setDataField(field);
        other->setDataSource(&table.source);
        other->setDataField(QStringLiteral("NOMBRE"));
        // Opened after the binding, so the edits get their first text from the opening itself.
        table.dataSet.open();
    }

    // Returns a bool because QVERIFY cannot be used in a function with a result; callers wrap the
    // call. setFocus() without a reason does not select the text as Tab does, so keys typed
    // afterwards are added at the end.
    bool focusEdit()
    {
        if (!showActive(&window))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }
};

// An edit or a combo box bound to `field`, and an edit after it to leave it
// for: the first key the user types puts the dataset in edit, and the
// control turns from the shown text to the editing text under the selection.
struct BoundWindow
{
    // Must stay ahead of `window`, as in the struct above, so that the data source outlives the
    // controls bound to it.
    Table table;
    QWidget window;
    QWidget *control = nullptr;
    // Where text and selection are read: the edit itself, or the line edit inside the combo box.
    // Keys and focus go through `control` instead, so one test body serves both kinds.
    QLineEdit *line = nullptr;
    DBEdit *other = nullptr;

    BoundWindow(bool combo, const QString &field)
    {
        if (combo) {
            auto *box = new DBComboBox(&window);
            box->setDataSource(&table.source);
            box->setDataField(field);
            control = box;
            line = box->lineEdit();
        } else {
            auto *edit = new DBEdit(&window);
            edit->setDataSource(&table.source);
            edit->setDataField(field);
            control = edit;
            line = edit;
        }
        // Created after the control in both cases, so Tab leads from the control to this edit and
        // from here wraps back to the control.
        other = new DBEdit(&window);
        control->setGeometry(10, 10, 120, 22);
        other->setGeometry(10, 40, 120, 22);
        other->setDataSource(&table.source);
        other->setDataField(QStringLiteral("NOMBRE"));
        table.dataSet.open();
    }
};

} // namespace

class TstDBEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_messages = std::make_unique<Messages>(); }
    // Runs before every test and before every data row, so a message from one row cannot satisfy
    // or spoil the next.
    void init() { m_messages->shown.clear(); }

    void showsDisplayTextWhileBrowsingAndTextWhileEditing_data();
    void showsDisplayTextWhileBrowsingAndTextWhileEditing();
    void typingPutsTheDataSetInEditAndLeavingWritesTheField();
    void refusedValueKeepsTextAndFocus();
    void keyRefusedWhenTheDataSetCannotEdit();
    void onChangeRunsWhenTheRowChanges();
    void calculatedFieldIsReadOnlyButTakesTextFromCode();
    void escapeDropsTheChange();
    void maxLengthFollowsTheFieldSize();
    void comboPickAndTypedTextReachTheField();
    void typingKeepsTheSelectionAcrossTheSwitchToTheEditingText_data();
    void typingKeepsTheSelectionAcrossTheSwitchToTheEditingText();
    void tabbingInSelectsAllAndTypingReplacesIt_data();
    void tabbingInSelectsAllAndTypingReplacesIt();

private:
    std::unique_ptr<Messages> m_messages;
};

void TstDBEdit::showsDisplayTextWhileBrowsingAndTextWhileEditing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("browsing");
    QTest::addColumn<QString>("editing");
    // The currency row is the one where the two texts differ: the symbol, the thousands point and
    // the padded zero appear only while browsing. Text and integer look the same in both states.
    QTest::newRow("currency amount") << "VALOR"
                                     << "$1.234,50"
                                     << "1234,5";
    QTest::newRow("text") << "NOMBRE"
                          << "uno"
                          << "uno";
    QTest::newRow("integer") << "COD"
                             << "1"
                             << "1";
}

// Two conditions together bring up the editing text: the dataset is in edit and this control has
// the focus. The test switches them on and off separately.
void TstDBEdit::showsDisplayTextWhileBrowsingAndTextWhileEditing()
{
    QFETCH(QString, field);
    QFETCH(QString, browsing);
    QFETCH(QString, editing);
    Window w(field);
    QCOMPARE(w.edit->text(), browsing);
    w.table.dataSet.edit();
    // Another control is being edited: the value shows as it is read.
    QCOMPARE(w.edit->text(), browsing);
    // Sent straight to the widget, so the test needs neither a visible window nor real focus.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w.edit, &in);
    QCOMPARE(w.edit->text(), editing);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.edit, &out);
    QCOMPARE(w.edit->text(), browsing);
    QApplication::sendEvent(w.edit, &in);
    // The control still counts as focused here. Leaving the edit state alone is enough to return
    // to the display text.
    w.table.dataSet.cancel();
    QCOMPARE(w.edit->text(), browsing);
}

void TstDBEdit::typingPutsTheDataSetInEditAndLeavingWritesTheField()
{
    Window w(QStringLiteral("VALOR"));
    QVERIFY(w.focusEdit());
    // The first key puts the dataset in edit, which turns "$1.234,50" into "1234,5" before the 7
    // goes in at the end, giving "1234,57".
    QTest::keyClicks(w.edit, "7");
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    QCOMPARE(w.edit->text(), QStringLiteral("1234,57"));
    QCOMPARE(w.table.valor->asFloat(), 1234.5); // not yet: the user is still typing

    // Leaving the control writes the text to the field. The provider's row is looked at after the
    // post, where index 2 is VALOR.
    w.other->setFocus();
    QCOMPARE(w.table.valor->asFloat(), 1234.57);
    QVERIFY(m_messages->shown.isEmpty());

    w.table.dataSet.post();
    QCOMPARE(w.table.provider.rows.at(0).at(2).toDouble(), 1234.57);
    // The post ends the editing, so the new amount appears in its display form.
    QCOMPARE(w.edit->text(), QStringLiteral("$1.234,57"));
}

// A text the field cannot take must not be lost: the user gets one message, and the control keeps
// both the text and the focus so that it can be corrected.
void TstDBEdit::refusedValueKeepsTextAndFocus()
{
    Window w(QStringLiteral("COD"));
    QVERIFY(w.focusEdit());
    QTest::keyClicks(w.edit, "x");
    w.other->setFocus();
    // Runs what the focus change left in the event queue before the message and the focus are
    // checked.
    QCoreApplication::processEvents();

    const QString message =
        QStringLiteral("'1x' no es un valor entero válido para el campo 'Código'");
    QCOMPARE(m_messages->shown, QStringList{message});
    QCOMPARE(w.edit->text(), QStringLiteral("1x"));
    QVERIFY(w.edit->hasFocus());
    // The refused text never reached the field, which still holds the 1 it was loaded with.
    QCOMPARE(w.table.cod->asInteger(), 1);

    // The post pushes the pending text first, and fails with the same message.
    try {
        // Here the error goes to the caller as an exception, unlike the focus change above, which
        // reports it as a shown message.
        w.table.dataSet.post();
        QFAIL("the post went through");
    } catch (const platform::core::Exception &error) {
        QCOMPARE(error.message(), message);
    }
    // A failed post leaves the dataset in edit with the text still pending, so the user can go on
    // from there.
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    QCOMPARE(w.edit->text(), QStringLiteral("1x"));
}

void TstDBEdit::keyRefusedWhenTheDataSetCannotEdit()
{
    Window w(QStringLiteral("NOMBRE"));
    // Stands for any reason to refuse an edit. The key press is what asks for the edit, so the
    // exception arises while the key is being handled; it must come out as a message and the key
    // must be dropped.
    w.table.dataSet.BeforeEdit = [](DataSet *) {
        throw platform::core::Exception(QStringLiteral("Registro bloqueado"));
    };
    QVERIFY(w.focusEdit());
    QTest::keyClicks(w.edit, "z");
    QCOMPARE(w.edit->text(), QStringLiteral("uno"));
    QCOMPARE(w.table.dataSet.state(), DataSetState::Browse);
    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("Registro bloqueado")});
}

void TstDBEdit::onChangeRunsWhenTheRowChanges()
{
    Window w(QStringLiteral("NOMBRE"));
    QStringList seen;
    // Set after the dataset was opened, so the first text, "uno", is not in the list. Two steps
    // give "dos" and "tres", and closing empties the edit, which counts as a change as well.
    w.edit->OnChange = [&](QObject *sender) {
        QCOMPARE(sender, w.edit);
        seen << w.edit->text();
    };
    w.table.dataSet.next();
    w.table.dataSet.next();
    w.table.dataSet.close();
    QCOMPARE(seen, (QStringList{"dos", "tres", ""}));
}

void TstDBEdit::calculatedFieldIsReadOnlyButTakesTextFromCode()
{
    Window w(QStringLiteral("NOMCALC"));
    QCOMPARE(w.edit->text(), QStringLiteral("<uno>"));
    // The qualified call asks for QLineEdit's own flag, the one that stops the keyboard, whatever
    // DBEdit declares under that name.
    QVERIFY(w.edit->QLineEdit::isReadOnly());
    QVERIFY(w.focusEdit());
    QTest::keyClicks(w.edit, "q");
    QCOMPARE(w.edit->text(), QStringLiteral("<uno>"));
    QCOMPARE(w.table.dataSet.state(), DataSetState::Browse);

    w.table.dataSet.edit();
    w.edit->setText(QStringLiteral("eco")); // as a program's echo writes it
    QCOMPARE(w.edit->text(), QStringLiteral("eco"));
    // Changing NOMBRE recalculates the field, and the new value replaces the text that code had
    // put there.
    w.table.nombre->setAsString(QStringLiteral("otro")); // the row follows up
    QCOMPARE(w.edit->text(), QStringLiteral("<otro>"));
    w.table.dataSet.post(); // nothing pending in the echo edit
    QVERIFY(m_messages->shown.isEmpty());
}

// The keys make "unozz" and put the dataset in edit; Escape has to bring back the field's text.
void TstDBEdit::escapeDropsTheChange()
{
    Window w(QStringLiteral("NOMBRE"));
    QVERIFY(w.focusEdit());
    QTest::keyClicks(w.edit, "zz");
    QTest::keyClick(w.edit, Qt::Key_Escape);
    QCOMPARE(w.edit->text(), QStringLiteral("uno"));
    // Leaving is when a pending text would be written, so this shows that Escape left nothing
    // pending.
    w.other->setFocus();
    QCOMPARE(w.table.nombre->asString(), QStringLiteral("uno"));
    QVERIFY(!w.table.dataSet.modified());
}

void TstDBEdit::maxLengthFollowsTheFieldSize()
{
    Window w(QStringLiteral("NOMBRE"));
    QCOMPARE(w.edit->maxLength(), 10);
    QVERIFY(w.focusEdit());
    // "uno" takes 3 of the 10 places, so 7 of the 9 digits fit and the 8 and the 9 are dropped.
    QTest::keyClicks(w.edit, "123456789");
    QCOMPARE(w.edit->text(), QStringLiteral("uno1234567"));
}

void TstDBEdit::comboPickAndTypedTextReachTheField()
{
    Table table;
    QWidget window;
    auto *combo = new DBComboBox(&window);
    auto *other = new DBEdit(&window);
    combo->setGeometry(10, 10, 80, 22);
    other->setGeometry(10, 40, 80, 22);
    combo->setItems({QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")});
    combo->setDataSource(&table.source);
    combo->setDataField(QStringLiteral("COD"));
    table.dataSet.open();
    // The field's value is not among the entries, yet the combo shows it.
    QCOMPARE(combo->currentText(), QStringLiteral("1"));
    QVERIFY(showActive(&window));

    // Picking an entry is a change like typing.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(table.dataSet.state(), DataSetState::Edit);
    // The test does not fix which entry the Down key reaches from a text outside the list. It
    // takes whatever was picked and requires that same text in the field.
    const QString picked = combo->currentText();
    QVERIFY(combo->items().contains(picked));
    other->setFocus();
    QCOMPARE(table.cod->asString(), picked);

    // A text outside the list is kept as typed (no completion from the list).
    combo->setFocus();
    // With the old text selected the 4 replaces it. The 2 is then added to make 42, although "4"
    // by itself is one of the entries.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "4");
    QCOMPARE(combo->currentText(), QStringLiteral("4"));
    QTest::keyClicks(combo, "2");
    other->setFocus();
    QCOMPARE(table.cod->asInteger(), 42);
    QVERIFY(m_messages->shown.isEmpty());
}

void TstDBEdit::typingKeepsTheSelectionAcrossTheSwitchToTheEditingText_data()
{
    QTest::addColumn<bool>("combo");
    QTest::addColumn<QString>("field");
    // Positions count in the text shown while browsing, since the selection is made before the
    // first key changes the text.
    QTest::addColumn<int>("start");  // of the selection in the shown text
    QTest::addColumn<int>("length"); // 0: the caret at `start`; -1: to the end
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    // The shown texts: VALOR "$1.234,50" (edited "1234,5"), COD "1", NOMBRE "uno".
    QTest::newRow("all of a currency amount selected, typed over")
        << false << "VALOR" << 0 << -1 << "800,25"
        << "800,25";
    QTest::newRow("all of an integer selected, typed over") << false << "COD" << 0 << -1 << "42"
                                                            << "42";
    // "$1.234,50" has 9 characters, so 9 is its end. The caret has to move to the end of the
    // shorter "1234,5", and the 7 follows there.
    QTest::newRow("caret at the end of a currency amount, appends")
        << false << "VALOR" << 9 << 0 << "7"
        << "1234,57";
    QTest::newRow("caret at the end of an integer, appends") << false << "COD" << 1 << 0 << "5"
                                                             << "15";
    QTest::newRow("caret at the start of a currency amount, inserts there")
        << false << "VALOR" << 0 << 0 << "9"
        << "91234,5";
    // Characters 3 to 5 are "234". They have no fixed counterpart in "1234,5", so the whole amount
    // counts as selected and only the 9 remains.
    QTest::newRow("part of a currency amount selected, the whole amount is replaced")
        << false << "VALOR" << 3 << 3 << "9"
        << "9";
    // Both texts of NOMBRE are "uno", so positions carry over exactly: the selected "n" becomes
    // "x".
    QTest::newRow("part of a text selected, only that part is replaced")
        << false << "NOMBRE" << 1 << 1 << "x"
        << "uxo";
    QTest::newRow("combo box: all of a currency amount selected, typed over")
        << true << "VALOR" << 0 << -1 << "800"
        << "800";
    QTest::newRow("combo box: caret at the end of a currency amount, appends")
        << true << "VALOR" << 9 << 0 << "7"
        << "1234,57";
}

void TstDBEdit::typingKeepsTheSelectionAcrossTheSwitchToTheEditingText()
{
    QFETCH(bool, combo);
    QFETCH(QString, field);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    BoundWindow w(combo, field);
    QVERIFY(showActive(&w.window));
    // The focus comes before the selection, because gaining focus may itself change what is
    // selected.
    w.control->setFocus();
    QVERIFY(w.control->hasFocus());
    if (length < 0)
        w.line->selectAll();
    else if (length == 0)
        w.line->setCursorPosition(start);
    else
        w.line->setSelection(start, length);

    // Only the first key meets the switch of texts. The keys after it are added to the result: 8
    // replaces the amount, then "00,25" follows.
    QTest::keyClicks(w.control, keys);
    QCOMPARE(w.table.dataSet.state(), DataSetState::Edit);
    QCOMPARE(w.line->text(), typed);
    w.other->setFocus();
    // Read back through the field, so the typed text must survive conversion to the field's value
    // and back.
    QCOMPARE(w.table.dataSet.fieldByName(field)->text(), typed);
    QVERIFY(m_messages->shown.isEmpty());
}

void TstDBEdit::tabbingInSelectsAllAndTypingReplacesIt_data()
{
    QTest::addColumn<bool>("combo");
    QTest::newRow("edit") << false;
    QTest::newRow("combo box") << true;
}

void TstDBEdit::tabbingInSelectsAllAndTypingReplacesIt()
{
    QFETCH(bool, combo);
    BoundWindow w(combo, QStringLiteral("VALOR"));
    QVERIFY(showActive(&w.window));
    w.other->setFocus();
    // Arriving by Tab, unlike a plain setFocus(), makes Qt select the whole text.
    QTest::keyClick(w.other, Qt::Key_Tab);
    QVERIFY(w.control->hasFocus());
    QCOMPARE(w.line->selectedText(), QStringLiteral("$1.234,50"));

    // The selection has to cover the editing text as well once the 8 switches to it, or old digits
    // would be left beside the new ones.
    QTest::keyClicks(w.control, "800");
    QCOMPARE(w.line->text(), QStringLiteral("800"));
    QTest::keyClick(w.control, Qt::Key_Tab);
    QCOMPARE(w.table.valor->asFloat(), 800.0);
    QVERIFY(m_messages->shown.isEmpty());
}

QTEST_MAIN(TstDBEdit)
#include "tst_dbedit.moc"
