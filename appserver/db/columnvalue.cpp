/*
 * Turns incoming values into the form a column holds, and compares or prints values in that form.
 * toColumnValue picks the conversion by column type and either returns a converted value or
 * throws, so a caller gets no half-converted result. sameColumnValue and keyText do no conversion
 * of their own and expect values that have been through it. Nothing here keeps state between
 * calls.
 */
#include "appserver/db/columnvalue.h"

#include "platform/core/nullvalue.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

[[noreturn]] void invalid(const ColumnDef &column, const QString &expected)
{
    throw RemoteError(ErrorCode::Invalid,
                      QStringLiteral("El valor de «%1» no es válido: se esperaba %2.")
                          .arg(column.name, expected));
}

// Converts through qint64 whatever the target width, so the range check sees the full number
// before it is narrowed: 40000 for a SmallInt arrives intact and is refused against 32767 instead
// of wrapping.
QVariant integral(const ColumnDef &column, const QVariant &value, qint64 min, qint64 max,
                  const QString &expected)
{
    bool ok = false;
    qint64 n = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Only whole doubles pass: 3.0 becomes 3, while 3.5, NaN and the infinities are refused.
        // The 9.0e18 limit lies below 2^63 (about 9.22e18), where the cast to qint64 would be
        // undefined.
        if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 9.0e18)
            invalid(column, expected);
        n = qint64(d);
        ok = true;
        break;
    }
    // Text is refused even when it spells a number, which toLongLong would accept. invalid() does
    // not return, so control cannot fall into the default case.
    case QMetaType::QString:
        invalid(column, expected);
    default:
        n = value.toLongLong(&ok);
    }
    if (!ok)
        invalid(column, expected);
    if (n < min || n > max) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El valor %1 de «%2» está fuera del rango de %3.")
                              .arg(n)
                              .arg(column.name, expected));
    }
    // The cast to int loses nothing, since the bounds passed for SmallInt and Integer fit in 32
    // bits.
    return column.type == ColumnType::BigInt ? QVariant(qlonglong(n)) : QVariant(int(n));
}

} // namespace

QString rightTrimmed(const QString &text)
{
    // Only the space character counts as a blank; a tab at the end stays. Text made of spaces
    // alone ends up empty.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return end == text.size() ? text : text.left(end);
}

QVariant toColumnValue(const ColumnDef &column, const QVariant &value)
{
    // Tested before the type, so a null passes for every column type. column.notNull is not
    // consulted here.
    if (platform::core::isNullValue(value))
        return QVariant();
    switch (column.type) {
    case ColumnType::SmallInt:
        return integral(column, value, std::numeric_limits<qint16>::min(),
                        std::numeric_limits<qint16>::max(), QStringLiteral("un entero de 16 bits"));
    case ColumnType::Integer:
        return integral(column, value, std::numeric_limits<qint32>::min(),
                        std::numeric_limits<qint32>::max(), QStringLiteral("un entero de 32 bits"));
    case ColumnType::BigInt:
        return integral(column, value, std::numeric_limits<qint64>::min(),
                        std::numeric_limits<qint64>::max(), QStringLiteral("un entero"));
    case ColumnType::Float: {
        if (value.typeId() == QMetaType::QString)
            invalid(column, QStringLiteral("un número"));
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            invalid(column, QStringLiteral("un número"));
        return d;
    }
    case ColumnType::Char:
    case ColumnType::VarChar: {
        if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QChar)
            invalid(column, QStringLiteral("un texto"));
        QString text = value.toString();
        // Trimming comes before the length check: with size 4, "AB" followed by three spaces fits
        // a Char as "AB", but is refused for a VarChar as 5 characters.
        if (column.type == ColumnType::Char)
            text = rightTrimmed(text);
        // A size of 0 means no limit. The length is counted in UTF-16 units, so a character
        // outside the basic plane takes two.
        if (column.size > 0 && text.size() > column.size) {
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("El valor de «%1» tiene %2 caracteres; el campo admite "
                               "como máximo %3.")
                    .arg(column.name)
                    .arg(text.size())
                    .arg(column.size));
        }
        return text;
    }
    case ColumnType::Timestamp: {
        // Stays invalid when the value is neither a date nor text, so the one check below refuses
        // wrong types and unreadable dates alike.
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QString)
            dt = platform::remote::wire::dateTimeFromText(value.toString());
        if (!dt.isValid())
            invalid(column, QStringLiteral("una fecha y hora"));
        return dt.toLocalTime();
    }
    case ColumnType::Blob:
        if (value.typeId() != QMetaType::QByteArray)
            invalid(column, QStringLiteral("datos binarios"));
        return value.toByteArray();
    }
    return value;
}

bool sameColumnValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are the same, and a null differs from any value, 0 and empty text included.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return a == b;
}

QString keyText(const QStringList &columns, const QVariantList &values)
{
    QStringList parts;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A key with fewer values than columns shows the rest as empty: columns A and B with the
        // single value 1 give "A = 1, B = vacío".
        const QVariant v = i < values.size() ? values[i] : QVariant();
        QString text;
        if (v.isNull())
            text = QStringLiteral("vacío");
        else if (v.typeId() == QMetaType::QString)
            text = QStringLiteral("'%1'").arg(v.toString());
        else if (v.typeId() == QMetaType::QDateTime)
            text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            text = v.toString();
        parts.append(columns[i] + QStringLiteral(" = ") + text);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace appserver
