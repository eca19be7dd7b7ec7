#pragma once

#include "platform/core/export.h"

#include "platform/db/datalink.h"
#include "platform/db/rowcursor.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace platform::db {

class Field;

// The link of a grid or a navigator: the whole dataset, read row by row
// through a RowCursor without moving the dataset's current row. Rows are
// counted from 0 as the cursor counts them: the stored rows, with a
// pending new row at its place while inserting.
class VANDRA_EXPORT DataSetLink final : public DataLink
{
public:
    DataSetLink() = default;

    // The rows of the linked dataset; none while the link is inactive.
    RowCursor rows() const;
    // Makes `row` of rows() current (a move of the dataset, with its
    // events); nothing for the current row or a row outside them.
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
