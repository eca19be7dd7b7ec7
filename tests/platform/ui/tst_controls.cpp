/*
 * Drives the form controls as a user or a form would and checks what they report back, from tab
 * order and colours to modal buttons and menu handlers. Qt Test runs the private slots one after
 * another, and a slot with a `_data` partner runs once per row of that table. The widgets are
 * built afresh inside the tests, so the one thing carried from test to test is the Messages object
 * made at the start. Where a test depends on keyboard focus it first waits for an active window,
 * because Qt gives focus to nothing in an inactive one.
 */
#include "fixture.h"

#include "platform/ui/app/color.h"
#include "platform/ui/controls/bitbtn.h"
#include "platform/ui/controls/dbcombobox.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/dbradiogroup.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/glyph.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/mainmenu.h"
#include "platform/ui/forms/menuitem.h"
#include "platform/ui/forms/modalresult.h"
#include "platform/ui/forms/taborder.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace platform::core;
using namespace platform::ui;

// Lets a Color travel inside a QVariant, which is how addColumn and QFETCH carry the table's
// cells. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(platform::ui::Color)

class TstControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test. The object then lives as long as the test
    // class does.
    void initTestCase() { m_messages = std::make_unique<Messages>(); }

    void tabOrderFollowsTheListAndSkipsWhatCannotTakeIt();
    void namedColoursFollowThePalette_data();
    void namedColoursFollowThePalette();
    void setColorPaintsTheRightAreaAndReadsBack();
    void hintsShowOnlyWhereAControlSaysSo();
    void labelReportsMouseDownWithButtonAndPlace();
    void scrollBoxScrollsToControlsBeyondItsArea();
    void glyphOfTwoImagesGivesNormalAndDisabledLooks();
    void defaultAndCancelButtonsCloseAModalWindow_data();
    void defaultAndCancelButtonsCloseAModalWindow();
    void menuItemsAreFoundByNameAndRunTheirHandler();

private:
    std::unique_ptr<Messages> m_messages;
};

