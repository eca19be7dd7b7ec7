/*
 * Lays out a dataset's rows as slots, one per field in field-list order and then one per carried
 * column, and moves values between those rows, the fields and the provider. load() arranges a
 * packet into that layout and takeRows() puts the result in place with its rows marked as not yet
 * computed. From then on m_state decides which row a field reads: the stored one, m_pending while
 * editing, or m_calcRow while a row is being computed. Writes go to m_pending and recompute it,
 * and makeChange() picks from such full-width rows what the provider receives. m_calculated must
 * keep one flag per stored row, in the same order, so loading, sorting and discarding handle both
 * together.
 */
#include "platform/db/dataset.h"

#include "platform/core/exception.h"
#include "platform/core/samename.h"
#include "platform/db/blobfield.h"
#include "platform/db/dataset_p.h"
#include "platform/db/datetimefield.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <numeric>

// Fields and rows: binding a fetched packet to the declared (or created)
// fields and the carried columns, reading and writing the values of the
// active row, computing calculated and lookup fields, and the row a change
// sends to the provider.

namespace platform::db {

using platform::remote::ChangeKind;
using platform::remote::ColumnRows;
using platform::remote::DataPacket;
using platform::remote::FieldDef;
using platform::remote::RowChange;

namespace {

// Kinds of type a column and its declared field must share.
enum class Family { Any, Number, Text, Date, Binary };

// The three number types share a family, so an Integer column may bind to a Float field and its
// values are then converted. Unknown gives Any, which load() accepts against every other family.
Family familyOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
        return Family::Number;
    case FieldType::String:
    case FieldType::FixedChar:
        return Family::Text;
    case FieldType::DateTime:
        return Family::Date;
    case FieldType::Blob:
        return Family::Binary;
    case FieldType::Unknown:
        break;
    }
    return Family::Any;
}

// Whether `value` is already what the field would make of it, as nearly
// every fetched value is; converting them one by one was a third of an open.
// Read in place: a fetch holds many values.
bool inFieldForm(const Field *field, const QVariant &value)
{
    // Each cast of this pointer below comes after a check of typeId() for that exact type; without
    // the check the bytes would be read as the wrong type.
    const void *data = value.constData();
    switch (field->dataType()) {
    case FieldType::SmallInt: {
        if (value.typeId() != QMetaType::Int)
            return false;
        const int n = *static_cast<const int *>(data);
        // An int outside the 16-bit range, such as 40000, is not in a SmallInt's form and is left
        // to the field's convert().
        return n >= -32768 && n <= 32767;
    }
    case FieldType::Integer:
        return value.typeId() == QMetaType::Int;
    case FieldType::Float:
        return value.typeId() == QMetaType::Double &&
               std::isfinite(*static_cast<const double *>(data));
    case FieldType::DateTime:
        return value.typeId() == QMetaType::QDateTime &&
               static_cast<const QDateTime *>(data)->isValid();
    case FieldType::String:
    case FieldType::FixedChar: {
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString &text = *static_cast<const QString *>(data);
        // Empty text is handed to convert() rather than accepted here. A size of 0 means no length
        // limit; with size 5, a text of 6 characters is not in form.
        if (text.isEmpty() || (field->size() > 0 && text.size() > field->size()))
            return false;
        if (field->dataType() == FieldType::String)
            return true;
        // Only fixed-width text gets this far. A trailing blank or a character above 0xFF sends it
        // through convert().
        if (text.back() == u' ')
            return false;
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    }
    case FieldType::Blob:
    case FieldType::Unknown:
        break;
    }
    return false;
}

// inFieldForm for a stored value, read in place where its column is typed.
bool inFieldForm(const Field *field, const ColumnRows &rows, qsizetype row, int slot)
{
    const FieldType type = field->dataType();
    // A column kind that doesn't suit the field's type leaves the switch for the variant test at
    // the end. An Int column under a Float field ends there as an int, which is not a double, so
    // the answer is false and the value gets converted.
    switch (rows.kind(slot)) {
    case ColumnRows::Kind::Int:
        if (type == FieldType::Integer)
            return true;
        if (type == FieldType::SmallInt) {
            const qint32 n = rows.intAt(row, slot);
            return n >= -32768 && n <= 32767;
        }
        break;
    case ColumnRows::Kind::Double:
        if (type == FieldType::Float)
            return std::isfinite(rows.doubleAt(row, slot));
        break;
    case ColumnRows::Kind::Stamp:
        if (type == FieldType::DateTime)
            return true; // valid local times by construction
        break;
    case ColumnRows::Kind::Text:
        if (isTextType(type)) {
            const QString &text = *rows.text(row, slot);
            if (text.isEmpty() || (field->size() > 0 && text.size() > field->size()))
                return false;
            if (type == FieldType::String)
                return true;
            if (text.back() == u' ')
                return false;
            return std::all_of(text.cbegin(), text.cend(),
                               [](QChar c) { return c.unicode() <= 0xFF; });
        }
        break;
    case ColumnRows::Kind::Null:
    case ColumnRows::Kind::Bytes:
    case ColumnRows::Kind::Variant:
        break;
    }
    return inFieldForm(field, rows.value(row, slot));
}

