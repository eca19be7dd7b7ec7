/*
 * Converts assigned values to bytes and bytes to text, refusing types other than QByteArray and
 * QString.
 */
#include "platform/db/blobfield.h"

namespace platform::db {

BlobField::BlobField(DataSet *dataSet) : Field(dataSet, FieldType::Blob) {}

QVariant BlobField::convertValue(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    throw invalid(value, QStringLiteral("un valor binario válido"));
}

QString BlobField::formatValue(const QVariant &value, bool display) const
{
    if (display)
        return QStringLiteral("(Binario)");
    // Bytes that are not valid UTF-8 decode to replacement characters, so this text cannot restore
    // them.
    return QString::fromUtf8(value.toByteArray());
}

} // namespace platform::db
