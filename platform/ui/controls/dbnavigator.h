#pragma once

#include "platform/core/export.h"

#include "platform/db/datasetlink.h"
#include "platform/ui/controls/control.h"

#include <QFlags>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace platform::db {
class DataSource;
} // namespace platform::db

namespace platform::ui {

enum class NavigateButton : unsigned {
    First = 0x001,
    Prior = 0x002,
    Next = 0x004,
    Last = 0x008,
    Insert = 0x010,
    Delete = 0x020,
    Edit = 0x040,
    Post = 0x080,
    Cancel = 0x100,
    Refresh = 0x200,
};
Q_DECLARE_FLAGS(NavigateButtons, NavigateButton)

// A row of buttons that move through and change the dataset of a data
// source: first, prior, next, last, insert, delete, edit, post, cancel and
// refresh, drawn with glyphs of our own.
//
// The buttons follow the dataset: none while it is closed; first and prior
// unless it stands at its first row, next and last unless at its end;
// insert while open; delete while it has a row; edit while it browses; post
// and cancel while it edits or inserts; refresh while it browses.
//
// A click runs BeforeAction (which may throw to stop it), the operation
// (delete asks first when confirmDelete() is on) and then OnClick; an error
// of any of them is shown. The buttons never take the focus, so an edit
// keeps its pending text until the dataset asks for it at the post. Tab
// can still stop at the navigator; then the arrow keys choose a button and
// Space or Enter presses it.
//
// Hints: one text per button in the order above; an empty list gives none.
// They show under the ShowHint rules of hint.h.
class VANDRA_EXPORT DBNavigator : public Control<QWidget>
{
    Q_OBJECT

public:
    static constexpr NavigateButtons AllButtons = NavigateButtons::fromInt(0x3ff);

    explicit DBNavigator(QWidget *parent = nullptr);
    ~DBNavigator() override;

    platform::db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(platform::db::DataSource *source);

    NavigateButtons visibleButtons() const { return m_visible; }
    void setVisibleButtons(NavigateButtons buttons);
    bool isFlat() const { return m_flat; }
    void setFlat(bool flat);
    QStringList hints() const { return m_hints; }
    void setHints(const QStringList &hints);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    QToolButton *button(NavigateButton which) const;
    // Does what a click on the button does (also when it is hidden).
    void click(NavigateButton which);

    std::function<void(QObject *Sender, NavigateButton Button)> BeforeAction;
    std::function<void(QObject *Sender, NavigateButton Button)> OnClick;

protected:
    // Asks the user whether to delete the current row.
    virtual bool confirmDeletion();

    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kCount = 10;

    void updateButtons();
    void updateGlyphs();
    void arrange();
    QList<int> shownButtons() const;

    platform::db::DataSetLink m_link;
    std::array<QToolButton *, kCount> m_buttons{};
    NavigateButtons m_visible = AllButtons;
    QStringList m_hints;
    bool m_flat = false;
    bool m_confirmDelete = true;
    int m_focused = 0;
};

} // namespace platform::ui

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::ui::NavigateButtons)