// Tab has to follow the list given to setTabOrder, not the order of creation, and pass over two
// kinds of control: one whose tab stop is off (`echo`) and one that is disabled (`off`).
void TstControls::tabOrderFollowsTheListAndSkipsWhatCannotTakeIt()
{
    QWidget window;
    window.resize(400, 400);
    // Created in a different order from the tab list below. Qt's default focus chain follows
    // creation, so it would give another sequence and fail the comparison.
    auto *echo = new Edit(&window);
    auto *last = new Edit(&window);
    auto *first = new Edit(&window);
    auto *combo = new DBComboBox(&window);
    auto *group = new DBRadioGroup(&window);
    auto *grid = new DBGrid(&window);
    auto *navigator = new DBNavigator(&window);
    auto *off = new Edit(&window);
    const QList<QWidget *> all{echo, last, first, combo, group, grid, navigator, off};
    // Runs parallel to `all`: the same index names the widget, and visit() reports these names. A
    // control added to one list must go into the other at the same place.
    const char *names[] = {"echo", "last", "first", "combo", "group", "grid", "navigator", "off"};
    for (int i = 0; i < all.size(); ++i) {
        all[i]->setObjectName(QLatin1String(names[i]));
        all[i]->setGeometry(10, 10 + 40 * i, 150, 30);
    }
    setTabOrder({first, echo, combo, group, off, grid, navigator, last});
    setTabStop(echo, false);
    off->setEnabled(false);
    QVERIFY(!isTabStop(echo));

    // Walks the focus from `first` and returns the names met on the way. The key goes to whichever
    // widget has the focus at that moment, so the window must already be active or focusWidget()
    // would be null.
    const auto visit = [&] {
        first->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        // Five Tabs and the starting point make six names, exactly the number of controls that can
        // be reached in the first walk.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    };
    // Has to come before the first visit(), since setFocus() takes effect only in an active
    // window.
    QVERIFY(showActive(&window));
    QCOMPARE(visit(), (QStringList{"first", "combo", "group", "grid", "navigator", "last"}));
    // Disabled after the order was set, so skipping is decided at the time of the key press. Four
    // controls remain: the third Tab reaches `last`, the fourth wraps round to `first` and the
    // fifth lands on `combo`.
    grid->setEnabled(false);
    navigator->setEnabled(false);
    QCOMPARE(visit(), (QStringList{"first", "combo", "group", "last", "first", "combo"}));
}

void TstControls::namedColoursFollowThePalette_data()
{
    QTest::addColumn<Color>("color");
    QTest::addColumn<QColor>("expected");
    // Read from the running application, so the palette rows hold under whatever theme the test
    // runs with. The two rows with literal QColor values are fixed and do not follow it.
    const QPalette palette = QGuiApplication::palette();
    QTest::newRow("clInfoBk is the tooltip background")
        << clInfoBk << palette.color(QPalette::ToolTipBase);
    QTest::newRow("clHighlight") << clHighlight << palette.color(QPalette::Highlight);
    QTest::newRow("clBtnFace") << clBtnFace << palette.color(QPalette::Button);
    QTest::newRow("clWindowText") << clWindowText << palette.color(QPalette::WindowText);
    QTest::newRow("clWindow") << clWindow << palette.color(QPalette::Base);
    QTest::newRow("clInactiveBorder, which the palette lacks")
        << clInactiveBorder << QColor(212, 208, 200);
    QTest::newRow("clNavy") << clNavy << QColor(0, 0, 128);
}

void TstControls::namedColoursFollowThePalette()
{
    QFETCH(Color, color);
    QFETCH(QColor, expected);
    QCOMPARE(color.toQColor(), expected);
}

// Different widgets keep their visible background in different palette entries, so setColor is
// checked twice: through color(), and in the entry that the widget really paints with.
void TstControls::setColorPaintsTheRightAreaAndReadsBack()
{
    Edit edit;
    // A control nobody has coloured reads back as a default Color, not as the palette's current
    // background.
    QCOMPARE(color(&edit), Color());
    setColor(&edit, clInactiveBorder);
    QCOMPARE(color(&edit), clInactiveBorder);
    QCOMPARE(edit.palette().color(QPalette::Base), QColor(212, 208, 200));

    // A grid's colour is its cell area's; its titles keep theirs.
    DBGrid grid;
    // Taken before setColor, so the last check on the grid compares the titles with their own
    // earlier colour instead of a fixed value.
    const QColor titles = grid.horizontalHeader()->palette().color(QPalette::Button);
    setColor(&grid, clInfoBk);
    QCOMPARE(color(&grid), clInfoBk);
    QVERIFY(color(&grid) != clInactiveBorder);
    // The cells are painted by the viewport, a child widget of the grid, so its palette is the one
    // that counts.
    QCOMPARE(grid.viewport()->palette().color(QPalette::Base), clInfoBk.toQColor());
    QCOMPARE(grid.horizontalHeader()->palette().color(QPalette::Button), titles);

    Panel panel;
    setColor(&panel, clNavy);
    QCOMPARE(panel.palette().color(panel.backgroundRole()), QColor(0, 0, 128));
    // Qt does not fill the background of a plain child widget unless this flag is on. Without it
    // the palette would hold navy and the panel would still show its parent.
    QVERIFY(panel.autoFillBackground());
}

// A control's showHint() is either its own setting or, as long as it follows its parent, the
// parent's. The test walks through both sources and checks that neither spills over to a control
// it does not concern.
void TstControls::hintsShowOnlyWhereAControlSaysSo()
{
    QWidget window;
    auto *panel = new Panel(&window);
    // Both buttons sit on the panel and the label sits on the window, so switching the panel can
    // reach the buttons but not the label.
    auto *lookup = new SpeedButton(panel);
    auto *follower = new SpeedButton(panel);
    auto *label = new Label(&window);
    lookup->setHint(QStringLiteral("Lupa"));
    follower->setHint(QStringLiteral("Otra"));
    label->setHint(QStringLiteral("Etiqueta"));
    // Nothing said anywhere: no hints.
    QVERIFY(!lookup->showHint());
    QVERIFY(!label->showHint());
    // A button that says so on its own.
    lookup->setShowHint(true);
    QVERIFY(lookup->showHint());
    // Setting the flag directly also ends the following. That is why `lookup` still shows its hint
    // at the end, after the panel has been switched off again.
    QVERIFY(!lookup->parentShowHint());
    QVERIFY(!follower->showHint());
    // A parent that shows hints: who follows it shows them too.
    panel->setShowHint(true);
    QVERIFY(follower->showHint());
    QVERIFY(!label->showHint());
    panel->setShowHint(false);
    QVERIFY(!follower->showHint());
    QVERIFY(lookup->showHint());
}

void TstControls::labelReportsMouseDownWithButtonAndPlace()
{
    Label label;
    label.setCaption(QStringLiteral("Concepto Utilidad Empleado"));
    QVERIFY(label.width() > 50); // sized to its caption
    QString seen;
    // QCOMPARE leaves only the function it stands in, here the lambda. With a wrong sender `seen`
    // would stay empty, and the comparison after the click would fail too.
    label.OnMouseDown = [&](QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int x, int y) {
        QCOMPARE(sender, &label);
        seen = QStringLiteral("%1 %2 %3,%4").arg(int(button)).arg(int(shift)).arg(x).arg(y);
    };
    // The point is in the label's own coordinates and must come back unchanged as 5,3. A right
    // click with Shift shows that the handler is not limited to the plain left button.
    QTest::mouseClick(&label, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 3));
    QCOMPARE(seen,
             QStringLiteral("%1 %2 5,3").arg(int(Qt::RightButton)).arg(int(Qt::ShiftModifier)));
}

