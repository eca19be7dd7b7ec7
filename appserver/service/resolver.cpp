#include "appserver/service/resolver.h"

#include "appserver/db/catalog.h"
#include "appserver/db/columnvalue.h"
#include "appserver/db/history.h"
#include "appserver/db/sqlfailure.h"
#include "appserver/service/changeids.h"
#include "appserver/service/providers.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/wire.h"

#include <QDateTime>
#include <QJsonObject>

#include <tuple>

namespace appserver {

using platform::remote::ChangeKind;
using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;
using platform::remote::RowChange;

namespace {

struct Item
{
    const ColumnDef *column = nullptr;
    QVariant original;
    QVariant current;
    bool changed = false;
};

bool isAudit(const ColumnDef &column)
{
    return column.name.compare(kAuditUser, Qt::CaseInsensitive) == 0 ||
           column.name.compare(kAuditTime, Qt::CaseInsensitive) == 0 ||
           column.name.compare(kAuditState, Qt::CaseInsensitive) == 0;
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Everything one change needs while it is being stored.
class Change final
{
public:
    Change(Database &db, const Session &session, const TableDef &table, const RowChange &change,
           bool auditFields, const QString &changeId)
        : m_db(db), m_session(session), m_table(table), m_kind(change.kind),
          m_auditFields(auditFields), m_changeId(changeId)
    {
        collect(change);
        collectKeys();
        checkCompanies();
    }

    DataPacket store()
    {
        DataPacket stored;
        stored.fields = Catalog::fieldDefs(m_table);
        if (m_kind == ChangeKind::Insert) {
            stored.rows = insert();
            return stored;
        }
        m_db.requireWritable();
        if (m_kind == ChangeKind::Delete) {
            remove();
            return stored;
        }
        const Assignments sets = assignments();
        // Nothing to look up first: the UPDATE, its originals in its WHERE,
        // is atomic by itself, so it commits by itself (no BEGIN, COMMIT or,
        // on SQLite, statement journal).
        if (!sets.columns.isEmpty() && !keyChanged() && parentsToFind(true).isEmpty()) {
            stored.rows = updateAlone(sets);
            return stored;
        }
        Transaction transaction(m_db);
        try {
            stored.rows = update(sets);
            transaction.commit();
            return stored;
        } catch (const SqlFailure &failure) {
            translate(failure);
            throw;
        }
    }

    // The same inside a transaction that the caller opened and commits (the
    // change's identifier is written in it too). A refusal of the database
    // ends such a transaction on PostgreSQL: what names it is looked for by
    // explain(), once it is undone.
    DataPacket storeWithin()
    {
        DataPacket stored;
        stored.fields = Catalog::fieldDefs(m_table);
        switch (m_kind) {
        case ChangeKind::Insert: {
            const auto [sql, values] = insertStatement(true);
            const HistoryEntry entry = historyEntry();
            const History::Write history(m_db, recorded(entry));
            QSqlQuery query = m_db.exec(history.sql(sql), history.binds(values),
                                        QStringLiteral("guardar el registro"));
            stored.rows = storedRows(query, QStringLiteral("guardar el registro"));
            break;
        }
        case ChangeKind::Update:
            stored.rows = update(assignments());
            break;
        case ChangeKind::Delete: {
            const auto [where, binds] = guardedWhere(true);
            const HistoryEntry entry = historyEntry();
            const History::Write history(m_db, recorded(entry));
            QSqlQuery query =
                m_db.exec(history.sql(QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
                                          .arg(m_table.name, where, m_table.primaryKey.first())),
                          history.binds(binds), QStringLiteral("borrar el registro"));
            const bool found = query.next();
            while (query.next()) {
            }
            query.finish();
            if (!found)
                concurrentChange();
            break;
        }
        }
        return stored;
    }

    // Names what refused storeWithin(), as store() does after a refusal:
    // the key taken, the parent row missing, the child rows still there, or
    // the kind of the database's refusal (`failure`).
    void explain(const SqlFailure *failure)
    {
        if (m_kind == ChangeKind::Insert) {
            requireNewKeyFree();
            requireParents(false);
        } else if (m_kind == ChangeKind::Delete) {
            requireNoChildren();
        }
        if (failure)
            translate(*failure);
    }

    // Whether the database can take the change and the record of its
    // identifier in one statement: an insert, a delete, or an update with
    // no key to move and no parent row to find first.
    bool fitsOneStatement() const
    {
        if (!m_db.dialect().writesInWith())
            return false;
        if (m_kind != ChangeKind::Update)
            return true;
        return !assignments().columns.isEmpty() && !keyChanged() && parentsToFind(true).isEmpty();
    }

    // The change and `record` in one statement that commits by itself (a
    // WITH that writes the row, its history entry and the record). Nothing
    // written: an insert gives nothing (its identifier was recorded), an
    // update or a delete throws as a row not found would.
    std::optional<DataPacket> storeRecorded(const ChangeIds::Record &record)
    {
        DataPacket stored;
        stored.fields = Catalog::fieldDefs(m_table);
        const HistoryEntry entry = historyEntry();
        const History::Write history(m_db, recorded(entry));
        if (m_kind == ChangeKind::Delete) {
            const auto [where, binds] = guardedWhere(true);
            m_db.releaseStatements();
            const QList<QVariantList> rows = m_db.writeReturning(
                history.sql(QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
                                .arg(m_table.name, where, m_table.primaryKey.first()),
                            record.sql(QStringLiteral("CAST(? AS text)"))),
                history.binds(binds) + record.binds() +
                    QVariantList{ChangeIds::packetAnswer(stored)},
                QStringLiteral("borrar el registro"));
            if (rows.isEmpty())
                concurrentChange();
            return stored;
        }
        QString sql;
        QVariantList binds;
        if (m_kind == ChangeKind::Insert) {
            std::tie(sql, binds) = insertStatement(true);
        } else {
            const Assignments sets = assignments();
            const auto [where, whereBinds] = guardedWhere(false);
            sql = updateSql(sets, where);
            binds = sets.values + whereBinds;
        }
        const QString answer =
            record.sql(ChangeIds::rowAnswerSql(m_db.dialect().rowJsonSql(QStringLiteral("w"))));
        stored.rows = writeAlone(history.sql(sql, answer), history.binds(binds) + record.binds(),
                                 QStringLiteral("guardar el registro"));
        if (!stored.rows.isEmpty())
            return stored;
        if (m_kind == ChangeKind::Update)
            concurrentChange();
        return std::nullopt;
    }

    // The answer recorded for a stored row (Dialect::rowJsonSql's text).
    DataPacket recordedAnswer(const QString &row)
    {
        DataPacket answer;
        answer.fields = Catalog::fieldDefs(m_table);
        QSqlQuery query = m_db.exec(m_db.dialect().rowFromJsonSql(m_table), {row},
                                    QStringLiteral("leer la respuesta del cambio"));
        answer.rows = storedRows(query, QStringLiteral("leer la respuesta del cambio"));
        return answer;
    }

private:
    void collect(const RowChange &change)
    {
        for (qsizetype i = 0; i < change.fields.size(); ++i) {
            const QString &name = change.fields[i].name;
            const ColumnDef *column = m_table.column(name);
            if (!column) {
                throw RemoteError(ErrorCode::Invalid,
                                  QStringLiteral("El campo «%1» no es una columna de %2; solo se "
                                                 "guardan columnas de la tabla (los campos "
                                                 "calculados y de búsqueda no se envían).")
                                      .arg(name, m_table.name));
            }
            if (item(column->name)) {
                throw RemoteError(
                    ErrorCode::Invalid,
                    QStringLiteral("El campo «%1» aparece dos veces en el cambio.").arg(name));
            }
            Item it;
            it.column = column;
            if (m_kind != ChangeKind::Insert)
                it.original = toColumnValue(*column, change.original[i]);
            if (m_kind != ChangeKind::Delete)
                it.current = toColumnValue(*column, change.current[i]);
            it.changed = m_kind == ChangeKind::Update && !sameColumnValue(it.original, it.current);
            m_items.append(it);
        }
    }

    void collectKeys()
    {
        for (const QString &key : m_table.primaryKey) {
            const Item *it = item(key);
            if (m_kind != ChangeKind::Insert) {
                if (!it || it->original.isNull()) {
                    throw RemoteError(ErrorCode::Invalid,
                                      QStringLiteral("Falta la llave del registro (%1).")
                                          .arg(m_table.primaryKey.join(QStringLiteral(", "))));
                }
                m_originalKey.append(it->original);
            }
            if (m_kind != ChangeKind::Delete) {
                if (!it || it->current.isNull()) {
                    throw RemoteError(ErrorCode::Invalid,
                                      QStringLiteral("Falta el valor de «%1», que forma parte de "
                                                     "la llave del registro.")
                                          .arg(key));
                }
                m_currentKey.append(it->current);
            }
        }
        if (m_kind == ChangeKind::Delete)
            m_currentKey = m_originalKey;
    }

    void checkCompanies()
    {
        const ColumnDef *company = m_table.column(kCompanyColumn);
        if (!company)
            return;
        const Item *it = item(company->name);
        if (!it)
            return;
        for (const QVariant &value : {it->original, it->current}) {
            if (!value.isNull() && !m_session.mayUseCompany(value.toInt())) {
                throw RemoteError(ErrorCode::Forbidden,
                                  QStringLiteral("No tiene permiso para modificar datos de la "
                                                 "empresa %1.")
                                      .arg(value.toInt()));
            }
        }
    }

    const Item *item(const QString &column) const
    {
        for (const Item &it : m_items) {
            if (it.column->name.compare(column, Qt::CaseInsensitive) == 0)
                return &it;
        }
        return nullptr;
    }

    bool keyChanged() const
    {
        for (const QString &key : m_table.primaryKey) {
            if (const Item *it = item(key); it && it->changed)
                return true;
        }
        return false;
    }

    QVariant bound(const ColumnDef &column, const QVariant &value) const
    {
        return m_db.dialect().toDatabase(column, value);
    }

    // The server's stamps for the audit columns the table has.
    QList<std::pair<const ColumnDef *, QVariant>> stamps(const QString &state) const
    {
        QList<std::pair<const ColumnDef *, QVariant>> result;
        if (!m_auditFields)
            return result;
        if (const ColumnDef *c = m_table.column(kAuditUser))
            result.append({c, m_session.account.code.left(c->size > 0 ? c->size : 8)});
        if (const ColumnDef *c = m_table.column(kAuditTime))
            result.append({c, m_now});
        if (const ColumnDef *c = m_table.column(kAuditState))
            result.append({c, state});
        return result;
    }

    QString keyCondition(const QStringList &columns) const
    {
        QStringList parts;
        for (const QString &c : columns)
            parts.append(c + QStringLiteral(" = ?"));
        return parts.join(QStringLiteral(" AND "));
    }

    bool rowExists(const TableDef &table, const QStringList &columns, const QVariantList &values)
    {
        QVariantList binds;
        for (qsizetype i = 0; i < columns.size(); ++i)
            binds.append(bound(*table.column(columns[i]), values[i]));
        QSqlQuery query = m_db.exec(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table.name, keyCondition(columns)),
            binds, QStringLiteral("buscar el registro"));
        return query.next();
    }

    void requireNewKeyFree()
    {
        if (rowExists(m_table, m_table.primaryKey, m_currentKey)) {
            throw RemoteError(ErrorCode::Duplicate,
                              QStringLiteral("Ya existe un registro con la misma llave (%1).")
                                  .arg(keyText(m_table.primaryKey, m_currentKey)));
        }
    }

    // The parent rows the stored row names by a foreign key (of those with
    // a changed column only, when `onlyChanged`), with the values naming them.
    QList<std::pair<const ForeignKey *, QVariantList>> parentsToFind(bool onlyChanged) const
    {
        QList<std::pair<const ForeignKey *, QVariantList>> result;
        for (const ForeignKey &fk : m_table.foreignKeys) {
            QVariantList values;
            bool complete = true, touched = !onlyChanged;
            for (const QString &column : fk.columns) {
                const Item *it = item(column);
                if (!it || it->current.isNull()) {
                    complete = false;
                    break;
                }
                touched = touched || it->changed;
                values.append(it->current);
            }
            if (complete && touched)
                result.append({&fk, values});
        }
        return result;
    }

    // Every parent row a foreign key of the stored row names must exist.
    void requireParents(bool onlyChanged)
    {
        for (const auto &[fk, values] : parentsToFind(onlyChanged)) {
            const TableDef *parent = Catalog::table(fk->table);
            if (!rowExists(*parent, fk->refColumns, values)) {
                throw RemoteError(ErrorCode::Constraint,
                                  fk->missingParent.arg(keyText(fk->columns, values)));
            }
        }
    }

    // No child row may still point at the row's original key.
    void requireNoChildren()
    {
        for (const auto &[child, fk] : Catalog::referencesTo(m_table.name)) {
            QVariantList values;
            bool complete = true;
            for (const QString &column : fk->refColumns) {
                const Item *it = item(column);
                if (!it || it->original.isNull()) {
                    complete = false;
                    break;
                }
                values.append(it->original);
            }
            if (complete && rowExists(*child, fk->columns, values)) {
                throw RemoteError(ErrorCode::Constraint,
                                  fk->childrenExist.arg(keyText(fk->refColumns, values)));
            }
        }
    }

    void requireValue(const ColumnDef &column, const QVariant &value) const
    {
        if (column.notNull && value.isNull()) {
            throw RemoteError(
                ErrorCode::Invalid,
                QStringLiteral("Falta el valor de «%1», que es obligatorio.").arg(column.name));
        }
    }

    // The INSERT of the row with its stamps, every required value checked;
    // `guarded`: only while the change's identifier is not recorded.
    std::pair<QString, QVariantList> insertStatement(bool guarded) const
    {
        QStringList columns;
        QVariantList values;
        for (const Item &it : m_items) {
            if (isAudit(*it.column))
                continue;
            columns.append(it.column->name);
            values.append(bound(*it.column, it.current));
        }
        for (const auto &[column, value] : stamps(QStringLiteral("A"))) {
            columns.append(column->name);
            values.append(bound(*column, value));
        }
        for (const ColumnDef &column : m_table.columns) {
            const qsizetype at = columns.indexOf(column.name);
            requireValue(column, at < 0 ? QVariant() : values[at]);
        }
        if (guarded && !m_changeId.isEmpty()) {
            return {QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE %4%5")
                        .arg(m_table.name, columns.join(QStringLiteral(", ")),
                             placeholders(columns.size()), ChangeIds::notRecordedSql(),
                             returning()),
                    values + QVariantList{m_changeId}};
        }
        return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                    .arg(m_table.name, columns.join(QStringLiteral(", ")),
                         placeholders(columns.size()), returning()),
                values};
    }

