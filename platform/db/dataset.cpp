#include "platform/db/dataset.h"

#include "platform/db/blobfield.h"
#include "platform/db/datasource.h"
#include "platform/db/datetimefield.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"
#include "platform/core/exception.h"

#include <QScopeGuard>

#include <exception>

namespace platform::db {

using platform::remote::ChangeKind;
using platform::remote::DataPacket;
using platform::remote::FieldDef;
using platform::remote::RowChange;
using platform::core::Exception;

namespace {

void fire(const DataSet::Event &event, DataSet *dataSet)
{
    if (event)
        event(dataSet);
}

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Kinds of type a column and its declared field must share.
enum class Family { Any, Number, Text, Date, Binary };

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

bool isText(const Field *field)
{
    return field->dataType() == FieldType::String || field->dataType() == FieldType::FixedChar;
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A stored value against a search value already converted by the field.
bool matches(const Field *field, const QVariant &stored, const QVariant &wanted,
             LocateOptions options)
{
    if (isNullValue(wanted))
        return isNullValue(stored);
    if (isNullValue(stored))
        return false;
    if (isText(field)) {
        const Qt::CaseSensitivity cs = options.testFlag(LocateOption::CaseInsensitive)
                                           ? Qt::CaseInsensitive
                                           : Qt::CaseSensitive;
        const QString value = stored.toString();
        const QString key = wanted.toString();
        if (options.testFlag(LocateOption::PartialKey))
            return value.startsWith(key, cs);
        return value.compare(key, cs) == 0;
    }
    if (isNumber(stored) && isNumber(wanted)) {
        if (stored.typeId() == QMetaType::Double || wanted.typeId() == QMetaType::Double ||
            stored.typeId() == QMetaType::Float || wanted.typeId() == QMetaType::Float)
            return stored.toDouble() == wanted.toDouble();
        return stored.toLongLong() == wanted.toLongLong();
    }
    return stored == wanted;
}

// A value from the provider in the field's type. The provider's values are
// not the user's typing: one the field would refuse is kept as it came
// rather than failing the whole fetch (or a change already stored).
QVariant fromProvider(const Field *field, const QVariant &value)
{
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

DataSet::DataSet(QObject *parent) : QObject(parent) {}

DataSet::~DataSet()
{
    m_destroying = true;
    m_state = DataSetState::Inactive;
    m_rows.clear();
    m_pending.clear();
    const auto sources = m_sources;
    m_sources.clear();
    for (const auto &source : sources) {
        if (source)
            source->dataSetDestroyed();
    }
    const auto fields = m_fields;
    m_fields.clear();
    qDeleteAll(fields);
}

// ---- fields ---------------------------------------------------------------

void DataSet::addField(Field *field)
{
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
        discardRows();
        m_pending.clear();
        m_modified = false;
        setState(DataSetState::Inactive);
    }
    m_fields.removeOne(field);
}

Field *DataSet::findField(const QString &fieldName) const
{
    for (Field *field : m_fields) {
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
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

const QVariantList *DataSet::activeRow() const
{
    switch (m_state) {
    case DataSetState::Calc:
        return m_calcRow;
    case DataSetState::Edit:
    case DataSetState::Insert:
        return &m_pending;
    case DataSetState::Browse:
        return m_current >= 0 && m_current < m_rows.size() ? &m_rows.at(m_current) : nullptr;
    case DataSetState::Inactive:
        break;
    }
    return nullptr;
}

QVariant DataSet::readField(const Field *field) const
{
    const QVariantList *row = activeRow();
    if (!row || field->m_slot < 0 || field->m_slot >= row->size())
        return {};
    return row->at(field->m_slot);
}

void DataSet::writeField(Field *field, const QVariant &value)
{
    const QString cannot = QStringLiteral("El campo '%1' no se puede modificar");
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
        field->m_pending = &converted;
        const auto done = qScopeGuard([field] { field->m_pending = nullptr; });
        field->OnValidate(field);
    }
    m_pending[field->m_slot] = converted;
    m_modified = true;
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
        case FieldType::Unknown: {
            auto *text = new StringField(this);
            text->setFixedChar(def.type == FieldType::FixedChar);
            field = text;
            break;
        }
        }
        field->m_dynamic = true;
        field->setObjectName(objectName() + def.name);
        field->setFieldName(def.name);
        field->setSize(def.size);
        field->setRequired(def.required);
    }
}

void DataSet::destroyDynamicFields()
{
    QList<Field *> dynamic;
    for (Field *field : m_fields) {
        if (field->m_dynamic)
            dynamic.append(field);
    }
    qDeleteAll(dynamic);
}

// ---- rows -----------------------------------------------------------------

DataSet::Loaded DataSet::load(const DataPacket &packet) const
{
    Loaded loaded;
    const qsizetype fieldCount = m_fields.size();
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
            throw core::Exception(message(QStringLiteral("El campo '%1' de '%2' no es del tipo de la "
                                                   "columna que llegó con los datos")
                                        .arg(field->fieldName())));
        bound[field->m_slot] = true;
        slotOf[column] = field->m_slot;
    }
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && !bound.at(field->m_slot))
            throw core::Exception(message(
                QStringLiteral("El campo '%1' de '%2' no está entre las columnas que llegaron con "
                               "los datos")
                    .arg(field->fieldName())));
    }
    const qsizetype width = fieldCount + loaded.carried.size();
    loaded.rows.reserve(packet.rows.size());
    for (const QVariantList &values : packet.rows) {
        QVariantList row(width);
        for (qsizetype column = 0; column < values.size() && column < slotOf.size(); ++column) {
            const int slot = slotOf.at(column);
            if (slot < 0)
                continue;
            row[slot] = slot < fieldCount ? fromProvider(m_fields.at(slot), values.at(column))
                                          : values.at(column);
        }
        loaded.rows.append(std::move(row));
    }
    return loaded;
}

