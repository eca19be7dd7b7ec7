#pragma once

#include "platform/core/export.h"

#include "appserver/db/catalog.h"

#include <QVariant>

// Values as the server's tables hold them.
namespace appserver {

// Text without its trailing blanks (fixed-width text is stored and returned so).
VANDRA_EXPORT QString rightTrimmed(const QString &text);

// The value converted to what `column` holds: int for SmallInt and Integer
// (range-checked), qlonglong, double, QString (fixed-width without trailing
// blanks; length-checked), local QDateTime, QByteArray; null stays null.
// Throws RemoteError(Invalid) with a Spanish message naming the column.
VANDRA_EXPORT QVariant toColumnValue(const ColumnDef &column, const QVariant &value);

// Whether two values already converted by toColumnValue are the same.
VANDRA_EXPORT bool sameColumnValue(const QVariant &a, const QVariant &b);

// "COD_EMPR = 1, ANO_PROC = 2026" for messages.
VANDRA_EXPORT QString keyText(const QStringList &columns, const QVariantList &values);

} // namespace appserver