    QList<QVariantList> insert()
    {
        const auto [sql, values] = insertStatement(false);
        // One statement that commits by itself, as a lone INSERT does: the
        // database refuses a taken key or a missing parent row, and only then
        // do the checks look for which. (Within a transaction SQLite would
        // also keep a statement journal for it.)
        m_db.requireWritable();
        try {
            const HistoryEntry entry = historyEntry();
            const History::Write history(m_db, recorded(entry));
            return writeAlone(history.sql(sql), history.binds(values),
                              QStringLiteral("guardar el registro"));
        } catch (const SqlFailure &failure) {
            // Nothing was stored. Found nothing: another writer changed
            // things meanwhile, and the refusal is named by its kind.
            requireNewKeyFree();
            requireParents(false);
            translate(failure);
            throw;
        }
    }

    // The original key, plus the original value of each column in `which`.
    std::pair<QString, QVariantList> whereClause(bool everySentColumn) const
    {
        QStringList parts;
        QVariantList binds;
        for (qsizetype i = 0; i < m_table.primaryKey.size(); ++i) {
            const ColumnDef *column = m_table.column(m_table.primaryKey[i]);
            parts.append(column->name + QStringLiteral(" = ?"));
            binds.append(bound(*column, m_originalKey[i]));
        }
        for (const Item &it : m_items) {
            if (m_table.isKey(it.column->name) || !(everySentColumn || it.changed))
                continue;
            parts.append(m_db.dialect().sameValueSql(*it.column, QStringLiteral("?")));
            binds.append(bound(*it.column, it.original));
        }
        return {parts.join(QStringLiteral(" AND ")), binds};
    }

