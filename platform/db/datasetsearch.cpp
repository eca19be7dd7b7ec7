#include "platform/db/dataset.h"

#include "platform/core/exception.h"
#include "platform/db/dataset_p.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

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

// A search value made ready once per search, so that the scan over the rows
// compares each stored value in place: no conversion of it and no copy.
struct SearchKey
{
    int slot = 0;
    bool null = false;
    bool text = false;
    bool partial = false;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    QString string;
    bool number = false;
    bool real = false;
    // A numeric key is kept as both double and integer; `real` selects the one to trust, as 2.5
    // has no exact integer form.
    double d = 0;
    qint64 n = 0;
    QVariant value;
};

// Expects `wanted` already converted by the field. The partial and case options take effect for
// text fields alone; other types ignore them.
SearchKey makeKey(const Field *field, int slot, const QVariant &wanted, LocateOptions options)
{
    SearchKey key;
    key.slot = slot;
    key.value = wanted;
    key.null = isNullValue(wanted);
    key.text = isTextType(field->dataType());
    if (key.text) {
        key.string = wanted.toString();
        key.partial = options.testFlag(LocateOption::PartialKey);
        key.cs = options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive
                                                                 : Qt::CaseSensitive;
    }
    key.number = isNumber(wanted);
    if (key.number) {
        key.real = wanted.typeId() == QMetaType::Double || wanted.typeId() == QMetaType::Float;
        key.d = wanted.toDouble();
        key.n = wanted.toLongLong();
    }
    return key;
}

bool matchesText(const SearchKey &key, const QString &value)
{
    // A partial key matches as a prefix: "Mar" finds "Martes" but not "Enmarcar".
    if (key.partial)
        return value.startsWith(key.string, key.cs);
    return value.compare(key.string, key.cs) == 0;
}

// A stored value against a search value already converted by the field.
bool matches(const SearchKey &key, const QVariant &stored)
{
    // The common case first: a text column holds a QString, never a null variant.
    if (key.text && stored.typeId() == QMetaType::QString)
        return !key.null && matchesText(key, *static_cast<const QString *>(stored.constData()));
    // A null key finds null values, and a null value never matches a key that holds something.
    if (key.null)
        return isNullValue(stored);
    if (isNullValue(stored))
        return false;
    if (key.text) {
        if (stored.typeId() == QMetaType::QString)
            return matchesText(key, *static_cast<const QString *>(stored.constData()));
        return matchesText(key, stored.toString());
    }
    if (key.number && isNumber(stored)) {
        switch (stored.typeId()) {
        case QMetaType::Int:
            // Integer keys are compared as integers, because doubles merge large neighbours such
            // as 9007199254740992 and 9007199254740993. Real values are compared exactly, with no
            // tolerance.
            return key.real ? *static_cast<const int *>(stored.constData()) == key.d
                            : *static_cast<const int *>(stored.constData()) == key.n;
        case QMetaType::Double:
            return *static_cast<const double *>(stored.constData()) == key.d;
        case QMetaType::Float:
            return stored.toDouble() == key.d;
        default:
            return key.real ? stored.toDouble() == key.d : stored.toLongLong() == key.n;
        }
    }
    return stored == key.value;
}

// matches() for a stored value, read in place where its column is typed.
bool matchesAt(const SearchKey &key, const platform::remote::ColumnRows &rows, qsizetype row)
{
    if (key.text) {
        if (const QString *text = rows.text(row, key.slot))
            return !key.null && matchesText(key, *text);
    } else if (key.number && !key.null &&
               rows.kind(key.slot) == platform::remote::ColumnRows::Kind::Int) {
        if (rows.isNull(row, key.slot))
            return false;
        const qint32 n = rows.intAt(row, key.slot);
        return key.real ? n == key.d : n == key.n;
    }
    return matches(key, rows.value(row, key.slot));
}

} // namespace

// A sorted index of one text column: every stored text (case-folded for a
// case-insensitive search) with its row, in text order, and over that order
// a tree holding the least row of each range. The texts that equal or start
// with a search text are one range of the order, so the first of them in
// row order is found in logarithmic time, not by a scan.
class TextIndex final
{
public:
    int slot = -1;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    quint64 version = 0;
    // False when the column holds a value that the scan would compare as
    // something else than its text (a number in a text column) or whose
    // folding changes its length: such a column is always scanned.
    bool usable = false;