// A value from the provider in the field's type. The provider's values are
// not the user's typing: one the field would refuse is kept as it came
// rather than failing the whole fetch (or a change already stored).
QVariant fromProvider(const Field *field, const QVariant &value)
{
    if (inFieldForm(field, value))
        return value;
    try {
        return field->convert(value);
    } catch (const platform::core::Exception &) {
        return value;
    }
}

FieldDef defOf(const Field *field)
{
    return {field->fieldName(), field->dataType(), field->size(), field->isRequired()};
}

} // namespace

// ---- fields ---------------------------------------------------------------

void DataSet::addField(Field *field)
{
    // Carried columns sit at m_fields.size() + i, so a longer field list would shift the slot of
    // every carried column in rows already laid out.
    if (isActive())
        throw core::Exception(
            message(QStringLiteral("No se pueden agregar campos a '%1' mientras está abierto")));
    m_fields.append(field);
}

void DataSet::removeField(Field *field)
{
    // A field going away while the rows are open would leave them without
    // its column: the rows go first, without events.
    if (isActive()) {
        // discardRows() leaves the pending row, the modified flag and the state alone, so they are
        // reset here as well; otherwise the dataset would still count as open or editing without
        // rows.
        discardRows();
        m_pending.clear();
        m_modified = false;
        setState(DataSetState::Inactive);
    }
    m_fields.removeOne(field);
}

// Returns the first match in list order, or nullptr. Callers that can't go on without the field
// use fieldByName(), which throws instead.
Field *DataSet::findField(const QString &fieldName) const
{
    for (Field *field : m_fields) {
        if (core::sameName(field->fieldName(), fieldName))
            return field;
    }
    return nullptr;
}

Field *DataSet::fieldByName(const QString &fieldName) const
{
    if (Field *field = findField(fieldName))
        return field;
    throw core::Exception(QStringLiteral("Campo '%1' no encontrado").arg(fieldName));
}

// Takes names separated by semicolons: "A; B;" gives A and B, as blanks around names and empty
// parts are dropped. An unknown name throws, and so does a text that names no field, so the
// returned list is never empty.
QList<Field *> DataSet::fieldList(const QString &names) const
{
    QList<Field *> list;
    for (const QString &name : names.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            list.append(fieldByName(trimmed));
    }
    if (list.isEmpty())
        throw core::Exception(QStringLiteral("Campo '%1' no encontrado").arg(names));
    return list;
}

QVariant DataSet::storedValue(int row, const Field *field) const
{
    // Refuses computed fields instead of working them out, so this call never starts a
    // calculation. A null field, another dataset's field and a row out of range give an invalid
    // value too.
    if (!field || field->dataSet() != this || field->m_kind != FieldKind::Data ||
        field->m_slot < 0 || field->m_slot >= m_rows.columnCount() || row < 0 ||
        row >= m_rows.rowCount())
        return {};
    return m_rows.value(row, field->m_slot);
}

QVariant DataSet::readField(const Field *field) const
{
    // Only Browse computes on demand. While editing, the pending row already holds the results
    // left by calculate(), and in Calc state a handler reading another computed field must not
    // start a second calculation from inside the first.
    if (m_state == DataSetState::Browse && field->m_kind != FieldKind::Data)
        ensureCalculated(m_current);
    const QVariantList *row = nullptr;
    switch (m_state) {
    case DataSetState::Calc:
        row = m_calcRow;
        break;
    case DataSetState::Edit:
    case DataSetState::Insert:
        row = &m_pending;
        break;
    case DataSetState::Browse:
        return storedOrComputed(m_current, field);
    case DataSetState::Inactive:
        break;
    }
    // An inactive dataset has no row, so its fields read as an invalid value rather than failing.
    if (!row || field->m_slot < 0 || field->m_slot >= row->size())
        return {};
    return row->at(field->m_slot);
}

