#pragma once

#include "platform/db/field.h"
#include "platform/remote/packet.h"
#include "platform/core/component.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::db {

class DataSource;

enum class DataSetState {
    Inactive,
    Browse,
    Edit,
    Insert,
    Calc, // only while the calculated fields of one row are computed
};

enum class LocateOption {
    CaseInsensitive = 0x1, // text fields only
    PartialKey = 0x2,      // text fields only: the row's value starts with the search value
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A set of rows with a current row, seen through its fields.
//
// The dataset keeps the rows it fetched in memory. A subclass says where
// rows come from (fetchData) and where a posted or deleted row goes
// (storeChange); ClientDataSet does so through an application-server
// provider.
//
// Contract (the module's rules hang on this order)
// =================================================
//
// States: inactive, browse, edit, insert, calc. Calc lasts only while the
// calculated fields of one row are computed; only calculated and lookup
// fields may be written then, and no operation of the dataset may run.
//
// Settling the pending row: before insert, append, edit and every move, a
// dataset in edit or insert state first lets its controls push their
// pending text, then posts when a field was modified and cancels
// otherwise. Values set by OnNewRecord do not count as a modification, so
// an untouched new row is cancelled when the user moves away. close()
// discards a pending row without events.
//
// Event order ("data sources" stands for every attached, enabled data
// source and its links; "state X" includes OnStateChange):
//
//   open     BeforeOpen; lookup datasets of lookup fields opened when
//            closed (a lookup field without its dataset, key fields or
//            result field makes open fail); fetch (calculated fields computed for each fetched
//            row); state browse: OnStateChange, then OnDataChange(no
//            field); AfterOpen; AfterScroll only when the dataset has rows.
//            Nothing when already open.
//   insert,  settle the pending row; BeforeInsert; BeforeScroll; new row
//   append   (insert: before the current row; append: after the last);
//            state insert; OnNewRecord; modified flag cleared;
//            OnDataChange; AfterInsert; AfterScroll.
//   edit     nothing when already editing or inserting; on an empty
//            dataset it appends instead; BeforeEdit; calculated fields
//            recomputed; state edit; OnDataChange; AfterEdit.
//   post     an error outside edit/insert; controls push pending text;
//            BeforePost; required-field check; the change goes to the
//            provider; state browse; OnDataChange; AfterPost.
//   cancel   only in edit/insert (nothing otherwise): BeforeCancel; row
//            restored; state browse; OnDataChange; AfterCancel.
//   delete   in insert state it is cancel; on an empty dataset an error;
//            BeforeDelete; BeforeScroll; the change goes to the provider
//            (with the row as stored, never the pending edits); the next
//            row (or the previous, at the end) becomes current; state
//            browse when it was edit; OnDataChange; AfterDelete;
//            AfterScroll.
//   first, last, next, prior, moveBy
//            settle the pending row; BeforeScroll; move; OnDataChange;
//            AfterScroll. first and last fire even without moving; next
//            at the end, prior at the start and moveBy(0) fire
//            BeforeScroll only.
//   locate   scans the stored rows from the first; on a match: settle the
//            pending row, BeforeScroll, move, OnDataChange, AfterScroll,
//            returns true; no match: no event, no move, returns false.
//   refresh  settle the pending row; fetch again; the same position (or
//            the last row); OnDataChange.
//   close    BeforeClose; state inactive (OnStateChange only); AfterClose.
//            Nothing when already closed.
//
// Exceptions: an exception in a Before event or in OnNewRecord abandons the
// operation and leaves the previous state, row and values; an exception in
// an After event (or in a data-source handler) leaves the operation done
// and goes on to the caller. Every exception goes on to the caller. Once
// the provider has stored a change, the dataset follows it: an exception
// of OnCalcFields computing the stored row goes on after the post is done.
//
// Calculated and lookup fields, for one row: state calc; calculated and
// lookup values cleared; lookup fields resolved (this row's key fields
// matched against the lookup dataset's key fields; the result field of the
// first match, or null; null keys match nothing; the lookup dataset's
// cursor does not move); OnCalcFields; previous state restored. This runs
// for every fetched row, when editing begins, after a data field of the
// pending row changes and for a row the provider stored; only when the
// dataset has calculated or lookup fields. Handlers must stay cheap.
//
// Data sources: OnDataChange(field = none) whenever more than one value
// may have changed (open, move, insert, edit, post, cancel, delete,
// refresh); OnDataChange(field) after a single field changed, once the
// calculated fields are recomputed. Nothing while a data source is
// disabled, while controls are disabled (see disableControls) or while the
// dataset is closed; close gives OnStateChange only.
//
// Changes and the provider: every change is applied when it is posted or
// deleted (there is no separate apply step). storeChange() receives the
// data fields and carried columns (never calculated or lookup fields)
// with the row's original values; on success the row takes the values the
// provider returns as stored (by column name; a column it does not return
// keeps the posted value); on refusal (an exception) the dataset stays in
// edit or insert with the user's values, or keeps the row on a refused
// delete, and the exception goes on to the caller. The provider finds the
// row by its primary key and the original values of the changed columns;
// when another user changed or deleted it, its message says so ("El
// registro fue modificado o borrado por otro usuario; actualice los datos e
// intente de nuevo"), and the user's values stay to try again.
//
// Fields and columns
// ==================
//
// Fields declared in code (constructed with this dataset as owner before
// open) are bound at open to the fetched columns by name, without regard
// to letter case; a declared data field without its column, or of another
// kind of type (number, text, date, blob), makes open fail with a Spanish
// error. Fetched columns without a declared field are carried in the rows
// unseen (not in fields(), not found by name) and travel back unchanged
// with every change, so the provider gets the whole row; a fetched column
// named like a declared calculated or lookup field is dropped, the field
// being computed on the client. When no field is declared, the fields are
// created from the fetched columns at open, in their order, and destroyed
// at close. fields() lists the fields in column order: declaration order,
// or the fetched order.
//
// Locate: the field names separated by semicolons, the values one QVariant
// (one field) or a QVariantList (one per field); each search value is
// converted as an assignment to its field would convert it (bad text
// raises); case-insensitive and partial key apply to text fields only; a
// null value matches a null field.
class DataSet : public QObject, public platform::core::Component
{
    Q_OBJECT

public:
    using Event = std::function<void(DataSet *)>;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override; // closes without events; destroys its fields