void DataSet::takeStored(QVariantList &row, const DataPacket &stored) const
{
    if (stored.rows.isEmpty())
        return;
    const QVariantList &values = stored.rows.constFirst();
    for (qsizetype column = 0; column < stored.fields.size() && column < values.size(); ++column) {
        const QString &name = stored.fields.at(column).name;
        if (const Field *field = findField(name)) {
            if (field->m_kind == FieldKind::Data)
                row[field->m_slot] = fromProvider(field, values.at(column));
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
    const auto restore = qScopeGuard([&] {
        m_state = savedState;
        m_calcRow = savedRow;
    });
    for (const Field *field : m_fields) {
        if (field->m_kind != FieldKind::Data)
            row[field->m_slot] = QVariant();
    }
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Lookup)
            row[field->m_slot] = resolveLookup(field, row);
    }
    fire(OnCalcFields, this);
}

void DataSet::calculateAll(QList<QVariantList> &rows)
{
    if (!hasComputedFields())
        return;
    for (QVariantList &row : rows)
        calculate(row);
}

QVariant DataSet::resolveLookup(const Field *field, const QVariantList &row) const
{
    const DataSet *source = field->lookupDataSet();
    if (!source || !source->isActive())
        return {};
    QVariantList keys;
    for (const Field *key : fieldList(field->keyFields())) {
        const QVariant value = row.at(key->m_slot);
        if (isNullValue(value))
            return {};
        keys.append(value);
    }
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
        if (source != this && !source->isActive())
            source->open();
    }
}

QVariantList DataSet::searchValues(const QList<Field *> &fields, const QVariant &values) const
{
    QVariantList list;
    if (values.typeId() == QMetaType::QVariantList)
        list = values.toList();
    else
        list.append(values);
    if (list.size() != fields.size())
        throw core::Exception(message(QStringLiteral("La búsqueda en '%3' nombra %1 campos y da %2 "
                                               "valores")
                                    .arg(fields.size())
                                    .arg(list.size())));
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = fields.at(i)->convert(list.at(i));
    return list;
}

int DataSet::findRow(const QList<Field *> &fields, const QVariantList &values,
                     LocateOptions options) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const QVariantList &stored = m_rows.at(row);
        bool all = true;
        for (qsizetype i = 0; all && i < fields.size(); ++i) {
            const Field *field = fields.at(i);
            all = matches(field, stored.at(field->m_slot), values.at(i), options);
        }
        if (all)
            return int(row);
    }
    return -1;
}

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
    m_carried.clear();
    m_current = -1;
    m_insertAt = -1;
    m_beforeInsert = -1;
    m_bof = true;
    m_eof = true;
}

