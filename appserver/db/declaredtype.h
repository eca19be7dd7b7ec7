#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

// Field definitions of result columns from their declared SQL types:
// SMALLINT -> SmallInt; INTEGER, INT -> Integer; DOUBLE, REAL, FLOAT -> Float;
// CHAR(n) -> FixedChar n; VARCHAR(n) -> String n; TEXT -> String;
// TIMESTAMP, DATETIME -> DateTime; BLOB, BYTEA -> Blob. A column without a
// recognised declaration (an expression) is Unknown until settleFieldTypes
// gives it the type of its values.
namespace appserver {

VANDRA_EXPORT platform::remote::FieldDef fieldFromDeclaredType(const QString &name,
                                                               const QString &declared);

// For every Unknown field: Integer when all its values are whole numbers that
// fit 32 bits, Float when they are numbers, Blob when bytes, else String;
// values are converted to match. Text fields without a declared size get the
// length of their longest value (at least 1).
VANDRA_EXPORT void settleFieldTypes(platform::remote::DataPacket &packet);

} // namespace appserver
