/*
 * Stores a fetched table as one growable vector per column and turns it to and from lists of
 * QVariant rows. A column starts as a bare count of nulls, takes a typed vector when its first
 * value comes, and falls back to QVariants when a value does not fit that type. Appending and
 * overwriting both go through the same steps: choose a form, test the value against it, widen if
 * needed, then write. Row operations run over all columns, so that each column's size agrees with
 * the shared row count once a row is complete. No index is checked here; callers pass rows and
 * columns that exist.
 */
#include "platform/remote/columnrows.h"
#include "platform/remote/packet.h"

#include <QDateTime>

#include <algorithm>
#include <type_traits>
#include <utility>

// Typed column storage for fetched rows: what an open keeps of 10,000 rows
// without a QVariant (and its conversions) per value.

namespace platform::remote {

namespace {

template <class T> void insertAt(std::vector<T> &values, qsizetype row, T value = T())
{
    // A `row` equal to the size appends; anything larger is out of range.
    values.insert(values.begin() + row, std::move(value));
}

template <class T> void removeAt(std::vector<T> &values, qsizetype row)
{
    values.erase(values.begin() + row);
}

template <class T> void reorder(std::vector<T> &values, const QList<int> &order)
{
    // Values are moved out, so `order` must name each index once: a repeated index would pick up a
    // value already moved from. With values a, b, c and order 2, 0, 1 the result is c, a, b.
    if (values.empty())
        return;
    std::vector<T> moved;
    moved.reserve(values.size());
    for (const int from : order)
        moved.push_back(std::move(values[size_t(from)]));
    values = std::move(moved);
}

QVariant localTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

// The UTC milliseconds of a local-time value that reads back as itself.
bool stampOf(const QVariant &value, qint64 &msecs)
{
    // Only a local-time value whose instant converts back to the same date and time may be kept as
    // a number. For any other value the false returned here makes holds() refuse it, and the
    // column goes over to QVariants.
    if (value.typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
    if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
        return false;
    msecs = dt.toMSecsSinceEpoch();
    const QDateTime back = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    return back.date() == dt.date() && back.time() == dt.time();
}

} // namespace

// ---- one column ------------------------------------------------------------

QVariant ColumnRows::Column::at(qsizetype row) const
{
    const auto r = size_t(row);
    if (kind == Kind::Variant)
        return variants[r];
    // The kind is tested first because a Null column has no `nulls` vector to index.
    if (kind == Kind::Null || nulls[r])
        return {};
    switch (kind) {
    case Kind::Int:
        return ints[r];
    case Kind::Double:
        return doubles[r];
    case Kind::Text:
        return texts[r];
    case Kind::Stamp:
        return localTime(stamps[r]);
    case Kind::Bytes:
        return bytes[r];
    case Kind::Null:
    case Kind::Variant:
        break;
    }
    return {};
}

bool ColumnRows::Column::nullAt(qsizetype row) const
{
    if (kind == Kind::Variant) {
        const QVariant &v = variants[size_t(row)];
        return !v.isValid() || v.isNull();
    }
    return kind == Kind::Null || nulls[size_t(row)];
}

bool ColumnRows::Column::holds(const QVariant &value) const
{
    // An invalid QVariant is the null value and fits every kind, so a null never changes a
    // column's form.
    if (!value.isValid())
        return true;
    switch (kind) {
    // A Null column refuses every real value; callers run becomeKindOf() before asking, or the
    // column would go straight to QVariants.
    case Kind::Null:
        return false;
    // Types must match exactly, with no conversion: a 64-bit integer given to an Int column turns
    // it into QVariants instead of being narrowed.
    case Kind::Int:
        return value.typeId() == QMetaType::Int;
    case Kind::Double:
        return value.typeId() == QMetaType::Double;
    case Kind::Text:
        return value.typeId() == QMetaType::QString;
    case Kind::Stamp: {
        qint64 msecs = 0;
        return stampOf(value, msecs);
    }
    case Kind::Bytes:
        return value.typeId() == QMetaType::QByteArray;
    case Kind::Variant:
        return true;
    }
    return false;
}

void ColumnRows::Column::becomeKindOf(const QVariant &value)
{
    // Only the nulls so far: the first value chooses the form. A date-time
    // given as a QDateTime stays one (turning it into an instant is the
    // zone search this storage saves the reader).
    const auto make = [this](auto &values) {
        // Fills in the nulls counted so far and leaves the new value for the caller to write. With
        // size 3 and room 100, the vector gets capacity for 100 and three default entries, and
        // `nulls` below becomes 1, 1, 1.
        values.reserve(size_t(std::max(room, size + 1)));
        values.resize(size_t(size));
    };
    switch (value.typeId()) {
    case QMetaType::Int:
        kind = Kind::Int;
        make(ints);
        break;
    case QMetaType::Double:
        kind = Kind::Double;
        make(doubles);
        break;
    case QMetaType::QString:
        kind = Kind::Text;
        make(texts);
        break;
    case QMetaType::QByteArray:
        kind = Kind::Bytes;
        make(bytes);
        break;
    default:
        kind = Kind::Variant;
        make(variants);
        // Default QVariants are invalid and so already read as null; a Variant column keeps no
        // `nulls` vector.
        return;
    }
    nulls.reserve(size_t(std::max(room, size + 1)));
    nulls.assign(size_t(size), 1);
}

void ColumnRows::Column::becomeVariants()
{
    if (kind == Kind::Variant)
        return;
    // The values are read through at() while the old kind and vectors are still in place;
    // resetting the column first would lose them.
    std::vector<QVariant> values;
    values.reserve(size_t(std::max(room, size + 1)));
    for (qsizetype row = 0; row < size; ++row)
        values.push_back(at(row));
    // The reset below also clears `room`, so it is carried over by hand.
    const qsizetype kept = room;
    *this = Column{};
    kind = Kind::Variant;
    variants = std::move(values);
    size = qsizetype(variants.size());
    room = kept;
}

void ColumnRows::Column::push(const QVariant &value)
{
    // The casts below rely on holds() having matched the type. A null still pushes a placeholder,
    // which keeps the value vector and `nulls` the same length, so one row index serves both.
    const bool null = !value.isValid();
    switch (kind) {
    case Kind::Null:
        break;
    case Kind::Int:
        ints.push_back(null ? 0 : *static_cast<const int *>(value.constData()));
        break;
    case Kind::Double:
        doubles.push_back(null ? 0 : *static_cast<const double *>(value.constData()));
        break;
    case Kind::Text:
        texts.push_back(null ? QString() : *static_cast<const QString *>(value.constData()));
        break;
    case Kind::Stamp: {
        qint64 msecs = 0;
        if (!null)
            stampOf(value, msecs);
        stamps.push_back(msecs);
        break;
    }
    case Kind::Bytes:
        bytes.push_back(null ? QByteArray() : *static_cast<const QByteArray *>(value.constData()));
        break;
    case Kind::Variant:
        variants.push_back(value);
        ++size;
        return;
    }
    // A Null column has no vectors to grow, so only its size records the new row.
    if (kind != Kind::Null)
        nulls.push_back(null ? 1 : 0);
    ++size;
}

void ColumnRows::Column::put(qsizetype row, const QVariant &value)
{
    // Writing a null over a null changes nothing, and the column stays a mere count.
    if (kind == Kind::Null && !value.isValid())
        return;
    if (kind == Kind::Null)
        becomeKindOf(value);
    // Tested after becomeKindOf(), which has just picked a form that fits if the column was Null.
    // Text written into an Int column ends here: the whole column is converted, then the value
    // goes into `variants`.
    if (!holds(value))
        becomeVariants();
    const auto r = size_t(row);
    if (kind == Kind::Variant) {
        variants[r] = value;
        return;
    }
    const bool null = !value.isValid();
    nulls[r] = null ? 1 : 0;
    switch (kind) {
    case Kind::Int:
        ints[r] = null ? 0 : *static_cast<const int *>(value.constData());
        break;
    case Kind::Double:
        doubles[r] = null ? 0 : *static_cast<const double *>(value.constData());
        break;
    case Kind::Text:
        texts[r] = null ? QString() : *static_cast<const QString *>(value.constData());
        break;
    case Kind::Stamp:
        stamps[r] = 0;
        if (!null)
            stampOf(value, stamps[r]);
        break;
    case Kind::Bytes:
        bytes[r] = null ? QByteArray() : *static_cast<const QByteArray *>(value.constData());
        break;
    case Kind::Null:
    case Kind::Variant:
        break;
    }
}

template <class Work> void ColumnRows::Column::onValues(Work &&work)
{
    // For typed kinds `work` runs twice, on the values and then on `nulls`, so both get the same
    // change. It is never called for a Null column, which is why callers that add or remove a row
    // adjust `size` themselves.
    switch (kind) {
    case Kind::Null:
        return;
    case Kind::Int:
        work(ints);
        break;
    case Kind::Double:
        work(doubles);
        break;
    case Kind::Text:
        work(texts);
        break;
    case Kind::Stamp:
        work(stamps);
        break;
    case Kind::Bytes:
        work(bytes);
        break;
    case Kind::Variant:
        work(variants);
        return;
    }
    work(nulls);
}

void ColumnRows::Column::insertAt(qsizetype row)
{
    // The element type tells the vectors apart: only `nulls` holds quint8, and it gets 1 where the
    // value vectors get a default value.
    onValues([row](auto &values) {
        using Value = typename std::decay_t<decltype(values)>::value_type;
        // A new row starts null.
        if constexpr (std::is_same_v<Value, quint8>)
            platform::remote::insertAt(values, row, Value(1));
        else
            platform::remote::insertAt(values, row);
    });
    ++size;
}

void ColumnRows::Column::removeAt(qsizetype row)
{
    onValues([row](auto &values) { platform::remote::removeAt(values, row); });
    --size;
}

void ColumnRows::Column::reorder(const QList<int> &order)
{
    onValues([&order](auto &values) { platform::remote::reorder(values, order); });
}

// ---- the rows --------------------------------------------------------------

ColumnRows::ColumnRows(int columns, qsizetype expectedRows) : m_columns(size_t(columns))
{
    // Nothing is allocated yet; the figure is used when the column learns its kind, so a column
    // that stays null costs no value storage.
    for (Column &column : m_columns)
        column.room = std::max<qsizetype>(expectedRows, 0);
}

void ColumnRows::squeeze()
{
    for (Column &column : m_columns) {
        column.room = 0;
        column.onValues([](auto &values) {
            // The margin avoids reallocating for small gains: 100 values in room for 10,000 are
            // shrunk (10,000 > 264), while 120 in room for 300 are left alone (300 < 304).
            if (values.capacity() > 2 * values.size() + 64)
                values.shrink_to_fit();
        });
    }
}

ColumnRows ColumnRows::fromRows(int columns, QList<QVariantList> rows)
{
    ColumnRows result(columns);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Read through as_const so that looking at a row does not detach the list.
        const QVariantList &values = std::as_const(rows).at(r);
        for (int c = 0; c < columns; ++c)
            result.appendValue(c, c < values.size() ? values.at(c) : QVariant());
        result.endRow();
        rows[r] = QVariantList(); // what was taken goes at once
    }
    return result;
}

QList<QVariantList> ColumnRows::toRows() const
{
    QList<QVariantList> rows;
    rows.reserve(m_rowCount);
    for (qsizetype r = 0; r < m_rowCount; ++r)
        rows.append(row(r));
    return rows;
}

void ColumnRows::appendNull(int column)
{
    m_columns[size_t(column)].push(QVariant());
}

void ColumnRows::appendStamp(int column, qint64 msecsSinceEpoch)
{
    Column &c = m_columns[size_t(column)];
    // Kind::Stamp is chosen only here, since becomeKindOf() sends a QDateTime to Variant. Rows
    // counted so far become zero stamps marked null.
    if (c.kind == Kind::Null) {
        c.kind = Kind::Stamp;
        c.stamps.reserve(size_t(std::max(c.room, c.size + 1)));
        c.stamps.resize(size_t(c.size));
        c.nulls.reserve(c.stamps.capacity());
        c.nulls.assign(size_t(c.size), 1);
    }
    if (c.kind == Kind::Stamp) {
        c.stamps.push_back(msecsSinceEpoch);
        c.nulls.push_back(0);
        ++c.size;
        return;
    }
    // The column already has another form, so the instant goes in as a QDateTime: a Variant column
    // stores it, any other typed column is converted first.
    appendValue(column, localTime(msecsSinceEpoch));
}

void ColumnRows::appendValue(int column, const QVariant &value)
{
    // The order matters: a Null column takes its form from the value first, then a misfit widens
    // the column, and only then is push() allowed.
    Column &c = m_columns[size_t(column)];
    if (c.kind == Kind::Null && value.isValid())
        c.becomeKindOf(value);
    if (!c.holds(value))
        c.becomeVariants();
    c.push(value);
}

QVariant ColumnRows::value(qsizetype row, int column) const
{
    return m_columns[size_t(column)].at(row);
}

bool ColumnRows::isNull(qsizetype row, int column) const
{
    return m_columns[size_t(column)].nullAt(row);
}

const QString *ColumnRows::text(qsizetype row, int column) const
{
    const Column &c = m_columns[size_t(column)];
    // The pointer goes into the column's own storage, so it must not be kept across a change to
    // the rows.
    if (c.kind == Kind::Text)
        return c.nulls[size_t(row)] ? nullptr : &c.texts[size_t(row)];
    if (c.kind == Kind::Variant && c.variants[size_t(row)].typeId() == QMetaType::QString)
        return static_cast<const QString *>(c.variants[size_t(row)].constData());
    return nullptr;
}

QVariantList ColumnRows::row(qsizetype row) const
{
    QVariantList values;
    values.reserve(qsizetype(m_columns.size()));
    for (const Column &column : m_columns)
        values.append(column.at(row));
    return values;
}

void ColumnRows::setValue(qsizetype row, int column, const QVariant &value)
{
    m_columns[size_t(column)].put(row, value);
}

void ColumnRows::setRow(qsizetype row, const QVariantList &values)
{
    // Every column is written: those beyond the end of `values` become null, and surplus values
    // are ignored.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].put(row, qsizetype(c) < values.size() ? values.at(qsizetype(c)) : QVariant());
}

void ColumnRows::insertRow(qsizetype row, const QVariantList &values)
{
    // Each column first opens a null slot, then setRow() fills it, so a value that does not fit
    // widens its column in the usual way. A `row` equal to the row count adds at the end.
    for (Column &column : m_columns)
        column.insertAt(row);
    ++m_rowCount;
    setRow(row, values);
}

void ColumnRows::removeRow(qsizetype row)
{
    for (Column &column : m_columns)
        column.removeAt(row);
    --m_rowCount;
}

void ColumnRows::reorder(const QList<int> &order)
{
    for (Column &column : m_columns)
        column.reorder(order);
}

void ColumnRows::clear()
{
    // The columns go too, so columnCount() is 0 afterwards and nothing can be appended to this
    // object as it stands.
    m_columns.clear();
    m_rowCount = 0;
}

ColumnRows ColumnRows::arranged(ColumnRows from, const QList<int> &sourceOf)
{
    // With three source columns and sourceOf 2, -1, 2, the result has the data of column 2, then
    // two columns of nulls, all with the row count of `from`. An index past the last column gives
    // nulls as well.
    ColumnRows result;
    result.m_rowCount = from.m_rowCount;
    result.m_columns.reserve(size_t(sourceOf.size()));
    for (const int source : sourceOf) {
        if (source >= 0 && source < from.columnCount()) {
            result.m_columns.push_back(std::move(from.m_columns[size_t(source)]));
            from.m_columns[size_t(source)] = Column{}; // a second use reads nulls
            from.m_columns[size_t(source)].size = from.m_rowCount;
        } else {
            Column nulls;
            nulls.size = from.m_rowCount;
            result.m_columns.push_back(std::move(nulls));
        }
    }
    return result;
}

} // namespace platform::remote

namespace platform::remote {

DataPacket withRows(DataPacket packet)
{
    // A packet without columns passes through unchanged; otherwise the rows built from the columns
    // replace whatever `rows` held, and the columns are dropped so the data is not held twice.
    if (packet.columns) {
        packet.rows = packet.columns->toRows();
        packet.columns.reset();
    }
    return packet;
}

} // namespace platform::remote
