#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/core/exception.h"
#include "platform/remote/packet.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::db {

class DataSet;

// The value types of fields and parameters are the ones that travel in data
// packets (SmallInt, Integer, Float, String, FixedChar, DateTime, Blob).
using FieldType = platform::remote::FieldType;

enum class FieldKind {
    Data,       // a column of the dataset's rows; travels to the provider
    Calculated, // computed on the client by OnCalcFields; never travels
    Lookup,     // taken from another dataset by key; never travels
};

// One column of a dataset, seen through the dataset's current row.
//
// A field belongs to one dataset for its whole life: construct it with the
// dataset as owner (QObject parent) before the dataset opens ("persistent"
// field, declared in code), or let the dataset create the fields from the
// data it receives when none are declared (those live until it closes).
// `objectName` is the component name ("QryNmParpuCOD_CONC"), fieldName()
// the column name ("COD_CONC").
//
// Values are QVariant; null (an invalid QVariant) is an empty value. Each
// typed subclass keeps one value type: SmallInt and Integer hold int,
// Float double, String QString, DateTime QDateTime (local time), Blob
// QByteArray. Every assignment (setValue, setText, setAsString, setAs...)
// converts to that type the same way; a value the type refuses raises
// platform::core::EConvertError naming the value and the display label
// ("'abc' no es un valor entero válido para el campo 'Concepto'").
// An empty text makes any field null.
//
// A data field can be written while its dataset is in edit or insert state,
// calculated and lookup fields only while their dataset computes them
// (calc state, inside OnCalcFields); anything else raises an error. After
// a data field is written: the row counts as modified, the calculated
// fields of the row are recomputed, OnChange runs, then the data sources
// report OnDataChange(field). OnValidate runs before the value is stored:
// value() already shows the new value there, and an exception leaves the
// old one in place.
//
// Reading a field of a closed dataset, or of an open dataset without rows,
// gives null.
class VANDRA_EXPORT Field : public QObject, public platform::core::Component
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ fieldName)
    Q_PROPERTY(QString DisplayLabel READ displayLabel)
    Q_PROPERTY(QVariant Value READ value)
    Q_PROPERTY(QString Text READ text)
    Q_PROPERTY(QString DisplayText READ displayText)
    Q_PROPERTY(bool IsNull READ isNull)

public:
    // A field destroyed while its dataset is open closes the dataset first
    // (without events): the rows would lack its column.
    ~Field() override;

    DataSet *dataSet() const { return m_dataSet; }
    FieldType dataType() const { return m_type; }

    // Settings. The column name and the kind can change only while the
    // dataset is closed.
    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    FieldKind fieldKind() const { return m_kind; }
    void setFieldKind(FieldKind kind);
    // The name shown to the user and in messages; the field name until set.
    QString displayLabel() const;
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // A required data field must have a value when its row is posted.
    bool isRequired() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Part of the key that identifies a row among the dataset's rows (the
    // row is found again by it after another user changed it).
    bool inKey() const { return m_inKey; }
    void setInKey(bool inKey) { m_inKey = inKey; }
    // Characters for text fields (0: no limit), 0 for the other types.
    int size() const { return m_size; }
    void setSize(int size);

    // Lookup settings (kind Lookup): the value of `lookupResultField` in the
    // first row of `lookupDataSet` whose `lookupKeyFields` equal this row's
    // `keyFields` (several names separated by semicolons, matched in
    // order). The lookup dataset is opened with this field's dataset when
    // it is closed.
    DataSet *lookupDataSet() const;
    void setLookupDataSet(DataSet *dataSet);
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString &names) { m_keyFields = names; }
    QString lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString &names) { m_lookupKeyFields = names; }
    QString lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString &name) { m_lookupResultField = name; }

    // Position in the dataset's fields() (column order).
    int index() const;
    // A data field the user may change now: not read-only, dataset open.
    bool canModify() const;

    // The value in the dataset's current row (the pending row while editing
    // or inserting, the row being computed in calc state).
    QVariant value() const;
    void setValue(const QVariant &value);
    bool isNull() const { return value().isNull(); }
    void clear() { setValue(QVariant()); }

    // The value as text in general format (no currency symbol, no thousands
    // separator; dates as displayText shows them); empty when null.
    QString asString() const;
    void setAsString(const QString &text) { setText(text); }
    // Numbers and numeric text; 0 when null. A float is rounded.
    qint32 asInteger() const;
    void setAsInteger(qint32 value) { setValue(value); }
    double asFloat() const;
    void setAsFloat(double value) { setValue(value); }
    // An invalid QDateTime when null.
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &value) { setValue(value); }

    // The editing text: what a control shows while the user edits the
    // field, and what setText accepts back.
    QString text() const { return formatText(value(), false); }
    void setText(const QString &text);
    // The shown text: currency format for currency fields; a date with the
    // time when it is not midnight; the editing text otherwise.
    QString displayText() const { return formatText(value(), true); }
    // The shown text of a value of this field that need not be the current
    // one (grids draw rows other than the current row with it).
    QString displayTextOf(const QVariant &value) const { return formatText(value, true); }

    // Converts a value as an assignment would (raises EConvertError);
    // Locate converts its search values with it.
    QVariant convert(const QVariant &value) const;

    std::function<void(Field *Sender)> OnChange;
    std::function<void(Field *Sender)> OnValidate;

protected:
    // Creates the field in `dataSet`, which becomes its owner; the dataset
    // must be closed.
    Field(DataSet *dataSet, FieldType type);

    // Converts a non-null value to this field's type (QString values are
    // text to parse, an empty text never reaches here). Throws the error
    // that invalid() builds.
    virtual QVariant convertValue(const QVariant &value) const = 0;
    // Text of a non-null value of this field's type.
    virtual QString formatValue(const QVariant &value, bool display) const = 0;
    // The error for a value this field refuses, with `what` the kind of
    // value expected ("un valor entero válido").
    platform::core::EConvertError invalid(const QVariant &value, const QString &what) const;
    void setDataType(FieldType type) { m_type = type; }
    // A whole number from a value or decimal text; null for blank text.
    // Throws invalid(..., "un valor entero válido") for anything else.
    QVariant wholeNumber(const QVariant &value) const;

private:
    friend class DataSet;
    QString formatText(const QVariant &value, bool display) const;

    DataSet *m_dataSet;
    FieldType m_type;
    QString m_fieldName;
    QString m_displayLabel;
    FieldKind m_kind = FieldKind::Data;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_inKey = false;
    int m_size = 0;
    QPointer<DataSet> m_lookupDataSet;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;

    // Maintained by the dataset.
    int m_slot = -1;                     // position of the value in a row
    bool m_dynamic = false;              // created from the data at open
    const QVariant *m_pending = nullptr; // the value under validation
};

} // namespace platform::db
