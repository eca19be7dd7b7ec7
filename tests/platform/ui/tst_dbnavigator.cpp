/*
 * Drives a DBNavigator against the fixture's Table and checks which buttons are enabled in each
 * dataset situation, what a click does to the data, and how the buttons divide the width.
 * enabledButtons folds the buttons' states into one flag set, so a situation is compared as a
 * whole and a button wrongly left on fails as surely as one wrongly off. Each test builds its own
 * Table, while the Messages object is shared by all tests and emptied before each one.
 */
#include "fixture.h"

#include "platform/core/exception.h"
#include "platform/ui/controls/dbnavigator.h"

#include <QToolButton>
#include <QtTest>

using namespace platform::db;
using platform::ui::DBNavigator;
using platform::ui::NavigateButton;
using platform::ui::NavigateButtons;

// QTest keeps the values of a data column in a QVariant, so the flag set has to be a registered
// metatype before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(NavigateButtons)

namespace {

// The order matters: the layout test walks this array and expects each button to start where the
// one before it ends.
const NavigateButton kAll[] = {
    NavigateButton::First,  NavigateButton::Prior,   NavigateButton::Next, NavigateButton::Last,
    NavigateButton::Insert, NavigateButton::Delete,  NavigateButton::Edit, NavigateButton::Post,
    NavigateButton::Cancel, NavigateButton::Refresh,
};

// isEnabled() is also false for a child of a disabled widget, which is how disabling the navigator
// itself yields the empty set.
NavigateButtons enabledButtons(const DBNavigator &navigator)
{
    NavigateButtons enabled;
    for (NavigateButton button : kAll) {
        if (navigator.button(button)->isEnabled())
            enabled |= button;
    }
    return enabled;
}

} // namespace

class TstDBNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_messages = std::make_unique<Messages>(); }
    void init() { m_messages->shown.clear(); }

    void buttonsFollowTheDataSet_data();
    void buttonsFollowTheDataSet();
    void clicksRunTheOperations();
    void visibleButtonsShareTheWidthAndHintsCanBeNone();

private:
    std::unique_ptr<Messages> m_messages;
};

void TstDBNavigator::buttonsFollowTheDataSet_data()
{
    using B = NavigateButton;
    QTest::addColumn<QString>("situation");
    QTest::addColumn<NavigateButtons>("enabled");
    // What a current row allows while browsing; the movement buttons are added per row, because
    // they depend on the position.
    const NavigateButtons browsing = B::Insert | B::Delete | B::Edit | B::Refresh;
    QTest::newRow("closed") << "closed" << NavigateButtons();
    QTest::newRow("at the first row") << "first" << (browsing | B::Next | B::Last);
    QTest::newRow("in the middle")
        << "middle" << (browsing | B::First | B::Prior | B::Next | B::Last);
    QTest::newRow("at the last row") << "last" << (browsing | B::First | B::Prior);
    // edit() is called on the first row, so First and Prior stay off. Post and Cancel take the
    // place of Edit and Refresh.
    QTest::newRow("editing") << "editing"
                             << (B::Insert | B::Delete | B::Post | B::Cancel | B::Next | B::Last);
    QTest::newRow("inserting") << "inserting"
                               << (B::First | B::Prior | B::Next | B::Last | B::Insert | B::Delete |
                                   B::Post | B::Cancel);
    QTest::newRow("without rows") << "empty" << (B::Insert | B::Edit | B::Refresh);
}

