#pragma once

#include "platform/core/export.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace platform::ui {

// One column of a DBGrid: the field it shows, its title (the field's display
// label when empty), its width in design pixels, whether it shows, and the
// texts its cells offer in a drop-down while the grid edits (none: a plain
// edit, or the lookup dataset's values for a lookup field).
struct VANDRA_EXPORT DBGridColumn
{
    DBGridColumn(QString fieldName = {}, QString title = {}, int width = 64, bool visible = true,
                 QStringList pickList = {})
        : FieldName(std::move(fieldName)), Title(std::move(title)), Width(width), Visible(visible),
          PickList(std::move(pickList))
    {
    }

    QString FieldName;
    QString Title;
    int Width = 64;
    bool Visible = true;
    QStringList PickList;
    // Captions shown after a cell's text ("0" shows "0 - Proporcional").
    QMap<QString, QString> Captions;
};

} // namespace platform::ui
