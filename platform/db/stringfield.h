#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

namespace platform::db {

// A text column of at most size() characters; longer text is cut to the
// size without error.
//
// With the fixed-char flag the column is single-byte fixed-width text:
// characters outside Latin-1 become '?', as a conversion to the single-byte
// code page makes them, and trailing blanks are dropped, so values compare
// without them whatever the database pads with. A text that is empty
// after that is null.
class VANDRA_EXPORT StringField final : public Field
{
    Q_OBJECT

public:
    explicit StringField(DataSet *dataSet);

    bool fixedChar() const { return dataType() == FieldType::FixedChar; }
    void setFixedChar(bool fixedChar);

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;
};

} // namespace platform::db