// Returns what the slot holds now. For a calculated or lookup field the caller has to run
// ensureCalculated() on the row first, as readField() and lookup() do, or it may get the empty
// value of a row not yet computed.
QVariant DataSet::storedOrComputed(int row, const Field *field) const
{
    if (field->m_slot < 0 || field->m_slot >= m_rows.columnCount() || row < 0 ||
        row >= m_rows.rowCount())
        return {};
    return m_rows.value(row, field->m_slot);
}

void DataSet::writeField(Field *field, const QVariant &value)
{
    const QString cannot = QStringLiteral("El campo '%1' no se puede modificar");
    // While a row is being computed, only calculated and lookup fields accept values. They go
    // straight into that row, without validation, change events or the modified flag.
    if (m_state == DataSetState::Calc) {
        if (field->m_kind == FieldKind::Data)
            throw core::Exception(cannot.arg(field->displayLabel()));
        (*m_calcRow)[field->m_slot] = field->convert(value);
        return;
    }
    if (!isEditing())
        throw core::Exception(
            message(QStringLiteral("El conjunto de datos '%1' no está en modo de edición o "
                                   "inserción")));
    if (field->m_kind != FieldKind::Data || field->m_readOnly)
        throw core::Exception(cannot.arg(field->displayLabel()));
    const QVariant converted = field->convert(value);
    if (field->OnValidate) {
        // Lends the converted value to the field for the length of OnValidate. The guard takes the
        // pointer back even when the handler throws, since it points to a local variable; in that
        // case m_pending has not been touched yet.
        field->m_pending = &converted;
        const auto done = qScopeGuard([field] { field->m_pending = nullptr; });
        field->OnValidate(field);
    }
    m_pending[field->m_slot] = converted;
    m_modified = true;
    // Computed fields are refreshed before OnChange and the notification, so that handlers see
    // results matching the new value. If the calculation throws, the new value is already in
    // m_pending and those two steps are skipped.
    calculate(m_pending);
    if (field->OnChange)
        field->OnChange(field);
    notifyData(field);
}

void DataSet::createFields(const DataPacket &packet)
{
    for (const FieldDef &def : packet.fields) {
        Field *field = nullptr;
        switch (def.type) {
        case FieldType::SmallInt:
            field = new SmallIntField(this);
            break;
        case FieldType::Integer:
            field = new IntegerField(this);
            break;
        case FieldType::Float:
            field = new FloatField(this);
            break;
        case FieldType::DateTime:
            field = new DateTimeField(this);
            break;
        case FieldType::Blob:
            field = new BlobField(this);
            break;
        case FieldType::String:
        case FieldType::FixedChar:
        // A column of unknown type gets a text field too, not fixed-width, rather than being left
        // without a field.
        case FieldType::Unknown: {
            auto *text = new StringField(this);
            text->setFixedChar(def.type == FieldType::FixedChar);
            field = text;
            break;
        }
        }
        // destroyDynamicFields() deletes by this mark, which keeps declared fields out of its
        // reach.
        field->m_dynamic = true;
        field->setObjectName(objectName() + def.name);
        field->setFieldName(def.name);
        field->setSize(def.size);
        field->setRequired(def.required);
    }
}

void DataSet::destroyDynamicFields()
{
    // The fields are gathered before any is deleted, because one going away may leave m_fields
    // through removeField() while the loop is still walking it.
    QList<Field *> dynamic;
    for (Field *field : m_fields) {
        if (field->m_dynamic)
            dynamic.append(field);
    }
    qDeleteAll(dynamic);
}

// ---- rows -----------------------------------------------------------------

