/*
 * Gives result columns their field types in two steps. The first reads the declared SQL type and
 * leaves the field as it was created when the declaration is not recognised. The second runs once
 * the packet has its rows: it picks a type for the fields still Unknown from their values,
 * converts those values, and then measures text fields without a size. The second step must come
 * after the rows are filled in, because its choices rest on the values it finds there.
 */
#include "appserver/db/declaredtype.h"

#include <QRegularExpression>

#include <limits>

namespace appserver {

using platform::remote::DataPacket;
using platform::remote::FieldDef;
using platform::remote::FieldType;

FieldDef fieldFromDeclaredType(const QString &name, const QString &declared)
{
    FieldDef field;
    field.name = name;
    // Captures the type name and the first number in parentheses; a second number is accepted and
    // ignored. VARCHAR(30) gives VARCHAR and 30, and NUMERIC(10,2) gives NUMERIC and 10, a name
    // that no branch below takes.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([A-Za-z][A-Za-z0-9_ ]*?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*\\d+\\s*)?\\))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(declared);
    if (!match.hasMatch())
        return field;
    // simplified() joins runs of blanks, so "double  precision" still matches DOUBLE PRECISION.
    const QString base = match.captured(1).simplified().toUpper();
    // Without a length the capture is empty and this is 0, which means no declared size.
    const int size = match.captured(2).toInt();
    if (base == QLatin1String("SMALLINT") || base == QLatin1String("INT2")) {
        field.type = FieldType::SmallInt;
    } else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") ||
               base == QLatin1String("INT4")) {
        field.type = FieldType::Integer;
    } else if (base == QLatin1String("DOUBLE") || base == QLatin1String("DOUBLE PRECISION") ||
               base == QLatin1String("REAL") || base == QLatin1String("FLOAT") ||
               base == QLatin1String("FLOAT8") || base == QLatin1String("BIGINT") ||
               base == QLatin1String("INT8")) {
        // The 64-bit integers go here because Integer stands for 32 bits in this code. A double
        // holds whole numbers exactly up to 2^53.
        field.type = FieldType::Float;
    } else if (base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER") ||
               base == QLatin1String("BPCHAR")) {
        field.type = FieldType::FixedChar;
        // In SQL, CHAR without a length means CHAR(1).
        field.size = size > 0 ? size : 1;
    } else if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHARACTER VARYING")) {
        field.type = FieldType::String;
        // Stays 0 for a VARCHAR without a length; settleFieldTypes then measures the values.
        field.size = size;
    } else if (base == QLatin1String("TEXT")) {
        field.type = FieldType::String;
    } else if (base == QLatin1String("TIMESTAMP") || base == QLatin1String("DATETIME") ||
               base == QLatin1String("TIMESTAMP WITHOUT TIME ZONE")) {
        field.type = FieldType::DateTime;
    } else if (base == QLatin1String("BLOB") || base == QLatin1String("BYTEA")) {
        field.type = FieldType::Blob;
    }
    return field;
}

void settleFieldTypes(DataPacket &packet)
{
    for (qsizetype f = 0; f < packet.fields.size(); ++f) {
        FieldDef &field = packet.fields[f];
        if (field.type == FieldType::Unknown) {
            // The flags start true and a value can only clear them. `any` tells a column with
            // values from one that is empty or all null, for which the other three prove nothing.
            bool allInt = true, allNumber = true, allBytes = true, any = false;
            for (const QVariantList &row : packet.rows) {
                const QVariant &v = row[f];
                if (v.isNull())
                    continue;
                any = true;
                const int id = v.typeId();
                const bool integral = id == QMetaType::Int || id == QMetaType::LongLong;
                const bool number = integral || id == QMetaType::Double;
                // The range is tested only for integral values: 3000000000 clears allInt but not
                // allNumber, so its column becomes Float.
                if (!integral || v.toLongLong() < std::numeric_limits<qint32>::min() ||
                    v.toLongLong() > std::numeric_limits<qint32>::max())
                    allInt = false;
                if (!number)
                    allNumber = false;
                if (id != QMetaType::QByteArray)
                    allBytes = false;
            }
            // Goes from the narrowest type to the widest: 1 and 2 give Integer, 1 and 2.5 give
            // Float, 1 and "x" give String, and so does a column with nothing but nulls.
            if (any && allInt)
                field.type = FieldType::Integer;
            else if (any && allNumber)
                field.type = FieldType::Float;
            else if (any && allBytes)
                field.type = FieldType::Blob;
            else
                field.type = FieldType::String;
            // A second pass, since the type is known only after the last row. Nulls stay null;
            // with 1 and 2.5 the 1 becomes 1.0.
            for (QVariantList &row : packet.rows) {
                QVariant &v = row[f];
                if (v.isNull())
                    continue;
                if (field.type == FieldType::Integer)
                    v = int(v.toLongLong());
                else if (field.type == FieldType::Float)
                    v = v.toDouble();
                else if (field.type == FieldType::String && v.typeId() == QMetaType::QByteArray)
                    v = QString::fromUtf8(v.toByteArray());
                else if (field.type == FieldType::String)
                    v = v.toString();
            }
        }
        // Also reaches the fields that were made String just above.
        if (field.type == FieldType::String && field.size == 0) {
            // Starts at 1, so a column that is empty or all null still gets a usable size. Lengths
            // are in UTF-16 units, as QString counts them.
            qsizetype longest = 1;
            for (const QVariantList &row : packet.rows) {
                if (!row[f].isNull())
                    longest = std::max(longest, row[f].toString().size());
            }
            // Text may also be held in packet.columns, so its rows are measured too and the longer
            // result wins.
            for (qsizetype r = 0; packet.columns && r < packet.columns->rowCount(); ++r) {
                if (const QString *text = packet.columns->text(r, int(f)))
                    longest = std::max(longest, text->size());
            }
            field.size = int(longest);
        }
    }
}

} // namespace appserver
