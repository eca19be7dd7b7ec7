/*
 * Serves rows from memory and takes changes to them, so that dataset tests need no server. A fetch
 * hands out the current fields and rows; apply lets BeforeApply object, records the change, then
 * looks for the row by key and throws before the rows are touched if it refuses. Both write to the
 * trace when there is one, which places provider calls among the dataset's events.
 */
#include "memoryprovider.h"

#include "platform/core/exception.h"

using platform::core::Exception;
using platform::remote::ChangeKind;
using platform::remote::DataPacket;
using platform::remote::RowChange;

namespace {

const QString kConflict = QStringLiteral("El registro fue modificado o borrado por otro usuario; "
                                         "actualice los datos e intente de nuevo");

bool same(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Compared as text, so an int 7 and a 64-bit 7 are the same key.
    return a.toString() == b.toString();
}

} // namespace

int MemoryProvider::column(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

DataPacket MemoryProvider::fetch(const QString &command, const platform::remote::ParamList &params)
{
    lastCommand = command;
    lastParams = params;
    if (trace)
        trace->append(QStringLiteral("Fetch"));
    return {fields, rows, delivered};
}

DataPacket MemoryProvider::apply(const RowChange &change)
{
    static const char *const kinds[] = {"Insert", "Update", "Delete"};
    if (trace)
        trace->append(QStringLiteral("Apply(%1)").arg(QLatin1String(kinds[int(change.kind)])));
    if (BeforeApply)
        BeforeApply(change);

    // Values by the provider's columns.
    const auto valuesOf = [this, &change](const QVariantList &values) {
        // Columns the change does not mention stay null.
        QVariantList row(fields.size());
        for (int i = 0; i < change.fields.size() && i < values.size(); ++i) {
            const int c = column(change.fields.at(i).name);
            if (c < 0)
                throw Exception(
                    QStringLiteral("Columna desconocida: %1").arg(change.fields.at(i).name));
            row[c] = values.at(i);
        }
        return row;
    };
    const auto keyMatches = [this](const QVariantList &a, const QVariantList &b) {
        // Each key must name one of the fields, because the result of column is used as an index.
        // Without keys any two rows match.
        for (const QString &key : keys) {
            if (!same(a.at(column(key)), b.at(column(key))))
                return false;
        }
        return true;
    };

    // Recorded before the key and conflict checks, so a change refused by those is listed too,
    // while one refused by BeforeApply is not.
    applied.append(change);
    if (change.kind == ChangeKind::Insert) {
        QVariantList row = valuesOf(change.current);
        for (const QVariantList &stored : rows) {
            if (keyMatches(stored, row))
                throw Exception(QStringLiteral("Ya existe un registro con esa clave"));
        }
        if (Stamp)
            Stamp(row);
        rows.append(row);
        return {fields, {row}};
    }
    const QVariantList original = valuesOf(change.original);
    for (int r = 0; r < rows.size(); ++r) {
        if (!keyMatches(rows.at(r), original))
            continue;
        // The changed columns must still hold what the client fetched.
        if (change.kind == ChangeKind::Update) {
            const QVariantList current = valuesOf(change.current);
            for (int c = 0; c < fields.size(); ++c) {
                // If the client turned Ana into Zoe but the stored name is now Otra, both
                // comparisons fail and the update is refused.
                if (!same(original.at(c), current.at(c)) && !same(rows.at(r).at(c), original.at(c)))
                    throw Exception(kConflict);
            }
            QVariantList row = current;
            if (Stamp)
                Stamp(row);
            rows[r] = row;
            return {fields, {row}};
        }
        rows.removeAt(r);
        return {};
    }
    // Reached when no stored row has the original key.
    throw Exception(kConflict);
}
