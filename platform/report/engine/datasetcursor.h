#pragma once

#include "platform/core/export.h"

#include "platform/db/controlsdisabled.h"
#include "platform/report/engine/datacursor.h"

#include <QMap>
#include <QPointer>

namespace platform::db {
class DataSet;
class Field;
} // namespace platform::db

namespace platform::report {

// A cursor over one of our datasets. first() and next() really move the
// dataset, so its scroll events run (a detail dataset refreshed in the
// master's AfterScroll follows the master band). Its controls do not follow
// the walk: from the cursor's making until release() (or its end, when a run
// fails) the dataset's controls are disabled, and they are told once,
// afterwards, where the dataset stands. Field aliases, when given, are the
// only names the report sees (alias -> field name).
class VANDRA_EXPORT DataSetCursor final : public DataCursor
{
public:
    DataSetCursor(QString name, db::DataSet *dataSet, QMap<QString, QString> aliases = {});
    ~DataSetCursor() override;
    DataSetCursor(const DataSetCursor &) = delete;
    DataSetCursor &operator=(const DataSetCursor &) = delete;

    QString name() const override { return m_name; }
    void open() override;
    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    int recordCount() const override;
    bool hasField(const QString &name) const override;
    QStringList fieldNames() const override;
    QVariant value(const QString &name) const override;
    QString displayText(const QString &name) const override;
    int position() const override;
    void setPosition(int position) override;
    bool hasDependents() const override;
    bool isOpen() const override;
    void release() override;

private:
    db::Field *field(const QString &name) const;

    QString m_name;
    QPointer<db::DataSet> m_dataSet;
    QMap<QString, QString> m_aliases;
    db::ControlsDisabled m_quiet; // the dataset's controls, until release()
};

} // namespace platform::report