// The content area has to grow when a control is placed outside it, even after the box is on
// screen, and only in the direction that needs it.
void TstControls::scrollBoxScrollsToControlsBeyondItsArea()
{
    ScrollBox box;
    box.resize(200, 100);
    auto *near = new Edit(box.content());
    near->setGeometry(10, 10, 50, 22);
    QVERIFY(showActive(&box));
    // The edit ends at 10 + 22 = 32, well inside the height of 100, so there is nothing to scroll
    // yet.
    QCOMPARE(box.verticalScrollBar()->maximum(), 0);
    auto *far = new Edit(box.content());
    far->setGeometry(10, 300, 50, 22);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    far->show();
    // 300 + 22 = 322 is the lower edge of the far edit. Its right edge is at 60, within the width
    // of 200, so the horizontal range stays at 0.
    QVERIFY(box.content()->height() >= 322);
    QVERIFY(box.verticalScrollBar()->maximum() > 0);
    QCOMPARE(box.horizontalScrollBar()->maximum(), 0);
}

void TstControls::glyphOfTwoImagesGivesNormalAndDisabledLooks()
{
    // Two 16 x 16 images side by side on a white ground: red, then grey.
    QImage bitmap(32, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            bitmap.setPixel(x, y, qRgb(255, 0, 0));
            bitmap.setPixel(16 + x, y, qRgb(128, 128, 128));
        }
    }
    SpeedButton button;
    // The 2 is the number of images in the strip: 32 / 2 gives the 16 x 16 icon size expected
    // next.
    button.setGlyph(bitmap, 2);
    QCOMPARE(button.iconSize(), QSize(16, 16));
    // A device pixel ratio of 1.0 keeps the result at 16 x 16 on any screen, so pixel (8, 8) falls
    // inside the square drawn from 4 to 11.
    const QImage normal = button.icon().pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
    const QImage disabled = button.icon().pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    QCOMPARE(QColor(normal.pixel(8, 8)), QColor(255, 0, 0));
    // The grey is that of the second image. A disabled look that Qt derived from the red first
    // image would not be what this asks for.
    QCOMPARE(QColor(disabled.pixel(8, 8)), QColor(128, 128, 128));
    QCOMPARE(qAlpha(normal.pixel(0, 15)), 0); // the ground is transparent

    // A picture the build failed to compile in is named, not an empty button.
    try {
        platform::ui::resourceImage(QStringLiteral(":/no/existe.png"));
        QFAIL("no error");
    } catch (const platform::core::Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral(":/no/existe.png")), qPrintable(e.message()));
    }
}