// ---- open, close, refresh -------------------------------------------------

void DataSet::checkNotCalculating() const
{
    if (m_state == DataSetState::Calc)
        throw core::Exception(
            message(QStringLiteral("No se puede operar sobre '%1' mientras calcula sus campos")));
}

void DataSet::checkActive() const
{
    if (!isActive())
        throw core::Exception(message(QStringLiteral("El conjunto de datos '%1' está cerrado")));
}

void DataSet::checkOperable() const
{
    checkActive();
    checkNotCalculating();
}

void DataSet::open()
{
    if (isActive())
        return;
    fire(BeforeOpen, this);
    const bool creating = m_fields.isEmpty();
    try {
        openLookupDataSets();
        const DataPacket packet = fetchData();
        if (creating)
            createFields(packet);
        for (int i = 0; i < m_fields.size(); ++i)
            m_fields.at(i)->m_slot = i;
        Loaded loaded = load(packet);
        m_carried = loaded.carried;
        calculateAll(loaded.rows);
        m_rows = std::move(loaded.rows);
    } catch (...) {
        discardRows();
        destroyDynamicFields();
        throw;
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    m_modified = false;
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterOpen, this);
    if (!m_rows.isEmpty())
        fire(AfterScroll, this);
}

void DataSet::close()
{
    if (!isActive())
        return;
    checkNotCalculating();
    fire(BeforeClose, this);
    m_pending.clear();
    m_modified = false;
    discardRows();
    setState(DataSetState::Inactive);
    destroyDynamicFields();
    fire(AfterClose, this);
}

void DataSet::refresh()
{
    checkOperable();
    checkBrowseMode();
    const DataPacket packet = fetchData();
    Loaded loaded = load(packet);
    const QList<FieldDef> carried = m_carried;
    m_carried = loaded.carried;
    try {
        calculateAll(loaded.rows);
    } catch (...) {
        m_carried = carried;
        throw;
    }
    m_rows = std::move(loaded.rows);
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    if (m_current < 0 && !m_rows.isEmpty())
        m_current = 0;
    setBoundaries();
    notifyData(nullptr);
}

// ---- moves ----------------------------------------------------------------

int DataSet::recNo() const
{
    switch (m_state) {
    case DataSetState::Inactive:
        return 0;
    case DataSetState::Insert:
        return m_insertAt + 1;
    default:
        return m_current + 1;
    }
}

void DataSet::setRecNo(int number)
{
    checkOperable();
    if (m_state == DataSetState::Insert) {
        setViewRow(number - 1);
        return;
    }
    if (number - 1 != m_current)
        moveBy(number - 1 - m_current);
}

int DataSet::recordCount() const
{
    return isActive() ? int(m_rows.size()) : 0;
}

bool DataSet::isEmpty() const
{
    return m_rows.isEmpty() && m_state != DataSetState::Insert;
}

void DataSet::setBoundaries()
{
    m_bof = m_eof = m_rows.isEmpty();
}

void DataSet::first()
{
    checkOperable();
    checkBrowseMode();
    fire(BeforeScroll, this);
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    notifyData(nullptr);
    fire(AfterScroll, this);
}