    // The same, holding only while the change's identifier is not recorded.
    std::pair<QString, QVariantList> guardedWhere(bool everySentColumn) const
    {
        auto [where, binds] = whereClause(everySentColumn);
        if (m_changeId.isEmpty())
            return {where, binds};
        return {where + QStringLiteral(" AND ") + ChangeIds::notRecordedSql(),
                binds + QVariantList{m_changeId}};
    }

    [[noreturn]] void concurrentChange() const
    {
        throw RemoteError(ErrorCode::Conflict, Resolver::concurrentChangeMessage());
    }

    // The SET of an update: its changed columns and the server's stamps.
    struct Assignments
    {
        QStringList columns;
        QVariantList values;
    };

    Assignments assignments() const
    {
        Assignments sets;
        for (const Item &it : m_items) {
            if (!it.changed || isAudit(*it.column))
                continue;
            requireValue(*it.column, it.current);
            sets.columns.append(it.column->name + QStringLiteral(" = ?"));
            sets.values.append(bound(*it.column, it.current));
        }
        for (const auto &[column, value] : stamps(QStringLiteral("M"))) {
            sets.columns.append(column->name + QStringLiteral(" = ?"));
            sets.values.append(bound(*column, value));
        }
        return sets;
    }

    QString updateSql(const Assignments &sets, const QString &where) const
    {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3%4")
            .arg(m_table.name, sets.columns.join(QStringLiteral(", ")), where, returning());
    }