DataSet::Loaded DataSet::load(DataPacket packet) const
{
    // Everything is built in this local result and the method is const, so a packet refused by one
    // of the checks below leaves the dataset's present rows as they were.
    Loaded loaded;
    const qsizetype fieldCount = m_fields.size();
    // Maps each packet column to its slot, with -1 for a dropped column. With fields A (slot 0)
    // and calculated B (slot 1) and a packet of columns X, A, the unmatched X is carried in slot
    // 2, which gives {2, 0}.
    QList<int> slotOf(packet.fields.size(), -1);
    QList<bool> bound(fieldCount, false);
    for (qsizetype column = 0; column < packet.fields.size(); ++column) {
        const FieldDef &def = packet.fields.at(column);
        Field *field = findField(def.name);
        if (!field) {
            loaded.carried.append(def);
            slotOf[column] = int(fieldCount + loaded.carried.size() - 1);
            continue;
        }
        // A column named like a calculated or lookup field, or a second
        // column of a bound name, is dropped.
        if (field->m_kind != FieldKind::Data || bound.at(field->m_slot))
            continue;
        const Family expected = familyOf(field->dataType());
        const Family actual = familyOf(def.type);
        if (expected != Family::Any && actual != Family::Any && expected != actual)
            throw core::Exception(
                message(QStringLiteral("El campo '%1' de '%2' no es del tipo de la "
                                       "columna que llegó con los datos")
                            .arg(field->fieldName())));
        bound[field->m_slot] = true;
        slotOf[column] = field->m_slot;
    }
    // The reverse check: each data field must have found its column, otherwise its slot would have
    // no source. Calculated and lookup fields are exempt.
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && !bound.at(field->m_slot))
            throw core::Exception(message(
                QStringLiteral("El campo '%1' de '%2' no está entre las columnas que llegaron con "
                               "los datos")
                    .arg(field->fieldName())));
    }
    const qsizetype width = fieldCount + loaded.carried.size();
    // The inverse of slotOf, from slot to packet column. {2, 0} over a width of 3 becomes {1, -1,
    // 0}: slot 0 takes column 1, computed slot 1 has no source, and slot 2 takes column 0.
    QList<int> sourceOf(width, -1);
    for (qsizetype column = 0; column < slotOf.size(); ++column) {
        if (slotOf.at(column) >= 0)
            sourceOf[slotOf.at(column)] = int(column);
    }
    // Columns move, whatever their order: typed columns as they came (taken
    // over when nobody else holds them), rows of values column by column.
    ColumnRows fetched;
    // The packet is a parameter by value, so a count of 1 means that it is the sole owner and the
    // columns can be moved out. With another holder they are copied, as moving would empty that
    // holder's rows.
    if (packet.columns && packet.columns.use_count() == 1)
        fetched = std::move(*packet.columns);
    else if (packet.columns)
        fetched = *packet.columns;
    else
        fetched = ColumnRows::fromRows(int(packet.fields.size()), std::move(packet.rows));
    loaded.rows = ColumnRows::arranged(std::move(fetched), sourceOf);
    for (qsizetype slot = 0; slot < fieldCount; ++slot) {
        const Field *field = m_fields.at(slot);
        const int column = sourceOf.at(slot);
        if (column < 0)
            continue; // a calculated or lookup field
        // Of a delivered packet, a number or date-time column bound to a
        // field of its own type holds nothing but nulls and values already
        // in the field's form.
        const FieldType type = field->dataType();
        if (packet.delivered && type == packet.fields.at(column).type &&
            (familyOf(type) == Family::Number || type == FieldType::DateTime))
            continue;
        ColumnRows &rows = loaded.rows;
        // In a column of variants nulls are not skipped: an invalid value fails inFieldForm() and
        // goes through the field's convert() like any value not in form.
        const bool variants = rows.kind(int(slot)) == ColumnRows::Kind::Variant;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            // Null stays null (a typed column's nulls are invalid values).
            if (!variants && rows.isNull(r, int(slot)))
                continue;
            if (!inFieldForm(field, rows, r, int(slot)))
                rows.setValue(r, int(slot), fromProvider(field, rows.value(r, int(slot))));
        }
    }
    return loaded;
}

// Overlays the first row of the provider's answer on a full-width row. Columns the answer doesn't
// name keep their values in `row`, and an answer without rows changes nothing.
void DataSet::takeStored(QVariantList &row, const DataPacket &stored) const
{
    if (stored.columns) {
        // Typed columns are turned into rows of values first and handled by the same code below.
        // This relies on withRows() giving a packet without columns, or the call would repeat
        // itself.
        takeStored(row, platform::remote::withRows(stored));
        return;
    }
    if (stored.rows.isEmpty())
        return;
    const QVariantList &values = stored.rows.constFirst();
    for (qsizetype column = 0; column < stored.fields.size() && column < values.size(); ++column) {
        const QString &name = stored.fields.at(column).name;
        if (const Field *field = findField(name)) {
            if (field->m_kind == FieldKind::Data)
                row[field->m_slot] = fromProvider(field, values.at(column));
            // A name belonging to a field ends here even when that field is computed, so such a
            // column is neither stored nor looked for among the carried ones.
            continue;
        }
        for (qsizetype i = 0; i < m_carried.size(); ++i) {
            if (m_carried.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
                row[m_fields.size() + i] = values.at(column);
                break;
            }
        }
    }
}

