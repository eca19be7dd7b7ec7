#pragma once

#include "platform/core/export.h"

#include "platform/db/field.h"

#include <QByteArray>

namespace platform::db {

// A binary column (an image, for instance). Text assigned to it is stored
// as UTF-8; its shown text is "(Binario)" when it holds data.
class VANDRA_EXPORT BlobField final : public Field
{
    Q_OBJECT

public:
    explicit BlobField(DataSet *dataSet);

    QByteArray asBytes() const { return value().toByteArray(); }
    void setAsBytes(const QByteArray &bytes) { setValue(bytes); }

protected:
    QVariant convertValue(const QVariant &value) const override;
    QString formatValue(const QVariant &value, bool display) const override;
};

} // namespace platform::db
