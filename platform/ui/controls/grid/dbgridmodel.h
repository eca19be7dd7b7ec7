#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/grid/dbgridcolumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <exception>

namespace platform::db {
class DataSetLink;
class Field;
class RowCursor;
} // namespace platform::db

namespace platform::ui {

// The table a DBGrid shows: the rows of the dataset behind a DataSetLink,
// read through its RowCursor (so the dataset's current row and events stay
// as they are), in the grid's columns. Cells are read only when the view paints
// them, so a dataset of any length costs the same to show.
//
// Display text for every cell, the editing text for the current row, the
// column titles, and in the vertical header a mark on the current row
// (browsing, editing or inserting).
class VANDRA_EXPORT DBGridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    DBGridModel(const platform::db::DataSetLink *link, QObject *parent = nullptr);
    ~DBGridModel() override;

    // The columns; with none set, one column per visible field of the dataset.
    QList<DBGridColumn> columns() const { return m_columns; }
    void setColumns(const QList<DBGridColumn> &columns);
    // The columns as the grid shows them now (the fields' columns when none
    // were set and the dataset is open).
    const QList<DBGridColumn> &shownColumns() const { return m_shown; }
    platform::db::Field *field(int column) const;
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The link's dataset opened, closed or changed: fields and rows anew.
    void rebind();
    // Rows may have been added, removed or changed.
    void rowsChanged();
    // Values of one row changed.
    void rowChanged(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void resolve();
    bool canEdit(const platform::db::Field *field) const;
    // The cell's text; empty when computing its row fails (reported later).
    QString cellText(const platform::db::RowCursor &shown, int row,
                     const platform::db::Field *column) const;
    void reportLater(std::exception_ptr error) const;

    const platform::db::DataSetLink *m_link;
    QList<DBGridColumn> m_columns;
    QList<DBGridColumn> m_shown;
    QList<QPointer<platform::db::Field>> m_fields;
    int m_rows = 0;
    int m_markedRow = -1;
    bool m_readOnly = false;
    mutable bool m_errorPending = false;
};

} // namespace platform::ui
