#pragma once

#include "platform/core/export.h"

#include "platform/remote/columnrows.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// The neutral data types that travel between a client dataset and an
// application-server provider. platform/db builds its datasets from them,
// platform/remote encodes them on the wire, the app server produces them.
//
// Values are QVariant: null (QVariant()) is an empty value; otherwise
//   SmallInt, Integer -> int; Float -> double; String, FixedChar -> QString;
//   DateTime -> QDateTime (local time); Blob -> QByteArray.
namespace platform::remote {

enum class FieldType {
    Unknown, // only for parameters declared without a type
    SmallInt,
    Integer,
    Float,
    String,    // variable-width text of at most `size` characters
    FixedChar, // single-byte fixed-width text of `size` characters, compared without trailing
               // blanks
    DateTime,
    Blob,
};

// The types whose values are texts (QString).
constexpr bool isTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::FixedChar;
}

struct VANDRA_EXPORT FieldDef
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // characters for text fields, 0 otherwise
    bool required = false;
};

struct VANDRA_EXPORT DataPacket
{
    QList<FieldDef> fields;
    QList<QVariantList> rows; // each row holds one value per field, in field order
    // Set only where every value is known to be in its field type's delivered
    // form (wire::inDeliveredForm), so the rows need not be walked again to
    // find out. Whoever changes a value of such a packet clears it.
    bool delivered = false;
    // Instead of `rows`, only where the reader was asked for this form
    // (RowForm::Columns): the rows column by column, in delivered form.
    std::shared_ptr<ColumnRows> columns = {};

    qsizetype rowCount() const { return columns ? columns->rowCount() : rows.size(); }
};

// How a reader inside the process hands over the rows it read: as rows of
// values (DataPacket::rows, what every reader of a packet understands), or,
// for a caller that keeps them in typed storage (a dataset), column by
// column without a QVariant per value.
enum class RowForm { Rows, Columns };

// The packet with its rows as rows of values, whichever form it came in.
VANDRA_EXPORT DataPacket withRows(DataPacket packet);

enum class ParamDirection { Input, Output, InputOutput, Unknown };

struct VANDRA_EXPORT Param
{
    QString name;
    FieldType type = FieldType::Unknown;
    ParamDirection direction = ParamDirection::Input;
    QVariant value;
};
using ParamList = QList<Param>;

enum class ChangeKind { Insert, Update, Delete };

// One posted or deleted row. `original` is empty for an insert; `current` is
// empty for a delete. Calculated and lookup fields never appear here.
struct VANDRA_EXPORT RowChange
{
    ChangeKind kind = ChangeKind::Update;
    QList<FieldDef> fields;
    QVariantList original;
    QVariantList current;
};

} // namespace platform::remote
