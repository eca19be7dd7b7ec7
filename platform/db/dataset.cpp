/*
 * Runs the life of a dataset over rows held in memory: m_rows keeps the stored rows, m_calculated
 * a flag for each of them, and m_pending a separate copy of the row being edited or inserted.
 * Moves, inserts and refreshes first settle a pending row through checkBrowseMode(). post() and
 * deleteRecord() hand the change to storeChange() before they touch the rows, so a refusal leaves
 * those as they were. Members are updated first, then setState() and notifyData() tell the data
 * sources, and the After event comes last. When calculated fields fail after a move, post or
 * delete, the error waits until the operation is complete.
 */
#include "platform/db/dataset.h"

#include "platform/core/exception.h"
#include "platform/db/dataset_p.h"
#include "platform/db/datasource.h"
#include "platform/remote/remoteerror.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <utility>

// The state machine of a dataset: open, close and refresh, moves, insert,
// edit, post, cancel and delete, and what the data sources hear. The order
// of events is the contract in docs/datasets.md.

namespace platform::db {

using platform::remote::ChangeKind;
using platform::remote::DataPacket;
using platform::remote::FieldDef;
using platform::remote::RowChange;

DataSet::DataSet(QObject *parent) : QObject(parent) {}

// m_destroying silences the notifications from here on. Both lists are copied and emptied before
// their objects are called or deleted, so a source or field that calls back finds nothing left to
// remove and cannot disturb the loop.
DataSet::~DataSet()
{
    m_destroying = true;
    m_state = DataSetState::Inactive;
    m_rows.clear();
    m_calculated.clear();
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

// ---- open, close, refresh -------------------------------------------------

void DataSet::checkNotCalculating() const
{
    // OnCalcFields handlers run in this state; a move or post from one would change the rows under
    // the computation.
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

// The state stays Inactive until the rows are loaded and the first one is computed, so a failure
// only has to drop rows and dynamic fields, and no data source has heard of the opening. An error
// in BeforeOpen comes before anything was changed.
void DataSet::open()
{
    if (isActive())
        return;
    fire(BeforeOpen, this);
    const bool creating = m_fields.isEmpty();
    try {
        openLookupDataSets();
        DataPacket packet = fetchData();
        if (creating)
            createFields(packet);
        // A field's slot is its position in m_fields, and the carried columns take the slots after
        // them: with 3 fields and 2 carried columns, slots 0 to 2 and 3 to 4.
        for (int i = 0; i < m_fields.size(); ++i)
            m_fields.at(i)->m_slot = i;
        Loaded loaded = load(std::move(packet));
        m_carried = loaded.carried;
        takeRows(std::move(loaded.rows));
        if (!m_rows.isEmpty())
            calculateStored(0); // the row that becomes current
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

// A pending row is dropped here, neither posted nor cancelled with events; a caller that wants it
// kept must settle it first.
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
    m_refreshing = true;
    const auto refreshed = qScopeGuard([this] { m_refreshing = false; });
    // Fetching and binding come before any member changes, so an error in either leaves the old
    // rows in place. The old rows are then set aside for the case that computing the current row
    // fails.
    Loaded loaded = load(fetchData());
    const QList<FieldDef> carried = std::exchange(m_carried, loaded.carried);
    platform::remote::ColumnRows rows = std::exchange(m_rows, {});
    QList<bool> calculated = std::exchange(m_calculated, {});
    const int current = m_current;
    takeRows(std::move(loaded.rows));
    // The current row is kept by position, not by key: row 7 of the old rows becomes row 4 when
    // only 5 rows come back, and a dataset that was empty starts at row 0.
    if (m_current >= m_rows.rowCount())
        m_current = int(m_rows.rowCount()) - 1;
    if (m_current < 0 && !m_rows.isEmpty())
        m_current = 0;
    try {
        ensureCalculated(m_current);
    } catch (...) {
        // A refresh that fails keeps the rows it had.
        m_carried = carried;
        m_rows = std::move(rows);
        // Counts as another change of the rows, so that a search index built meanwhile over the
        // discarded rows is not used for the restored ones.
        rowsChanged();
        m_calculated = std::move(calculated);
        m_current = current;
        throw;
    }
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
    // While inserting, numbers count the pending row too, so the target has to be translated.
    // Otherwise moveBy() limits the distance: number 10 with 5 rows and m_current 2 asks for 7,
    // moves 2 and sets eof.
    if (m_state == DataSetState::Insert) {
        moveToShownRow(number - 1);
        return;
    }
    if (number - 1 != m_current)
        moveBy(number - 1 - m_current);
}

int DataSet::recordCount() const
{
    return isActive() ? int(m_rows.rowCount()) : 0;
}

bool DataSet::isEmpty() const
{
    return m_rows.isEmpty() && m_state != DataSetState::Insert;
}

// For a position reached without first(), last() or moveBy(): neither flag is set when there are
// rows, both when there are none.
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
    // calculateCurrent() returns its error instead of throwing, so finishScroll() can complete the
    // move before raising it.
    finishScroll(calculateCurrent());
}

void DataSet::last()
{
    checkOperable();
    checkBrowseMode();
    fire(BeforeScroll, this);
    m_current = int(m_rows.rowCount()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    finishScroll(calculateCurrent());
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

// A flag is set only when the move falls short. With 5 rows and m_current 3, a distance of 4 moves
// 1 and sets eof; a distance of 1 reaches the same last row with eof still false, and the next()
// after it moves 0 and sets eof. A loop until eof() therefore visits the last row too. When
// nothing moves, BeforeScroll has fired but AfterScroll and the data notification do not follow.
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
        moved = std::min(distance, int(m_rows.rowCount()) - 1 - m_current);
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
    finishScroll(calculateCurrent());
    return moved;
}

// Neither settles a pending row nor checks the range: the caller must pass an existing stored row
// and have settled the dataset already.
void DataSet::scrollTo(int row)
{
    fire(BeforeScroll, this);
    m_current = row;
    m_bof = m_eof = false;
    finishScroll(calculateCurrent());
}

void DataSet::finishScroll(const std::exception_ptr &calcError)
{
    // A row whose calculated fields failed is still the current one: the
    // controls and the after-scroll rules follow it, then the error goes on.
    notifyData(nullptr);
    fire(AfterScroll, this);
    if (calcError)
        std::rethrow_exception(calcError);
}

void DataSet::moveToShownRow(int row)
{
    checkOperable();
    if (row == shownCurrentRow() || row < 0 || row >= shownRowCount())
        return;
    int target = row;
    if (m_state == DataSetState::Insert) {
        // Settling the row resets m_insertAt, so it is read beforehand, as is the row count that
        // tells a post from a cancel.
        const int insertAt = m_insertAt;
        const int before = int(m_rows.rowCount());
        checkBrowseMode();
        const bool posted = m_rows.rowCount() > before;
        // Rows shown below the pending row sit one place higher once it is cancelled. With
        // m_insertAt 2, shown row 4 is stored row 3 after a cancel, but stored row 4 after a post,
        // because the new row then keeps its place.
        if (!posted && row > insertAt)
            target = row - 1;
    } else {
        checkBrowseMode();
    }
    if (target != m_current)
        moveBy(target - m_current);
}

// ---- changes --------------------------------------------------------------

void DataSet::updateRecord()
{
    if (!isEditing())
        return;
    // Works on a copy, since a source may attach or detach others while it is called; the QPointer
    // turns null for one destroyed meanwhile.
    const auto sources = m_sources;
    for (const auto &source : sources) {
        if (source)
            source->updateData();
    }
}

namespace {

// The list may be empty, for example when the other user's change shows only in server stamps; the
// sentence naming the fields is then left out.
QString conflictMessage(const QList<Field *> &changed)
{
    QString text = QStringLiteral(
        "Otro usuario modificó este registro mientras usted lo editaba. Se cargaron sus valores "
        "actuales y se conservaron los cambios que usted escribió.");
    if (!changed.isEmpty()) {
        QStringList names;
        for (const Field *field : changed)
            names.append(QStringLiteral("«%1»").arg(field->displayLabel()));
        text +=
            QStringLiteral(" El otro usuario cambió: %1.").arg(names.join(QStringLiteral(", ")));
    }
    return text + QStringLiteral(" Revise el registro y guárdelo de nuevo.");
}

} // namespace

// Merges three versions of the row by slot: `stored`, as the edit found it; `base`, as the server
// has it now; and m_pending, as the user left it. The server's version then replaces the stored
// row, so the next post() sends it as the original values.
QList<Field *> DataSet::refreshEditedRow()
{
    checkOperable();
    if (m_state != DataSetState::Edit)
        throw core::Exception(
            message(QStringLiteral("El conjunto de datos '%1' no está modificando un registro")));
    QList<Field *> keys;
    for (Field *field : m_fields)
        if (field->m_kind == FieldKind::Data && field->m_inKey)
            keys.append(field);
    if (keys.isEmpty())
        throw core::Exception(
            message(QStringLiteral("El conjunto de datos '%1' no tiene campos de llave")));
    // Text still waiting in the controls must reach m_pending before the comparison, or it would
    // not count as the user's change.
    updateRecord();
    const QVariantList stored = m_rows.row(m_current);
    Loaded loaded = load(fetchData());
    // Slots are compared by position, so both sets of rows need the same number of carried
    // columns.
    if (loaded.carried.size() != m_carried.size())
        throw core::Exception(
            message(QStringLiteral("Las columnas de '%1' cambiaron; actualice los datos")));
    qsizetype fresh = -1;
    for (qsizetype row = 0; fresh < 0 && row < loaded.rows.rowCount(); ++row) {
        // Compares with the key as it was stored, not as pending, so the row is found even when
        // the user has edited a key field.
        if (std::all_of(keys.begin(), keys.end(), [&](const Field *key) {
                return loaded.rows.value(row, key->m_slot) == stored.at(key->m_slot);
            }))
            fresh = row;
    }
    if (fresh < 0)
        throw core::Exception(QStringLiteral(
            "Otro usuario borró el registro mientras usted lo modificaba; cancele los cambios."));
    QVariantList base = loaded.rows.row(fresh);
    base.resize(stored.size());
    QVariantList pending = base;
    QList<Field *> changedByOthers;
    const qsizetype dataSlots = m_fields.size() + m_carried.size();
    // With 10 stored and 12 on the server, a user who left 10 gets 12, while one who typed 15
    // keeps 15.
    for (qsizetype slot = 0; slot < dataSlots; ++slot) {
        if (m_pending.at(slot) != stored.at(slot))
            pending[slot] = m_pending.at(slot); // the user's change stays on top
    }
    // Compares the server's row with the stored one only, so a field both users changed is
    // reported too, although the user's value wins.
    for (Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && !stampedByServer(field->fieldName()) &&
            base.at(field->m_slot) != stored.at(field->m_slot))
            changedByOthers.append(field);
    }
    // Runs on the local copy before any member is assigned, so an error here leaves the rows and
    // the pending row alone.
    calculate(pending);
    m_rows.setRow(m_current, base);
    m_calculated[m_current] = false;
    m_pending = std::move(pending);
    m_modified = true;
    notifyData(nullptr);
    return changedByOthers;
}

// m_modified is read only after updateRecord(), because text pushed from a control may be the
// first change. An error from post() goes on to the caller and so stops the move or insert that
// asked for settling.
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
    // insert() places the new row before the current one, append() and an empty dataset at the
    // end: with 5 rows and m_current 2, at 2 or at 5.
    m_insertAt = appending || m_current < 0 ? int(m_rows.rowCount()) : m_current;
    m_pending = QVariantList(m_fields.size() + m_carried.size());
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Insert);
    // The state is already Insert, so the handler can fill in default values. If it throws, the
    // insert is undone without cancel events.
    try {
        fire(OnNewRecord, this);
    } catch (...) {
        leaveInsert();
        setState(DataSetState::Browse);
        notifyData(nullptr);
        throw;
    }
    // Defaults written by OnNewRecord do not count as changes, so a new row the user never touches
    // is cancelled, not posted, when it is left.
    m_modified = false;
    notifyData(nullptr);
    fire(AfterInsert, this);
    fire(AfterScroll, this);
}

// Returns to the row that was current before the insert. The caller still has to set the state and
// notify.
void DataSet::leaveInsert()
{
    m_pending.clear();
    m_modified = false;
    m_current = m_beforeInsert < m_rows.rowCount() ? m_beforeInsert : int(m_rows.rowCount()) - 1;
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
    QVariantList row = m_rows.row(m_current);
    // Works on a copy while still browsing: an error here means that the edit never began, and the
    // stored row stays untouched until the post.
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
    // Fires before the check for required fields, so a handler may still fill them in. An error
    // from either leaves the row pending.
    fire(BeforePost, this);
    for (const Field *field : m_fields) {
        if (field->m_kind == FieldKind::Data && field->m_required &&
            isNullValue(m_pending.at(field->m_slot)))
            throw core::Exception(
                QStringLiteral("El campo '%1' debe tener un valor").arg(field->displayLabel()));
    }
    const bool inserting = m_state == DataSetState::Insert;
    if (!inserting && !pendingChangesData()) {
        // Nothing the server keeps changed: nothing travels, and the row
        // stays as stored, stamp included.
        m_pending.clear();
        m_modified = false;
        setState(DataSetState::Browse);
        notifyData(nullptr);
        fire(AfterPost, this);
        return;
    }
    const QVariantList before = inserting ? QVariantList() : m_rows.row(m_current);
    const RowChange change = inserting ? makeChange(ChangeKind::Insert, nullptr, &m_pending)
                                       : makeChange(ChangeKind::Update, &before, &m_pending);
    DataPacket stored;
    try {
        stored = storeChange(change);
    } catch (const remote::RemoteError &refusal) {
        // Only an update refused for a conflict can be merged; an insert has no stored row to
        // compare with, and other refusals go on unchanged.
        if (inserting || refusal.code() != remote::ErrorCode::Conflict)
            throw;
        // Another user changed the row: the user gets it as it is now with
        // the typed values on top, and one more post stores them.
        const std::exception_ptr original = std::current_exception();
        QList<Field *> changed;
        // If the merge fails as well, the caller gets the server's refusal, not the secondary
        // error.
        try {
            changed = refreshEditedRow();
        } catch (...) {
            std::rethrow_exception(original);
        }
        // The post still ends in an error after a successful merge: the dataset stays in edit
        // state so that the user can look at the merged row first.
        throw core::Exception(conflictMessage(changed));
    }
    // From here on the change is stored: the dataset follows it whatever a
    // handler does.
    QVariantList row = m_pending;
    takeStored(row, stored);
    std::exception_ptr calcError;
    // Without a returned row the posted values stand, and so do the computed values already in the
    // pending row.
    if (!stored.rows.isEmpty()) {
        try {
            calculate(row);
        } catch (...) {
            calcError = std::current_exception();
        }
    }
    if (inserting) {
        m_rows.insertRow(m_insertAt, row);
        rowsChanged();
        // Kept in step with m_rows, one flag for each row. It is set even when the computation
        // failed; that error is raised below, once the state is Browse and the data sources know
        // the row, and AfterPost is then skipped.
        m_calculated.insert(m_insertAt, true);
        m_current = m_insertAt;
        m_insertAt = -1;
    } else {
        m_rows.setRow(m_current, row);
        rowsChanged();
        m_calculated[m_current] = true;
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

// Nothing goes to the provider. An edit worked on a copy, so dropping m_pending brings back the
// stored row, which after refreshEditedRow() is the server's newer one.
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
    // A pending new row was never stored, so deleting it is a cancel, with the cancel events in
    // place of the delete events.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw core::Exception(message(QStringLiteral("El conjunto de datos '%1' está vacío")));
    fire(BeforeDelete, this);
    fire(BeforeScroll, this);
    const QVariantList original = m_rows.row(m_current);
    storeChange(makeChange(ChangeKind::Delete, &original, nullptr));
    m_rows.removeRow(m_current);
    rowsChanged();
    m_calculated.removeAt(m_current);
    // The following row moves up into the same position. After the last of 5 rows is deleted,
    // m_current 4 becomes 3; after the only row, -1.
    if (m_current >= m_rows.rowCount())
        m_current = int(m_rows.rowCount()) - 1;
    setBoundaries();
    // An edit is given up only now that the delete is stored; a refused delete leaves it pending.
    if (m_state == DataSetState::Edit) {
        m_pending.clear();
        m_modified = false;
        setState(DataSetState::Browse);
    }
    const std::exception_ptr calcError = calculateCurrent();
    notifyData(nullptr);
    fire(AfterDelete, this);
    fire(AfterScroll, this);
    if (calcError)
        std::rethrow_exception(calcError);
}

// ---- notifications --------------------------------------------------------

void DataSet::disableControls()
{
    // Only the outermost call clears the flag, so a nested one does not lose a change already
    // missed.
    if (m_disableCount++ == 0)
        m_missedData = false;
}

void DataSet::enableControls()
{
    // A call without a matching disableControls() is ignored, which keeps the count from going
    // below zero. After two disables, the first call only lowers the count to 1.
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
    // Assigned before the sources are told, because they may read the state back.
    m_state = state;
    notifyState();
}

void DataSet::notifyState()
{
    // Needs no missed flag as the data does: enableControls() calls this again in any case.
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
    // A closed dataset reports no data, so close() reaches the sources through its state change
    // alone.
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
    // A source attached twice is listed once and so hears each notification once.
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