    DataSetState state() const { return m_state; }
    bool isActive() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    bool isEditing() const
    {
        return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    }

    void open();
    void close();

    void first();
    void last();
    void next();
    void prior();
    // Moves up to `distance` rows (negative: backwards) and returns how many
    // rows it moved.
    int moveBy(int distance);
    // At the first row after first() or a prior() that could not move; at
    // the end after last() or a next() that could not move. Both on an
    // empty or closed dataset.
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    // 1-based number of the current row (of the pending row while
    // inserting); 0 without rows.
    int recNo() const;
    // Moves to row `number` (1-based) as moveBy would.
    void setRecNo(int number);
    // Stored rows (a pending new row is not counted); 0 when closed.
    int recordCount() const;
    // No stored row and no pending new row; true when closed.
    bool isEmpty() const;

    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Fetches the rows again for the same settings.
    void refresh();

    bool locate(const QString &fieldNames, const QVariant &values, LocateOptions options = {});
    // The value of `resultField` in the first stored row whose `keyFields`
    // equal `keyValues` (exact match), or null; the cursor does not move.
    QVariant lookup(const QString &keyFields, const QVariant &keyValues,
                    const QString &resultField) const;

    // A field of the pending row was written since edit/insert began.
    bool modified() const { return m_modified; }

    const QList<Field *> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const { return m_fields.at(index); }
    // Names compare without regard to letter case. nullptr when absent.
    Field *findField(const QString &fieldName) const;
    // Raises platform::core::Exception "Campo 'X' no encontrado" when absent.
    Field *fieldByName(const QString &fieldName) const;

    // Controls push their pending text into the fields (post does this).
    void updateRecord();
    // Settles a pending row as before a move (post when modified, else
    // cancel); nothing in browse state.
    void checkBrowseMode();

