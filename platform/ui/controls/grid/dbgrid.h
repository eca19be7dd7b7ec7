#pragma once

#include "platform/core/export.h"

#include "platform/db/datasetlink.h"
#include "platform/ui/app/color.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/grid/dbgridcolumn.h"

#include <QList>
#include <QPointer>
#include <QTableView>

namespace platform::db {
class DataSource;
class Field;
} // namespace platform::db

namespace platform::ui {

class DBGridDelegate;
class DBGridModel;

// A grid over the rows of a data source's dataset, one row per record and
// one column per DBGridColumn (every visible field when no column is set).
//
// - The rows are read through a DataSetLink: showing and scrolling never
//   move the dataset's cursor nor fire its events; cells are read as they
//   are painted, so ten thousand rows scroll as lightly as ten.
// - The current row follows the dataset's, and choosing a row in the grid
//   moves the dataset there (with its events; when the move fails, for
//   example because the pending row cannot be posted, the grid stays on
//   the dataset's row and the error is shown).
// - Unless read-only, a cell of the current row edits its field's text:
//   typing, F2 or a click on the current cell opens the cell's editor, and
//   the first change there puts the dataset into edit state. The text goes
//   to the field when the editor closes (Enter, Tab, another cell, leaving
//   the grid) or when the dataset asks for pending text before a post; a
//   text the field refuses stays in the editor, with the message. A column
//   with a pick list offers its texts in a drop-down; a lookup field's cell
//   offers the lookup dataset's result values and writes the matching key.
//   Escape closes the editor without writing; with no editor open it
//   cancels the dataset's pending row.
// - The vertical header marks the current row (browse, edit, insert).
//
// Colours: setColor() gives the cell area its colour; a derived grid may
// colour rows and the focused cell through rowColor() and focusColor().
class VANDRA_EXPORT DBGrid : public Control<QTableView>
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    platform::db::DataSource *dataSource() const { return m_link.dataSource(); }
    void setDataSource(platform::db::DataSource *source);

    QList<DBGridColumn> columns() const;
    void setColumns(const QList<DBGridColumn> &columns);
    // The field shown in a column (nullptr while the dataset is closed).
    platform::db::Field *columnField(int column) const;
    // The row shown for the dataset's current record, -1 without rows.
    int currentRow() const { return m_link.rows().currentRow(); }

    QFont titleFont() const;
    void setTitleFont(const QFont &font);
    void setTitleColor(const Color &color);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // The row marks of the vertical header (on by default).
    bool showIndicator() const;
    void setShowIndicator(bool show);
    // The column titles (on by default).
    bool showTitles() const;
    void setShowTitles(bool show);
    // Tab moves between the cells instead of leaving the grid (off).
    bool tabs() const { return tabKeyNavigation(); }
    void setTabs(bool tabs) { setTabKeyNavigation(tabs); }

    // A cell editor is open, and which (nullptr when none).
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }
    QWidget *cellEditor() const { return m_editor; }

    DBGridModel *gridModel() const { return m_model; }

protected:
    // The background of the cells of `row`; invalid: the cell area's colour.
    virtual QColor rowColor(int row) const;
    // The background of the current cell; invalid: the palette's highlight.
    virtual QColor focusColor() const;

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DBGridDelegate;

    // From the delegate.
    void editorCreated(QWidget *editor);
    void editorEdited(QWidget *editor);
    QStringList pickList(int column) const;

    void activeChanged();
    void linkDataChanged(platform::db::Field *field);
    void applyColumns();
    // Columns without a width of their own grow to fit their titles.
    void fitTitles();
    // A click on a column title: the rows by that column, then the other way.
    void sortByColumn(int column);
    int defaultWidth(int column) const;
    void followDataSet();
    void showRow(const QModelIndex &index);
    void repaintMark(int row);
    void writeEditor(QWidget *editor);
    void refuse(QWidget *editor, const QString &message);
    void updateRowHeight();

    platform::db::DataSetLink m_link;
    DBGridModel *m_model;
    DBGridDelegate *m_delegate;
    QPointer<QWidget> m_editor;  // the open cell editor
    QPointer<QWidget> m_refused; // an editor whose text the field refused just now
    bool m_readOnly = false;
    bool m_following = false;
    QPointer<platform::db::Field> m_sortedBy; // the rows' order, after a title click
    bool m_sortedDescending = false;
};

} // namespace platform::ui
