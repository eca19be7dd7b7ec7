#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/db/field.h"
#include "platform/remote/packet.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

namespace platform::db {

class DataSource;
class TextIndex;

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
// provider. RowCursor reads any row without moving the current one.
//
// The contract (states, the order of events, exceptions, calculated and
// lookup fields, how fields bind to the fetched columns, locate) is
// written out in docs/datasets.md; the module's record rules hang on it.
class VANDRA_EXPORT DataSet : public QObject, public platform::core::Component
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
    // While a stored row is being edited: takes that row as the server has
    // it now (found by the fields inKey()), and puts the fields the user
    // changed back on top, so that the next post stores the user's values
    // over the other user's. Returns the fields the other user changed
    // (audit stamps left out). Raises a Spanish error when the row is gone
    // or the dataset has no key fields; the pending row then stays as it was.
    QList<Field *> refreshEditedRow();

    // Orders the stored rows by one field's values (empty ones first), or
    // the other way round: on the client, without a request; the current
    // row stays current. A pending row is settled first.
    void sortRows(Field *field, bool descending = false);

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
    // A column the server writes itself whatever the client sends (an audit
    // stamp): a post of an edited row that differs from the stored row in
    // such columns only stores nothing.
    virtual bool stampedByServer(const QString &column) const
    {
        Q_UNUSED(column);
        return false;
    }

    // Raises the closed-dataset error when the dataset is not open.
    void checkActive() const;

    // Called before the calculated fields of stored row `row` are computed
    // (before OnCalcFields runs for it), so that a subclass may ask ahead for
    // what the computation will read. It must fire no event.
    virtual void aboutToCalculate(int row) { Q_UNUSED(row); }
    // The stored rows, while opening too (recordCount() is 0 then).
    int storedRowCount() const { return int(m_rows.rowCount()); }
    // The fetched value of a data field in stored row `row`, while opening
    // too; null for another kind of field or a row outside the rows.
    QVariant storedValue(int row, const Field *field) const;
    // Whether the rows are being fetched again by refresh().
    bool refreshing() const { return m_refreshing; }

private:
    friend class Field;
    friend class DataSource;
    friend class RowCursor;

    // Rows of a packet, bound to the fields and carried columns.
    struct Loaded
    {
        QList<platform::remote::FieldDef> carried;
        platform::remote::ColumnRows rows;
    };

    // Fields and rows (datasetrows.cpp).
    void addField(Field *field);
    void removeField(Field *field);
    QVariant readField(const Field *field) const;
    // The value of `field` in stored row `row` as it stands (nothing
    // computed on the way); null outside the rows.
    QVariant storedOrComputed(int row, const Field *field) const;
    void writeField(Field *field, const QVariant &value);
    QList<Field *> fieldList(const QString &names) const;
    void createFields(const platform::remote::DataPacket &packet);
    void destroyDynamicFields();

    Loaded load(platform::remote::DataPacket packet) const;
    void takeStored(QVariantList &row, const platform::remote::DataPacket &stored) const;
    bool hasComputedFields() const;
    void calculate(QVariantList &row);
    // Stored rows compute their calculated and lookup fields on demand.
    void calculateStored(int row);
    void ensureCalculated(int row) const; // once per version of the row
    // Computes the current row; the error, if any, for the caller to raise
    // once the operation under way is complete.
    std::exception_ptr calculateCurrent() noexcept;
    void takeRows(platform::remote::ColumnRows rows); // fetched rows, none computed yet
    QVariant resolveLookup(const Field *field, const QVariantList &row) const;
    void openLookupDataSets();
    platform::remote::RowChange makeChange(platform::remote::ChangeKind kind,
                                           const QVariantList *original,
                                           const QVariantList *current) const;
    void discardRows();
    // The pending edit of a stored row changes a value the server keeps.
    bool pendingChangesData() const;

    // Search (datasetsearch.cpp).
    QVariantList searchValues(const QList<Field *> &fields, const QVariant &values) const;
    int findRow(const QList<Field *> &fields, const QVariantList &values,
                LocateOptions options) const;
    // The first row whose text in `slot` equals or starts with `text`, from
    // a sorted index of the column, or -2 when the column has no index (yet).
    int findIndexed(int slot, const QString &text, bool partial, Qt::CaseSensitivity cs) const;
    void rowsChanged() { ++m_rowsVersion; } // drops the index below

    // Operations (dataset.cpp).
    void checkNotCalculating() const;
    void checkOperable() const; // open and not calculating
    void beginInsert(bool appending);
    void scrollTo(int row);
    // The end of every move: data sources, AfterScroll, then the error of
    // computing the new current row, if any.
    void finishScroll(const std::exception_ptr &calcError);
    // Makes a shown row current (see RowCursor): settles the pending row,
    // then moves to the row that was shown there.
    void moveToShownRow(int row);
    void setBoundaries();
    void leaveInsert();

    // The rows as RowCursor reads them (rowcursor.cpp).
    int shownRowCount() const;
    int shownCurrentRow() const; // 0-based; -1 without rows
    QVariant shownValue(int row, const Field *field) const;

    // Notifications (dataset.cpp).
    void setState(DataSetState state);
    void notifyState();
    void notifyData(Field *field);
    void attach(DataSource *source);
    void detach(DataSource *source);
    // `text` with its last placeholder filled with the dataset's name.
    QString message(const QString &text) const;

    QList<Field *> m_fields;
    QList<platform::remote::FieldDef> m_carried; // fetched columns without a field
    // The stored rows, column by column in typed form; a value becomes a
    // QVariant when it is read.
    platform::remote::ColumnRows m_rows;
    QList<bool> m_calculated;          // per stored row: its computed fields are current
    QVariantList m_pending;            // the row being edited or inserted
    QVariantList *m_calcRow = nullptr; // the row being computed
    DataSetState m_state = DataSetState::Inactive;
    bool m_refreshing = false;
    int m_current = -1;      // stored row shown in browse and edit state
    int m_insertAt = -1;     // where the pending new row goes
    int m_beforeInsert = -1; // the current row before insert/append
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_destroying = false;

    // A search of one text column repeated over unchanged rows (the lookup's
    // incremental search) reads a sorted index of the column instead of
    // scanning (datasetsearch.cpp).
    quint64 m_rowsVersion = 0;
    mutable std::shared_ptr<const TextIndex> m_textIndex;
    mutable quint64 m_searchedVersion = ~quint64(0);
    mutable int m_searchedSlot = -1;

    QList<QPointer<DataSource>> m_sources;
    int m_disableCount = 0;
    bool m_missedData = false;
};

} // namespace platform::db

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::db::LocateOptions)