bool DataSet::hasComputedFields() const
{
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Data)
            return true;
    }
    return false;
}

void DataSet::calculate(QVariantList &row)
{
    if (!hasComputedFields())
        return;
    const DataSetState savedState = m_state;
    QVariantList *savedRow = m_calcRow;
    m_state = DataSetState::Calc;
    m_calcRow = &row;
    // State and row are restored even when a handler throws. The previous pair is saved rather
    // than assumed, as the call may come from Browse, from editing, or from within another
    // calculation.
    const auto restore = qScopeGuard([&] {
        m_state = savedState;
        m_calcRow = savedRow;
    });
    // Results of an earlier calculation are cleared first, so a field that the handler doesn't set
    // this time ends up empty instead of stale.
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Data)
            row[field->m_slot] = QVariant();
    }
    // Lookups come before OnCalcFields so that the handler can read them. They resolve in field
    // order: a lookup keyed on another lookup field finds its key only if that field stands
    // earlier in the list.
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Lookup)
            row[field->m_slot] = resolveLookup(field, row);
    }
    fire(OnCalcFields, this);
}

// ---- calculated fields on demand -------------------------------------------

// A stored row is computed the first time one of its calculated or lookup
// values is needed, and keeps the results until it changes or the rows are
// fetched again: an open costs nothing per row beyond the fetch.

void DataSet::calculateStored(int row)
{
    aboutToCalculate(row);
    // Marked first: a computation that fails is not retried for this
    // version of the row (a grid repainting would report it again).
    m_calculated[row] = true;
    if (!hasComputedFields())
        return;
    // Works on a copy, and only the computed slots are written back below, so the stored data
    // values are not altered by a calculation.
    QVariantList values = m_rows.row(row);
    try {
        calculate(values);
    } catch (...) {
        // Computed values are emptied before the exception goes on. As the row is already marked,
        // later reads get these empty values and no second exception.
        for (const Field *field : m_fields) {
            if (field->m_kind != FieldKind::Data)
                m_rows.setValue(row, field->m_slot, QVariant());
        }
        throw;
    }
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Data)
            m_rows.setValue(row, field->m_slot, values.at(field->m_slot));
    }
}

void DataSet::ensureCalculated(int row) const
{
    // A row of -1, meaning no current row, is simply ignored, so callers may pass m_current
    // unchecked.
    if (row < 0 || row >= m_calculated.size() || m_calculated.at(row) || !hasComputedFields())
        return;
    // The results belong to the row's values: computing them does not
    // change what the dataset holds, only when it is worked out.
    const_cast<DataSet *>(this)->calculateStored(row);
}

// Hands the failure back as a pointer, empty on success, so the caller can finish its own work
// before reporting it. A second call for the same unchanged row returns empty, because that row is
// already marked.
std::exception_ptr DataSet::calculateCurrent() noexcept
{
    try {
        ensureCalculated(m_current);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

void DataSet::takeRows(ColumnRows rows)
{
    m_rows = std::move(rows);
    rowsChanged();
    // The flags are sized from the new rows, so this has to follow the move. ensureCalculated()
    // treats a row beyond this list as nothing to compute.
    m_calculated = QList<bool>(m_rows.rowCount(), false);
}

QVariant DataSet::resolveLookup(const Field *field, const QVariantList &row) const
{
    const DataSet *source = field->lookupDataSet();
    if (!source || !source->isActive())
        return {};
    QVariantList keys;
    for (const Field *key : fieldList(field->keyFields())) {
        // Keys come from the row being computed, which may be a pending one, and not from the
        // dataset's current row. One null key makes the whole lookup null without searching.
        const QVariant value = row.at(key->m_slot);
        if (isNullValue(value))
            return {};
        keys.append(value);
    }
    // A single key is passed as a plain value and several as a list, the two forms that
    // searchValues() tells apart when it matches values to key fields.
    return source->lookup(field->lookupKeyFields(),
                          keys.size() == 1 ? keys.constFirst() : QVariant(keys),
                          field->lookupResultField());
}

void DataSet::openLookupDataSets()
{
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Lookup)
            continue;
        DataSet *source = field->lookupDataSet();
        if (!source || field->keyFields().isEmpty() || field->lookupKeyFields().isEmpty() ||
            field->lookupResultField().isEmpty())
            throw core::Exception(
                message(QStringLiteral("Al campo de búsqueda '%1' de '%2' le falta su conjunto de "
                                       "datos, sus campos clave o su campo resultado")
                            .arg(field->fieldName())));
        // A dataset may look up in itself, and opening it again from here would recurse. Sources
        // opened before a later field fails the check stay open.
        if (source != this && !source->isActive())
            source->open();
    }
}