    // One write that commits by itself; the stored rows its RETURNING gives.
    QList<QVariantList> writeAlone(const QString &sql, const QVariantList &binds,
                                   const QString &what)
    {
        // A statement left open would keep the snapshot the write starts from.
        m_db.releaseStatements();
        QList<QVariantList> rows = m_db.writeReturning(sql, binds, what);
        for (QVariantList &row : rows) {
            for (qsizetype i = 0; i < m_table.columns.size(); ++i)
                row[i] = m_db.dialect().fromDatabase(m_table.columns[i], row[i]);
        }
        return rows;
    }

    // An update with no key to move and no parent row to find.
    QList<QVariantList> updateAlone(const Assignments &sets)
    {
        const auto [where, whereBinds] = whereClause(false);
        QList<QVariantList> rows;
        try {
            const HistoryEntry entry = historyEntry();
            const History::Write history(m_db, recorded(entry));
            rows = writeAlone(history.sql(updateSql(sets, where)),
                              history.binds(sets.values + whereBinds),
                              QStringLiteral("guardar el registro"));
        } catch (const SqlFailure &failure) {
            translate(failure);
            throw;
        }
        if (rows.isEmpty())
            concurrentChange();
        return rows;
    }

    QList<QVariantList> update(const Assignments &sets)
    {
        if (keyChanged()) {
            requireNewKeyFree();
            requireNoChildren();
        }
        requireParents(true);
        const auto [where, whereBinds] = guardedWhere(false);
        if (sets.columns.isEmpty()) {
            QSqlQuery query =
                m_db.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_table.name, where),
                          whereBinds, QStringLiteral("buscar el registro"));
            if (!query.next())
                concurrentChange();
            query.finish();
            return readRow(m_currentKey);
        }
        const HistoryEntry entry = historyEntry();
        const History::Write history(m_db, recorded(entry));
        QSqlQuery query =
            m_db.exec(history.sql(updateSql(sets, where)), history.binds(sets.values + whereBinds),
                      QStringLiteral("guardar el registro"));
        QList<QVariantList> rows = storedRows(query, QStringLiteral("guardar el registro"));
        if (rows.isEmpty())
            concurrentChange();
        return rows;
    }

    // The stored row comes back with the write itself (both dialects know
    // RETURNING) rather than through a second SELECT.
    QString returning() const
    {
        QStringList columns;
        for (const ColumnDef &c : m_table.columns)
            columns.append(c.name);
        return QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
    }

    QList<QVariantList> storedRows(QSqlQuery &query, const QString &what) const
    {
        QList<QVariantList> rows;
        if (query.next()) {
            QVariantList row;
            for (qsizetype i = 0; i < m_table.columns.size(); ++i)
                row.append(m_db.dialect().fromDatabase(m_table.columns[i], query.value(int(i))));
            rows.append(row);
        }
        // Run to its end: an SQLite write left unfinished would keep the
        // transaction from committing, and one that commits by itself tells
        // there whether it could.
        while (query.next()) {
        }
        if (query.lastError().isValid())
            throw SqlFailure(what, query.lastError());
        query.finish();
        return rows;
    }

    // A DELETE that commits by itself: the database's foreign keys refuse
    // it while child rows remain, and only then are they looked for, to name
    // the refusal. Found nothing to delete: children still come first, as
    // they would had they been looked for before.
    void remove()
    {
        const auto [where, binds] = whereClause(true);
        m_db.releaseStatements();
        QList<QVariantList> rows;
        try {
            const HistoryEntry entry = historyEntry();
            const History::Write history(m_db, recorded(entry));
            rows = m_db.writeReturning(
                history.sql(QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
                                .arg(m_table.name, where, m_table.primaryKey.first())),
                history.binds(binds), QStringLiteral("borrar el registro"));
        } catch (const SqlFailure &failure) {
            requireNoChildren();
            translate(failure);
            throw;
        }
        if (rows.isEmpty()) {
            requireNoChildren();
            concurrentChange();
        }
    }

    QList<QVariantList> readRow(const QVariantList &key)
    {
        QStringList columns;
        for (const ColumnDef &c : m_table.columns)
            columns.append(c.name);
        QVariantList binds;
        for (qsizetype i = 0; i < m_table.primaryKey.size(); ++i)
            binds.append(bound(*m_table.column(m_table.primaryKey[i]), key[i]));
        QSqlQuery query = m_db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                        .arg(columns.join(QStringLiteral(", ")), m_table.name,
                                             keyCondition(m_table.primaryKey)),
                                    binds, QStringLiteral("leer el registro guardado"));
        return storedRows(query, QStringLiteral("leer el registro guardado"));
    }

    // A constraint the checks above did not foresee (another writer between
    // them and the statement, on a database that allows it).
    void translate(const SqlFailure &failure) const
    {
        switch (m_db.dialect().classify(failure.error())) {
        case Dialect::Violation::UniqueKey:
            throw RemoteError(ErrorCode::Duplicate,
                              QStringLiteral("Ya existe un registro con la misma llave (%1).")
                                  .arg(keyText(m_table.primaryKey, m_currentKey)));
        case Dialect::Violation::ForeignKey:
            throw RemoteError(ErrorCode::Constraint,
                              m_kind == ChangeKind::Delete
                                  ? QStringLiteral("El registro tiene registros relacionados y no "
                                                   "se puede borrar.")
                                  : QStringLiteral("El registro nombra un registro relacionado "
                                                   "que no existe."));
        case Dialect::Violation::NotNull:
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("Falta un valor obligatorio del registro."));
        case Dialect::Violation::None:
            break;
        }
    }

    // The entry the history keeps of this change: the values it writes (of
    // an update, the columns it alters, which its WHERE found with their
    // original values), without the audit columns, whose stamps the entry
    // carries itself.
    HistoryEntry historyEntry() const
    {
        HistoryEntry entry;
        if (!History::records(m_table))
            return entry;
        entry.table = m_table.name;
        entry.kind = m_kind == ChangeKind::Insert   ? QStringLiteral("insert")
                     : m_kind == ChangeKind::Delete ? QStringLiteral("delete")
                                                    : QStringLiteral("update");
        entry.account = m_session.account.code;
        entry.stamp = m_now;
        entry.changeId = m_changeId;
        const auto valueOf = [this](const QString &column) {
            const Item *it = item(column);
            if (!it)
                return QVariant();
            return m_kind == ChangeKind::Delete ? it->original : it->current;
        };
        entry.company = valueOf(kCompanyColumn).toInt();
        entry.owner = History::ownerKey(m_table, valueOf);
        for (const QString &key : m_table.primaryKey)
            entry.key.insert(m_table.column(key)->name,
                             entryValue(*m_table.column(key), valueOf(key)));
        for (const Item &it : m_items) {
            if (isAudit(*it.column))
                continue;
            const bool written = m_kind == ChangeKind::Update   ? it.changed
                                 : m_kind == ChangeKind::Insert ? !it.current.isNull()
                                                                : !it.original.isNull();
            if (!written)
                continue;
            QJsonObject column;
            column.insert(QStringLiteral("name"), it.column->name);
            column.insert(QStringLiteral("old"), entryValue(*it.column, it.original));
            column.insert(QStringLiteral("new"), entryValue(*it.column, it.current));
            entry.columns.append(column);
        }
        return entry;
    }

    // A value as the wire writes it for the column's type.
    static QJsonValue entryValue(const ColumnDef &column, const QVariant &value)
    {
        return platform::remote::wire::encodeValue(Catalog::fieldType(column.type), value,
                                                   column.name);
    }

    static const HistoryEntry *recorded(const HistoryEntry &entry)
    {
        return entry.table.isEmpty() ? nullptr : &entry;
    }

    Database &m_db;
    const Session &m_session;
    const TableDef &m_table;
    ChangeKind m_kind;
    bool m_auditFields;
    QString m_changeId;
    // The server's stamp of the change: the row's ACT_HORA and the entry's.
    QDateTime m_now = QDateTime::currentDateTime();
    QList<Item> m_items;
    QVariantList m_originalKey;
    QVariantList m_currentKey;
};

} // namespace

