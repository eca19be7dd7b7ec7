/*
 * Keeps a control bound to one named field and passes on the dataset notifications that matter to
 * it. Two flags carry state between calls: whether the control holds text not yet written, and the
 * edit state last seen.
 */
#include "platform/db/fielddatalink.h"

#include "platform/db/field.h"

namespace platform::db {

void FieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    activeChanged();
}

bool FieldDataLink::canModify() const
{
    return m_field && m_field->canModify();
}

void FieldDataLink::reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange(nullptr);
}

void FieldDataLink::bind()
{
    DataSet *set = dataSet();
    m_field = active() && set && !m_fieldName.isEmpty() ? set->findField(m_fieldName) : nullptr;
}

void FieldDataLink::activeChanged()
{
    bind();
    m_modified = false;
    // Recorded without calling OnEditingChange; stateChanged later reports differences from this
    // value.
    m_editing = editing();
    if (OnActiveChange)
        OnActiveChange();
    if (OnDataChange)
        OnDataChange(nullptr);
}

void FieldDataLink::stateChanged()
{
    const bool now = active() && editing();
    if (now == m_editing)
        return;
    m_editing = now;
    if (OnEditingChange)
        OnEditingChange();
}

void FieldDataLink::dataChanged(Field *field)
{
    const bool computed = m_field && m_field->fieldKind() != FieldKind::Data;
    // A change to another field is ignored, unless the bound field is calculated or lookup, since
    // its value may depend on that other field.
    if (field && field != m_field && !computed)
        return;
    m_modified = false;
    if (OnDataChange)
        OnDataChange(field);
}

void FieldDataLink::updateData()
{
    if (!m_modified || !m_field)
        return;
    if (OnUpdateData)
        OnUpdateData(); // a refused text raises here and stays pending
    m_modified = false;
}

} // namespace platform::db