void TstDBNavigator::buttonsFollowTheDataSet()
{
    QFETCH(QString, situation);
    QFETCH(NavigateButtons, enabled);
    Table table;
    if (situation == QLatin1String("empty"))
        table.setRows({});
    DBNavigator navigator;
    // The source is attached while the dataset is still closed, so the navigator has to follow the
    // opening and the later moves by itself.
    navigator.setDataSource(&table.source);
    if (situation != QLatin1String("closed"))
        table.dataSet.open();
    // "first" and "empty" match no branch: they check the state that open() leaves.
    if (situation == QLatin1String("middle"))
        table.dataSet.next();
    else if (situation == QLatin1String("last"))
        table.dataSet.last();
    else if (situation == QLatin1String("editing"))
        table.dataSet.edit();
    else if (situation == QLatin1String("inserting"))
        table.dataSet.insert();
    QCOMPARE(enabledButtons(navigator), enabled);

    // A disabled navigator offers nothing.
    navigator.setEnabled(false);
    QCOMPARE(enabledButtons(navigator), NavigateButtons());
}

void TstDBNavigator::clicksRunTheOperations()
{
    Table table;
    QWidget window;
    auto *navigator = new DBNavigator(&window);
    navigator->setGeometry(0, 0, 260, 25);
    navigator->setConfirmDelete(false);
    QStringList clicked;
    // Records the button's flag value in hexadecimal, so Last appears as "8" and Post as "80".
    navigator->OnClick = [&](QObject *, NavigateButton button) {
        clicked << QString::number(int(button), 16);
    };
    navigator->setDataSource(&table.source);
    table.dataSet.open();
    QVERIFY(showActive(&window));
    // A disabled button ignores the mouse, so each press also relies on the state the previous one
    // left.
    const auto press = [&](NavigateButton button) {
        QTest::mouseClick(navigator->button(button), Qt::LeftButton);
    };

    press(NavigateButton::Last);
    QCOMPARE(table.dataSet.recNo(), 3);
    press(NavigateButton::Prior);
    QCOMPARE(table.dataSet.recNo(), 2);
    press(NavigateButton::Edit);
    table.nombre->setAsString(QStringLiteral("cambiado"));
    press(NavigateButton::Post);
    // Record 2 is index 1 in the provider's rows, and column 1 holds nombre.
    QCOMPARE(table.provider.rows.at(1).at(1).toString(), QStringLiteral("cambiado"));
    press(NavigateButton::Delete);
    QCOMPARE(table.provider.rows.size(), 2);
    QCOMPARE(clicked, (QStringList{"8", "2", "40", "80", "20"}));

    // A refused operation shows its message; the dataset stays as it was.
    table.provider.BeforeApply = [](const platform::remote::RowChange &) {
        throw platform::core::Exception(QStringLiteral("No se puede borrar"));
    };
    press(NavigateButton::Delete);
    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("No se puede borrar")});
    QCOMPARE(table.dataSet.recordCount(), 2);
    // Still five entries after six presses: OnClick is not called for an operation that failed.
    QCOMPARE(clicked.size(), 5);
}

void TstDBNavigator::visibleButtonsShareTheWidthAndHintsCanBeNone()
{
    DBNavigator navigator;
    navigator.setVisibleButtons(DBNavigator::AllButtons &
                                ~NavigateButtons(NavigateButton::Refresh));
    // Nine of the ten buttons are visible, so 234 pixels give 234 / 9 = 26 each, at x = 0, 26, 52
    // and so on up to 208.
    navigator.resize(234, 25);
    QVERIFY(showActive(&navigator));
    QVERIFY(navigator.button(NavigateButton::Refresh)->isHidden());
    int total = 0;
    for (NavigateButton button : kAll) {
        if (button == NavigateButton::Refresh)
            continue;
        const QRect place = navigator.button(button)->geometry();
        QCOMPARE(place.width(), 26);
        QCOMPARE(place.x(), total);
        total += place.width();
    }
    QCOMPARE(total, 234);

    QVERIFY(!navigator.button(NavigateButton::First)->toolTip().isEmpty());
    navigator.setHints({});
    for (NavigateButton button : kAll)
        QVERIFY(navigator.button(button)->toolTip().isEmpty());
}

QTEST_MAIN(TstDBNavigator)
#include "tst_dbnavigator.moc"