Resolver::Resolver(Database &db) : m_db(db) {}

QString Resolver::concurrentChangeMessage()
{
    return QStringLiteral("El registro fue modificado o borrado por otro usuario; actualice los "
                          "datos e intente de nuevo");
}

DataPacket Resolver::apply(const Session &session,
                           const platform::remote::protocol::ApplyRequest &request,
                           const QString &changeId)
{
    const ProviderDef &provider = Providers::require(request.provider);
    if (provider.mainTable.isEmpty()) {
        throw RemoteError(ErrorCode::Refused,
                          QStringLiteral("El proveedor «%1» es de solo lectura; no admite cambios.")
                              .arg(provider.name));
    }
    if (!request.mainTable.isEmpty() &&
        request.mainTable.compare(provider.mainTable, Qt::CaseInsensitive) != 0) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El proveedor «%1» guarda sus cambios en %2, no en %3.")
                              .arg(provider.name, provider.mainTable, request.mainTable));
    }
    const TableDef *table = Catalog::table(provider.mainTable);
    // The identifier the client gave the change, or one handed down.
    const QString id = changeId.isEmpty() ? request.changeId : changeId;
    Change change(m_db, session, *table, request.change, request.auditFields, id);
    if (id.isEmpty())
        return change.store();
    m_db.requireWritable();
    ChangeIds::Work work;
    work.store = [&change] { return change.storeWithin(); };
    work.explain = [&change](const SqlFailure *failure) { change.explain(failure); };
    work.answerOfRow = [&change](const QString &row) { return change.recordedAnswer(row); };
    if (change.fitsOneStatement()) {
        work.storeRecorded = [&change](const ChangeIds::Record &record) {
            return change.storeRecorded(record);
        };
    }
    return ChangeIds(m_db).once(id, session.account.code, work);
}

DataPacket Resolver::applyWithin(const Session &session, const TableDef &table,
                                 const RowChange &rowChange)
{
    Change change(m_db, session, table, rowChange, true, QString());
    // A refusal of the database ends the whole transaction on PostgreSQL
    // unless it is undone to a savepoint; what names it is looked for then.
    m_db.exec(QStringLiteral("SAVEPOINT vandra_change"), {}, QStringLiteral("guardar el registro"));
    const auto undo = [this] {
        m_db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT vandra_change"), {},
                  QStringLiteral("deshacer el registro"));
        m_db.exec(QStringLiteral("RELEASE SAVEPOINT vandra_change"), {},
                  QStringLiteral("deshacer el registro"));
    };
    try {
        DataPacket stored = change.storeWithin();
        m_db.exec(QStringLiteral("RELEASE SAVEPOINT vandra_change"), {},
                  QStringLiteral("guardar el registro"));
        return stored;
    } catch (const SqlFailure &failure) {
        undo();
        change.explain(&failure);
        throw;
    } catch (const RemoteError &) {
        undo();
        throw;
    }
}

} // namespace appserver
