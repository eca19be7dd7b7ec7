#pragma once

#include "platform/core/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace platform::remote {

// Rows held column by column, each column in the plain form of what it
// holds: whole numbers, floats, texts (implicitly shared, so a repeated text
// is one string), date-times as UTC milliseconds, bytes. A value becomes a
// QVariant only when it is read, and reads as the QVariant a row of values
// would hold (packet.h): a date-time as a local-time QDateTime. A column
// that is given anything else (another type, a date-time in another zone)
// holds QVariants from then on, so every value reads back exactly as it was
// given. A column that has only nulls so far holds nothing but their count.
class VANDRA_EXPORT ColumnRows final
{
public:
    ColumnRows() = default;
    // `columns` empty columns, filled a row at a time by the append calls
    // (each column once) and endRow(). A column takes room for
    // `expectedRows` values at once when its first value comes: a reader
    // that knows about how many rows come spares the vectors' regrowth.
    explicit ColumnRows(int columns, qsizetype expectedRows = 0);
    // The rows as they are, moved in; a row shorter than `columns` reads
    // null in the columns it lacks, a longer one loses the rest.
    static ColumnRows fromRows(int columns, QList<QVariantList> rows);
    QList<QVariantList> toRows() const;

    qsizetype rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_rowCount == 0; }

    void appendNull(int column);
    void appendInt(int column, qint32 value) { appendAs(column, Kind::Int, &Column::ints, value); }
    void appendDouble(int column, double value)
    {
        appendAs(column, Kind::Double, &Column::doubles, value);
    }
    void appendText(int column, const QString &value)
    {
        appendAs(column, Kind::Text, &Column::texts, value);
    }
    // A local time given as the instant it is: UTC milliseconds whose local
    // time is the value's (no date-time in a gap of the zone).
    void appendStamp(int column, qint64 msecsSinceEpoch);
    void appendBytes(int column, const QByteArray &value)
    {
        appendAs(column, Kind::Bytes, &Column::bytes, value);
    }
    void appendValue(int column, const QVariant &value);
    void endRow() { ++m_rowCount; }
    // Gives back room taken for far more rows than came.
    void squeeze();

    QVariant value(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    // The text of a text value, read in place; nullptr for a null value or a
    // value of a column that is not of texts.
    const QString *text(qsizetype row, int column) const;
    QVariantList row(qsizetype row) const;

    void setValue(qsizetype row, int column, const QVariant &value);
    void setRow(qsizetype row, const QVariantList &values);
    void insertRow(qsizetype row, const QVariantList &values);
    void removeRow(qsizetype row);
    // Row i becomes the row that was at order[i]; `order` is a permutation.
    void reorder(const QList<int> &order);
    void clear();

    // The columns of `from` in a new order: column i of the result is column
    // sourceOf[i] of `from` (moved), or a column of nulls for -1.
    static ColumnRows arranged(ColumnRows from, const QList<int> &sourceOf);

    // What a column holds, for readers that work on a whole column.
    enum class Kind { Null, Int, Double, Text, Stamp, Bytes, Variant };
    Kind kind(int column) const { return m_columns.at(size_t(column)).kind; }
    // The whole number of a value of an Int column that is not null.
    qint32 intAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].ints[size_t(row)];
    }
    double doubleAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].doubles[size_t(row)];
    }
    // Of a Stamp column: the instant, in UTC milliseconds.
    qint64 stampAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].stamps[size_t(row)];
    }
    const QString &textAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].texts[size_t(row)];
    }
    const QByteArray &bytesAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].bytes[size_t(row)];
    }
    // Of a column that is neither Null nor Variant: whether the value is null.
    bool typedNullAt(qsizetype row, int column) const
    {
        return m_columns[size_t(column)].nulls[size_t(row)] != 0;
    }

private:
    struct Column
    {
        Kind kind = Kind::Null;
        std::vector<quint8> nulls; // typed kinds: 1 where the value is null
        std::vector<qint32> ints;
        std::vector<double> doubles;
        std::vector<qint64> stamps;
        std::vector<QString> texts;
        std::vector<QByteArray> bytes;
        std::vector<QVariant> variants;
        qsizetype size = 0;
        qsizetype room = 0; // values to make room for once the kind is known

        QVariant at(qsizetype row) const;
        bool nullAt(qsizetype row) const;
        // Whether `value` can be kept in this column's form as it is.
        bool holds(const QVariant &value) const;
        void becomeKindOf(const QVariant &value);
        void becomeVariants();
        void push(const QVariant &value); // after holds()
        void put(qsizetype row, const QVariant &value);
        void insertAt(qsizetype row);
        void removeAt(qsizetype row);
        void reorder(const QList<int> &order);
        // `work` on each vector the column's kind uses (its nulls included).
        template <class Work> void onValues(Work &&work);
    };

    // Appends to a column of `kind` in place; to another through appendValue.
    template <class T>
    void appendAs(int column, Kind kind, std::vector<T> Column::*values, const T &value)
    {
        Column &c = m_columns[size_t(column)];
        if (c.kind == kind) {
            (c.*values).push_back(value);
            c.nulls.push_back(0);
            ++c.size;
            return;
        }
        appendValue(column, QVariant::fromValue(value));
    }

    std::vector<Column> m_columns;
    qsizetype m_rowCount = 0;
};

} // namespace platform::remote
