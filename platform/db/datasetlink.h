#pragma once

#include "platform/db/datalink.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace platform::db {

class Field;

// The link of a grid or a navigator: the whole dataset, read row by row
// without moving its cursor. Rows are counted from 0 as the dataset's view
// shows them (DataSet::viewRowCount): the stored rows, with a pending new
// row at its place while inserting.
class DataSetLink final : public DataLink
{
public:
    DataSetLink() = default;

    int rowCount() const;
    int currentRow() const; // -1 when inactive or without rows
    // The value and the shown text of a field in any row; the pending
    // values for the row being edited or inserted.
    QVariant value(int row, const Field *field) const;
    QString displayText(int row, const Field *field) const;
    // Makes `row` current (a move of the dataset, with its events).
    void moveTo(int row);

    std::function<void()> OnActiveChange;
    std::function<void()> OnStateChange;
    // nullptr: rows may have been added, removed, moved or changed; a field:
    // only that field (and calculated ones) of the current row changed.
    std::function<void(Field *field)> OnDataChange;
    // The dataset is about to post: a grid's cell editor pushes its text.
    std::function<void()> OnUpdateData;

protected:
    void activeChanged() override;
    void stateChanged() override;
    void dataChanged(Field *field) override;
    void updateData() override;
};

} // namespace platform::db
