#include "platform/db/dataset.h"

#include "platform/core/exception.h"
#include "platform/db/dataset_p.h"

#include <algorithm>

// Search: locate moves to the first stored row matching the search values,
// lookup reads a value from it without moving.

namespace platform::db {

namespace {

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
    if (isTextType(field->dataType())) {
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

} // namespace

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
    const bool computed = std::any_of(fields.cbegin(), fields.cend(), [](const Field *field) {
        return field->m_kind != FieldKind::Data;
    });
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (computed)
            ensureCalculated(int(row));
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
    if (row < 0)
        return {};
    if (result->m_kind != FieldKind::Data)
        ensureCalculated(row);
    return m_rows.at(row).at(result->m_slot);
}
} // namespace platform::db