    static std::shared_ptr<const TextIndex> build(const platform::remote::ColumnRows &rows,
                                                  int slot, Qt::CaseSensitivity cs, quint64 version)
    {
        auto index = std::make_shared<TextIndex>();
        index->slot = slot;
        index->cs = cs;
        index->version = version;
        std::vector<std::pair<QString, int>> entries;
        entries.reserve(size_t(rows.rowCount()));
        const bool inRows = slot < rows.columnCount();
        for (qsizetype row = 0; inRows && row < rows.rowCount(); ++row) {
            if (const QString *stored = rows.text(row, slot)) {
                const QString &text = *stored;
                QString key = cs == Qt::CaseInsensitive ? text.toCaseFolded() : text;
                if (key.size() != text.size())
                    return index;
                entries.emplace_back(std::move(key), int(row));
            } else if (!rows.isNull(row, slot)) {
                return index;
            } // a null matches no text
        }
        std::sort(entries.begin(), entries.end());
        const size_t n = entries.size();
        index->m_texts.reserve(n);
        index->m_least.assign(2 * n, INT_MAX);
        for (size_t i = 0; i < n; ++i) {
            index->m_texts.push_back(std::move(entries[i].first));
            index->m_least[n + i] = entries[i].second;
        }
        for (size_t i = n - 1; i > 0; --i)
            index->m_least[i] = std::min(index->m_least[2 * i], index->m_least[2 * i + 1]);
        index->usable = true;
        return index;
    }

    // The first row whose text equals `key` (or starts with it); -1 if none.
    // `key` is folded as the texts are.
    int first(const QString &key, bool partial) const
    {
        const auto begin = m_texts.cbegin();
        const auto lo = std::lower_bound(begin, m_texts.cend(), key);
        const auto hi =
            partial
                ? std::partition_point(lo, m_texts.cend(),
                                       [&key](const QString &text) { return text.startsWith(key); })
                : std::upper_bound(lo, m_texts.cend(), key);
        int least = INT_MAX;
        const size_t n = m_texts.size();
        for (size_t l = size_t(lo - begin) + n, r = size_t(hi - begin) + n; l < r;
             l >>= 1, r >>= 1) {
            if (l & 1)
                least = std::min(least, m_least[l++]);
            if (r & 1)
                least = std::min(least, m_least[--r]);
        }
        return least == INT_MAX ? -1 : least;
    }

private:
    std::vector<QString> m_texts; // in order
    std::vector<int> m_least;     // m_least[n + i]: the row of m_texts[i]
};

int DataSet::findIndexed(int slot, const QString &text, bool partial, Qt::CaseSensitivity cs) const
{
    const TextIndex *index = m_textIndex.get();
    if (!index || index->version != m_rowsVersion || index->slot != slot || index->cs != cs) {
        // A single search scans: the index pays from the second search of
        // the same column over the same rows on.
        const bool again = m_searchedVersion == m_rowsVersion && m_searchedSlot == slot;
        m_searchedVersion = m_rowsVersion;
        m_searchedSlot = slot;
        if (!again)
            return -2;
        m_textIndex = TextIndex::build(m_rows, slot, cs, m_rowsVersion);
        index = m_textIndex.get();
    }
    if (!index->usable)
        return -2;
    if (cs == Qt::CaseSensitive)
        return index->first(text, partial);
    const QString key = text.toCaseFolded();
    return key.size() == text.size() ? index->first(key, partial) : -2;
}

// Takes one bare value for one field, or a list with one value per field in the same order. A
// conversion failure passes to the caller.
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
    QVarLengthArray<SearchKey, 4> keys;
    for (qsizetype i = 0; i < fields.size(); ++i)
        keys.append(makeKey(fields.at(i), fields.at(i)->m_slot, values.at(i), options));
    if (!computed && keys.size() == 1 && keys.at(0).text && !keys.at(0).null &&
        !keys.at(0).string.isEmpty()) {
        const SearchKey &key = keys.at(0);
        const int row = findIndexed(key.slot, key.string, key.partial, key.cs);
        if (row != -2)
            return row;
    }
    for (qsizetype row = 0; row < m_rows.rowCount(); ++row) {
        if (computed)
            ensureCalculated(int(row));
        bool all = true;
        for (qsizetype i = 0; all && i < keys.size(); ++i)
            all = matchesAt(keys.at(i), m_rows, row);
        if (all)
            return int(row);
    }
    return -1;
}

bool DataSet::locate(const QString &fieldNames, const QVariant &values, LocateOptions options)
{
    checkOperable();
    const QList<Field *> fields = fieldList(fieldNames);
    QVariantList wanted = searchValues(fields, values);
    if (options.testFlag(LocateOption::PartialKey)) {
        // A prefix is compared as typed: the assignment's conversion would
        // drop a trailing blank of a fixed-width field's text, and "Viático
        // de " would still find "Viático del ejercicio".
        const QVariantList given =
            values.typeId() == QMetaType::QVariantList ? values.toList() : QVariantList{values};
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (const Field *field = fields.at(i); isTextType(field->dataType()) &&
                                                   given.at(i).typeId() == QMetaType::QString &&
                                                   !wanted.at(i).isNull())
                wanted[i] = field->size() > 0 ? given.at(i).toString().left(field->size())
                                              : given.at(i).toString();
    }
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
    return storedOrComputed(row, result);
}
} // namespace platform::db