void DataSet::last()
{
    checkOperable();
    checkBrowseMode();
    fire(BeforeScroll, this);
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    notifyData(nullptr);
    fire(AfterScroll, this);
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

int DataSet::moveBy(int distance)
{
    checkOperable();
    checkBrowseMode();
    fire(BeforeScroll, this);
    if (m_rows.isEmpty()) {
        m_bof = m_eof = true;
        return 0;
    }
    int moved = 0;
    if (distance > 0) {
        moved = std::min(distance, int(m_rows.size()) - 1 - m_current);
        m_bof = false;
        m_eof = moved < distance;
    } else if (distance < 0) {
        moved = std::max(distance, -m_current);
        m_eof = false;
        m_bof = moved > distance;
    }
    if (moved == 0)
        return 0;
    m_current += moved;
    notifyData(nullptr);
    fire(AfterScroll, this);
    return moved;
}

void DataSet::scrollTo(int row)
{
    fire(BeforeScroll, this);
    m_current = row;
    m_bof = m_eof = false;
    notifyData(nullptr);
    fire(AfterScroll, this);
}

bool DataSet::locate(const QString &fieldNames, const QVariant &values, LocateOptions options)
{
    checkOperable();
    const QList<Field *> fields = fieldList(fieldNames);
    const QVariantList wanted = searchValues(fields, values);
    int row = findRow(fields, wanted, options);
    if (row < 0)
        return false;
    if (isEditing()) {
        // Posting a new row shifts the rows after it; look again.
        checkBrowseMode();
        row = findRow(fields, wanted, options);
        if (row < 0)
            return false;
    }
    scrollTo(row);
    return true;
}

QVariant DataSet::lookup(const QString &keyFields, const QVariant &keyValues,
                         const QString &resultField) const
{
    if (!isActive())
        return {};
    const QList<Field *> fields = fieldList(keyFields);
    const Field *result = fieldByName(resultField);
    QVariantList wanted;
    try {
        wanted = searchValues(fields, keyValues);
    } catch (const platform::core::EConvertError &) {
        return {}; // a key this dataset cannot hold matches none of its rows
    }
    const int row = findRow(fields, wanted, {});
    return row < 0 ? QVariant() : m_rows.at(row).at(result->m_slot);
}

// ---- changes --------------------------------------------------------------

void DataSet::updateRecord()
{
    if (!isEditing())
        return;
    const auto sources = m_sources;
    for (const auto &source : sources) {
        if (source)
            source->updateData();
    }
}

void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::insert()
{
    beginInsert(false);
}

void DataSet::append()
{
    beginInsert(true);
}

void DataSet::beginInsert(bool appending)
{
    checkOperable();
    checkBrowseMode();
    fire(BeforeInsert, this);
    fire(BeforeScroll, this);
    m_beforeInsert = m_current;
    m_insertAt = appending || m_current < 0 ? int(m_rows.size()) : m_current;
    m_pending = QVariantList(m_fields.size() + m_carried.size());
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Insert);
    try {
        fire(OnNewRecord, this);
    } catch (...) {
        leaveInsert();
        setState(DataSetState::Browse);
        notifyData(nullptr);
        throw;
    }
    m_modified = false;
    notifyData(nullptr);
    fire(AfterInsert, this);
    fire(AfterScroll, this);
}

void DataSet::leaveInsert()
{
    m_pending.clear();
    m_modified = false;
    m_current = m_beforeInsert < m_rows.size() ? m_beforeInsert : int(m_rows.size()) - 1;
    m_insertAt = -1;
    setBoundaries();
}

void DataSet::edit()
{
    checkOperable();
    if (isEditing())
        return;
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    fire(BeforeEdit, this);
    QVariantList row = m_rows.at(m_current);
    calculate(row);
    m_pending = std::move(row);
    m_modified = false;
    setState(DataSetState::Edit);
    notifyData(nullptr);
    fire(AfterEdit, this);
}

void DataSet::post()
{
    checkOperable();
    if (!isEditing())
        throw core::Exception(
            message(QStringLiteral("El conjunto de datos '%1' no está en modo de edición o "
                                   "inserción")));
    updateRecord();
    fire(BeforePost, this);
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && field->m_required &&
            isNullValue(m_pending.at(field->m_slot)))
            throw core::Exception(
                QStringLiteral("El campo '%1' debe tener un valor").arg(field->displayLabel()));
    }
    const bool inserting = m_state == DataSetState::Insert;
    const RowChange change =
        inserting ? makeChange(ChangeKind::Insert, nullptr, &m_pending)
                  : makeChange(ChangeKind::Update, &m_rows.at(m_current), &m_pending);
    const DataPacket stored = storeChange(change);
    // From here on the change is stored: the dataset follows it whatever a
    // handler does.
    QVariantList row = m_pending;
    takeStored(row, stored);
    std::exception_ptr calcError;
    if (!stored.rows.isEmpty()) {
        try {
            calculate(row);
        } catch (...) {
            calcError = std::current_exception();
        }
    }
    if (inserting) {
        m_rows.insert(m_insertAt, std::move(row));
        m_current = m_insertAt;
        m_insertAt = -1;
    } else {
        m_rows[m_current] = std::move(row);
    }
    m_pending.clear();
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Browse);
    notifyData(nullptr);
    if (calcError)
        std::rethrow_exception(calcError);
    fire(AfterPost, this);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    fire(BeforeCancel, this);
    if (m_state == DataSetState::Insert) {
        leaveInsert();
    } else {
        m_pending.clear();
        m_modified = false;
    }
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterCancel, this);
}

