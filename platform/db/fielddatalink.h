#pragma once

#include "platform/core/export.h"

#include "platform/db/datalink.h"

#include <QString>

#include <functional>

namespace platform::db {

class Field;

// The link of a control that shows and edits one field (an edit, a combo
// box, a radio group). The field is looked up by name whenever the link
// becomes active, so the name can be set before the dataset has opened.
//
// Typical use: OnDataChange reloads the control from field()->text() or
// displayText(); when the user types, the control calls edit() and
// setModified(); OnUpdateData writes the control's text into the field
// (field()->setText) when modified(). The dataset asks for that before it
// posts or settles a row, so typed text reaches the field first; a text
// the field refuses raises there, the post does not happen and the control
// keeps the text.
class VANDRA_EXPORT FieldDataLink final : public DataLink
{
public:
    FieldDataLink() = default;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The bound field while active, else nullptr.
    Field *field() const { return m_field; }
    // The field can take the user's text now (ignoring the edit state).
    bool canModify() const;

    // The control holds text the field has not received yet.
    bool modified() const { return m_modified; }
    void setModified() { m_modified = true; }
    // Reloads the control (OnDataChange with nullptr) and clears modified.
    void reset();

    // The field was (re)bound or lost: active state, dataset or name changed.
    // OnDataChange(nullptr) follows, so a control that only reloads there
    // also empties itself when the link goes inactive. A name the dataset
    // does not have leaves field() null.
    std::function<void()> OnActiveChange;
    // The control must reload: the whole row changed (nullptr), or the
    // field. A calculated or lookup field reloads on any change of its row.
    std::function<void(Field *field)> OnDataChange;
    // The dataset entered or left edit/insert state.
    std::function<void()> OnEditingChange;
    // Push the pending text into field(); called only when modified().
    std::function<void()> OnUpdateData;

protected:
    void activeChanged() override;
    void stateChanged() override;
    void dataChanged(Field *field) override;
    void updateData() override;

private:
    void bind();

    QString m_fieldName;
    QPointer<Field> m_field;
    bool m_modified = false;
    bool m_editing = false;
};

} // namespace platform::db
