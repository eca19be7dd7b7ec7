#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace platform::ui {

// A combo box, editable (a drop-down with an edit) unless told otherwise.
// Items are its list; itemIndex() the chosen entry (-1: none). OnClick runs
// when the user picks an entry from the list; OnChange after every change of
// the shown text (of the chosen entry, for a combo box that cannot be
// edited), typed, picked or set by the program.
//
// The edit of an editable combo box keeps what the user typed: it neither
// completes the text from the list nor adds the text to the list.
class VANDRA_EXPORT ComboBox : public Control<QComboBox>
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);
    ~ComboBox() override;

    QStringList items() const;
    void setItems(const QStringList &items);
    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int index) { setCurrentIndex(index); }
    QString text() const { return currentText(); }
    void setText(const QString &text);
    // A drop-down list: the user picks an entry and cannot type (the default
    // is an editable drop-down).
    bool isDropDownList() const { return !isEditable(); }
    void setDropDownList(bool list);
    // Lines the open list shows before it scrolls.
    int dropDownCount() const { return maxVisibleItems(); }
    void setDropDownCount(int count) { setMaxVisibleItems(count); }

    std::function<void(QObject *Sender)> OnChange;
    std::function<void(QObject *Sender)> OnClick;

private:
    void attachEdit();
};

} // namespace platform::ui