    // While controls are disabled (calls nest), data sources hear nothing;
    // the last enableControls() reports the state when it changed and one
    // OnDataChange(no field) when anything happened meanwhile.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Rows as a grid shows them, without moving the cursor: the stored rows
    // with the pending new row at its place while inserting, and the
    // pending values for the row being edited.
    int viewRowCount() const;
    int viewCurrentRow() const; // 0-based; -1 without rows
    QVariant viewValue(int row, const Field *field) const;
    // Makes a row of the view current: settles the pending row, then moves
    // to the row the view showed there (nothing for the current row).
    void setViewRow(int row);

    Event BeforeOpen;
    Event AfterOpen;
    Event BeforeClose;
    Event AfterClose;
    Event BeforeInsert;
    Event AfterInsert;
    Event BeforeEdit;
    Event AfterEdit;
    Event BeforePost;
    Event AfterPost;
    Event BeforeCancel;
    Event AfterCancel;
    Event BeforeDelete;
    Event AfterDelete;
    Event BeforeScroll;
    Event AfterScroll;
    Event OnNewRecord;
    Event OnCalcFields;

protected:
    // The rows for the dataset's current settings: column definitions and
    // one value per column in each row (see platform/remote/packet.h for
    // the value types).
    virtual platform::remote::DataPacket fetchData() = 0;
    // Stores one posted or deleted row and returns the row as stored (a
    // packet with its columns and one row; no row for a delete, or when
    // the posted values stand). Throws to refuse.
    virtual platform::remote::DataPacket storeChange(const platform::remote::RowChange &change) = 0;

    // Raises the closed-dataset error when the dataset is not open.
    void checkActive() const;

private:
    friend class Field;
    friend class DataSource;

    // Rows of a packet, bound to the fields and carried columns.
    struct Loaded
    {
        QList<platform::remote::FieldDef> carried;
        QList<QVariantList> rows;
    };

    // Fields.
    void addField(Field *field);
    void removeField(Field *field);
    const QVariantList *activeRow() const;
    QVariant readField(const Field *field) const;
    void writeField(Field *field, const QVariant &value);
    QList<Field *> fieldList(const QString &names) const;
    void createFields(const platform::remote::DataPacket &packet);
    void destroyDynamicFields();

    // Rows.
    Loaded load(const platform::remote::DataPacket &packet) const;
    void takeStored(QVariantList &row, const platform::remote::DataPacket &stored) const;
    bool hasComputedFields() const;
    void calculate(QVariantList &row);
    void calculateAll(QList<QVariantList> &rows);
    QVariant resolveLookup(const Field *field, const QVariantList &row) const;
    void openLookupDataSets();
    QVariantList searchValues(const QList<Field *> &fields, const QVariant &values) const;
    int findRow(const QList<Field *> &fields, const QVariantList &values,
                LocateOptions options) const;
    platform::remote::RowChange makeChange(platform::remote::ChangeKind kind,
                                           const QVariantList *original,
                                           const QVariantList *current) const;
    void discardRows();

    // Operations.
    void checkNotCalculating() const;
    void checkOperable() const; // open and not calculating
    void beginInsert(bool appending);
    void scrollTo(int row);
    void setBoundaries();
    void leaveInsert();

    // Notifications.
    void setState(DataSetState state);
    void notifyState();
    void notifyData(Field *field);
    void attach(DataSource *source);
    void detach(DataSource *source);
    // `text` with its last placeholder filled with the dataset's name.
    QString message(const QString &text) const;

    QList<Field *> m_fields;
    QList<platform::remote::FieldDef> m_carried; // fetched columns without a field
    QList<QVariantList> m_rows;
    QVariantList m_pending;            // the row being edited or inserted
    QVariantList *m_calcRow = nullptr; // the row being computed
    DataSetState m_state = DataSetState::Inactive;
    int m_current = -1;      // stored row shown in browse and edit state
    int m_insertAt = -1;     // where the pending new row goes
    int m_beforeInsert = -1; // the current row before insert/append
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_destroying = false;

    QList<QPointer<DataSource>> m_sources;
    int m_disableCount = 0;
    bool m_missedData = false;
};

} // namespace platform::db

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::db::LocateOptions)