void DataSet::sortRows(Field *field, bool descending)
{
    checkOperable();
    checkActive();
    // Comes before the row count is tested and the keys are read, since settling a pending edit
    // can add or change rows.
    checkBrowseMode();
    if (!field || field->m_dataSet != this || m_rows.rowCount() < 2)
        return;
    const int slot = field->m_slot;
    // Sorting needs the value of every row, so this is where a computed field is worked out for
    // the whole dataset at once.
    if (field->m_kind != FieldKind::Data) {
        for (int row = 0; row < m_rows.rowCount(); ++row)
            ensureCalculated(row);
    }
    QVariantList keys;
    keys.reserve(m_rows.rowCount());
    for (qsizetype row = 0; row < m_rows.rowCount(); ++row)
        keys.append(m_rows.value(row, slot));
    QList<int> order(m_rows.rowCount());
    std::iota(order.begin(), order.end(), 0);
    const auto less = [&](int a, int b) {
        const QVariant &x = keys.at(a);
        const QVariant &y = keys.at(b);
        // Nulls sort before all values and are equal to each other. Descending order swaps the
        // arguments, which puts them last.
        if (isNullValue(x) || isNullValue(y))
            return isNullValue(x) && !isNullValue(y);
        if (x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString)
            return x.toString().localeAwareCompare(y.toString()) < 0;
        return QVariant::compare(x, y) == QPartialOrdering::Less;
    };
    // Stable in both directions: rows with equal keys keep their present order, so sorting by one
    // field and then by another leaves the first order within equal keys of the second.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    QList<bool> calculated;
    calculated.reserve(m_rows.rowCount());
    int current = m_current;
    // order[i] is the old number of the row that moves to place i. With order {2, 0, 1} and
    // current row 0, the current row becomes 1, so the dataset stays on the same record; the
    // computed flags travel the same way.
    for (int i = 0; i < order.size(); ++i) {
        calculated.append(m_calculated.at(order.at(i)));
        if (order.at(i) == m_current)
            current = i;
    }
    m_rows.reorder(order);
    rowsChanged(); // a search index holds row numbers
    m_calculated = std::move(calculated);
    m_current = current;
    notifyData(nullptr);
}

// Compares by value, so a field set and then set back counts as unchanged even though m_modified
// is true. Computed fields and those stamped by the server are left out. m_current must be a
// stored row, as the comparison is against it.
bool DataSet::pendingChangesData() const
{
    const QVariantList stored = m_rows.row(m_current);
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && !stampedByServer(field->fieldName()) &&
            m_pending.at(field->m_slot) != stored.at(field->m_slot))
            return true;
    }
    for (qsizetype i = 0; i < m_carried.size(); ++i) {
        const qsizetype slot = m_fields.size() + i;
        if (!stampedByServer(m_carried.at(i).name) && m_pending.at(slot) != stored.at(slot))
            return true;
    }
    return false;
}

// fields, original and current run in parallel, without computed slots: with slot 1 calculated and
// one carried column in slot 3, slots 0, 2 and 3 become entries 0, 1 and 2. A null `original` or
// `current` leaves its list empty.
RowChange DataSet::makeChange(ChangeKind kind, const QVariantList *original,
                              const QVariantList *current) const
{
    RowChange change;
    change.kind = kind;
    QList<int> slotList;
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Data)
            continue;
        change.fields.append(defOf(field));
        slotList.append(field->m_slot);
    }
    for (qsizetype i = 0; i < m_carried.size(); ++i) {
        change.fields.append(m_carried.at(i));
        slotList.append(int(m_fields.size() + i));
    }
    for (const int slot : slotList) {
        if (original)
            change.original.append(original->at(slot));
        if (current)
            change.current.append(current->at(slot));
    }
    return change;
}

void DataSet::discardRows()
{
    m_rows.clear();
    rowsChanged();
    m_calculated.clear();
    m_carried.clear();
    m_current = -1;
    m_insertAt = -1;
    m_beforeInsert = -1;
    // With no rows the dataset is at its beginning and its end at once, so a loop that runs until
    // the end stops immediately.
    m_bof = true;
    m_eof = true;
}

} // namespace platform::db
