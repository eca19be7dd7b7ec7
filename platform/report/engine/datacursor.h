#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::report {

// How the engine reads a dataset: rows in order and the current row's values.
// A data band moves its cursor with first() and next(); every other use (page
// header fields, script reads) reads the current row without moving.
class VANDRA_EXPORT DataCursor
{
public:
    virtual ~DataCursor() = default;

    virtual QString name() const = 0; // the report name of the dataset
    virtual void open() = 0;          // makes rows readable; leaves an open dataset as it is
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual bool isEmpty() const = 0;
    virtual int recordCount() const = 0;

    virtual bool hasField(const QString &name) const = 0;
    virtual QStringList fieldNames() const = 0;
    // The current row's value (null when empty; QByteArray for blobs). An
    // unknown field raises ReportError naming dataset and field.
    virtual QVariant value(const QString &name) const = 0;
    // The value as the dataset displays it (the field's display text).
    virtual QString displayText(const QString &name) const = 0;

    // Where the cursor stands, so that a run can put it back when it ends
    // (-1: no position to keep).
    virtual int position() const { return -1; }
    virtual void setPosition(int position) { Q_UNUSED(position); }

    // Whether a move of the cursor may change anything but its own current
    // row (a detail refreshed on the move, a handler of its scrolls). Only a
    // cursor without may be read ahead and put back; unknown means it may.
    virtual bool hasDependents() const { return true; }
    // Whether open() would change nothing (unknown: it might).
    virtual bool isOpen() const { return false; }

    // The run is over: whatever the cursor held back while it walked (the
    // controls of a dataset) follows again. Called once, outside the walk;
    // it may raise what the controls raise.
    virtual void release() {}
};

} // namespace platform::report