void DataSet::deleteRecord()
{
    checkOperable();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw core::Exception(message(QStringLiteral("El conjunto de datos '%1' está vacío")));
    fire(BeforeDelete, this);
    fire(BeforeScroll, this);
    storeChange(makeChange(ChangeKind::Delete, &m_rows.at(m_current), nullptr));
    m_rows.removeAt(m_current);
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    setBoundaries();
    if (m_state == DataSetState::Edit) {
        m_pending.clear();
        m_modified = false;
        setState(DataSetState::Browse);
    }
    notifyData(nullptr);
    fire(AfterDelete, this);
    fire(AfterScroll, this);
}

// ---- view -----------------------------------------------------------------

int DataSet::viewRowCount() const
{
    if (!isActive())
        return 0;
    return int(m_rows.size()) + (m_state == DataSetState::Insert ? 1 : 0);
}

int DataSet::viewCurrentRow() const
{
    if (!isActive())
        return -1;
    return m_state == DataSetState::Insert ? m_insertAt : m_current;
}

QVariant DataSet::viewValue(int row, const Field *field) const
{
    if (!isActive() || !field || field->dataSet() != this || field->m_slot < 0 || row < 0)
        return {};
    const QVariantList *values = nullptr;
    if (m_state == DataSetState::Insert) {
        if (row == m_insertAt)
            values = &m_pending;
        else
            row = row < m_insertAt ? row : row - 1;
    } else if (m_state == DataSetState::Edit && row == m_current) {
        values = &m_pending;
    }
    if (!values) {
        if (row >= m_rows.size())
            return {};
        values = &m_rows.at(row);
    }
    return field->m_slot < values->size() ? values->at(field->m_slot) : QVariant();
}

void DataSet::setViewRow(int row)
{
    checkOperable();
    if (row == viewCurrentRow() || row < 0 || row >= viewRowCount())
        return;
    int target = row;
    if (m_state == DataSetState::Insert) {
        const int insertAt = m_insertAt;
        const int before = int(m_rows.size());
        checkBrowseMode();
        const bool posted = m_rows.size() > before;
        if (!posted && row > insertAt)
            target = row - 1;
    } else {
        checkBrowseMode();
    }
    if (target != m_current)
        moveBy(target - m_current);
}

// ---- notifications --------------------------------------------------------

void DataSet::disableControls()
{
    if (m_disableCount++ == 0)
        m_missedData = false;
}

void DataSet::enableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    notifyState(); // data sources report only a state that differs from theirs
    if (m_missedData) {
        m_missedData = false;
        notifyData(nullptr);
    }
}

void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void DataSet::notifyState()
{
    if (m_disableCount > 0 || m_destroying)
        return;
    const auto sources = m_sources;
    for (const auto &source : sources) {
        if (source)
            source->updateState();
    }
}

void DataSet::notifyData(Field *field)
{
    if (!isActive() || m_destroying)
        return;
    if (m_disableCount > 0) {
        m_missedData = true;
        return;
    }
    const auto sources = m_sources;
    for (const auto &source : sources) {
        if (source)
            source->dataChanged(field);
    }
}

void DataSet::attach(DataSource *source)
{
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void DataSet::detach(DataSource *source)
{
    m_sources.removeAll(source);
}

QString DataSet::message(const QString &text) const
{
    return text.arg(objectName().isEmpty() ? QStringLiteral("(sin nombre)") : objectName());
}

} // namespace platform::db
