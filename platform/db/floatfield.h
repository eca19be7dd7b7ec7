#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

namespace platform::db {

// A double-precision column. Text uses the process's decimal separator
// (platform::core::formatSettings()) and no thousands separator. With the
// currency flag the shown text is a currency amount (symbol, thousands
// separator, the currency decimals); the editing text stays plain.
class VANDRA_EXPORT FloatField final : public Field
{
    Q_OBJECT

public:
    explicit FloatField(DataSet *dataSet);

    bool currency() const { return m_currency; }
    void setCurrency(bool currency) { m_currency = currency; }

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;

private:
    bool m_currency = false;
};

} // namespace platform::db