void TstControls::defaultAndCancelButtonsCloseAModalWindow_data()
{
    QTest::addColumn<bool>("acceptEnabled");
    QTest::addColumn<int>("key");
    QTest::addColumn<ModalResult>("result");
    // Counts presses of the accept button only. The Escape row therefore expects 0 although the
    // cancel button did close the window.
    QTest::addColumn<int>("clicks");
    QTest::newRow("Enter presses the default button")
        << true << int(Qt::Key_Return) << ModalResult::Ok << 1;
    QTest::newRow("Escape presses the cancel button")
        << true << int(Qt::Key_Escape) << ModalResult::Cancel << 0;
    // The Cancel here comes from the fallback in the test: Return leaves the dialog open, then
    // Escape closes it. Had the disabled button reacted, the result would be Ok.
    QTest::newRow("Enter does nothing while the default button is disabled")
        << false << int(Qt::Key_Return) << ModalResult::Cancel << 0;
}

// showModal() does not return until the window closes, so the key press has to be arranged
// beforehand and run from inside the modal loop.
void TstControls::defaultAndCancelButtonsCloseAModalWindow()
{
    QFETCH(bool, acceptEnabled);
    QFETCH(int, key);
    QFETCH(ModalResult, result);
    QFETCH(int, clicks);
    QWidget dialog;
    dialog.resize(200, 100);
    // The focus goes to this edit, not to a button, so Enter and Escape have to find their button
    // through its default or cancel role.
    auto *edit = new Edit(&dialog);
    auto *accept = new BitBtn(&dialog);
    auto *cancel = new BitBtn(&dialog);
    accept->setCaption(QStringLiteral("Aceptar"));
    accept->setDefault(true);
    accept->setModalResult(ModalResult::Ok);
    accept->setEnabled(acceptEnabled);
    cancel->setCaption(QStringLiteral("Cancelar"));
    cancel->setCancel(true);
    cancel->setModalResult(ModalResult::Cancel);
    int clicked = 0;
    accept->OnClick = [&](QObject *) { ++clicked; };

    // A zero timer fires as soon as an event loop runs, here the one inside showModal(). The
    // captured locals stay valid because this function is still waiting in that call.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key));
        QCoreApplication::processEvents(); // the window closes after the click
        if (dialog.isVisible())            // nothing closed it: leave with Escape
            QTest::keyClick(edit, Qt::Key_Escape);
    });
    QCOMPARE(showModal(&dialog), result);
    QVERIFY(dialog.isHidden());
    QCOMPARE(clicked, clicks);
}

// Builds Archivo1 with a separator and Imprimir1 below it, then uses the menu without ever showing
// it.
void TstControls::menuItemsAreFoundByNameAndRunTheirHandler()
{
    QWidget window;
    auto *menu = new MainMenu(&window);
    auto *file = new MenuItem(&window);
    file->setObjectName(QStringLiteral("Archivo1"));
    file->setCaption(QStringLiteral("&Archivo"));
    auto *print = new MenuItem(&window);
    print->setObjectName(QStringLiteral("Imprimir1"));
    print->setCaption(QStringLiteral("Imprimir"));
    // Only the caption "-" makes this item a separator; no other property is set on it.
    auto *separator = new MenuItem(&window);
    separator->setCaption(QStringLiteral("-"));
    menu->add(file);
    file->add(separator);
    file->add(print);
    QObject *sender = nullptr;
    print->OnClick = [&](QObject *s) { sender = s; };

    // The item hangs below `file`, not directly from the menu, so the search has to go down into
    // submenus. It matches the object name; the caption is "Imprimir". An unknown name gives a
    // null pointer.
    QCOMPARE(menu->findItem(QStringLiteral("Imprimir1")), print);
    QCOMPARE(menu->findItem(QStringLiteral("Nada")), nullptr);
    QVERIFY(separator->isSeparator());
    QVERIFY(separator->text().isEmpty()); // a style would draw it beside the line
    // caption() gives back what was set even though text(), which Qt draws, is empty. Code that
    // reads captions must not use text() for a separator.
    QCOMPARE(separator->caption(), QStringLiteral("-"));
    QCOMPARE(file->items().size(), 2);
    print->trigger();
    QCOMPARE(sender, print);
}

// Supplies main() with the application object. The moc output is included after it because the
// Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TstControls)
#include "tst_controls.moc"
