#pragma once

#include "platform/db/clientdataset.h"
#include "platform/remote/packet.h"

#include <QStringList>

#include <functional>

// A provider over rows in memory that behaves as the application server's
// resolver does: it finds a row by its key and the original values of the
// changed columns, refuses a duplicate key, returns the row as stored and
// may stamp columns of its own on the way.
class MemoryProvider
{
public:
    QList<platform::remote::FieldDef> fields;
    QList<QVariantList> rows;
    QStringList keys;       // key columns
    bool delivered = false; // the fetched packets say their values are in delivered form

    // Called before each change is stored; throw to refuse it.
    std::function<void(const platform::remote::RowChange &)> BeforeApply;
    // Changes the stored row as a server would (audit stamps).
    std::function<void(QVariantList &row)> Stamp;

    // What came in.
    QList<platform::remote::RowChange> applied;
    QString lastCommand;
    platform::remote::ParamList lastParams;
    QStringList *trace = nullptr; // "Apply(Update)" and "Fetch" go here too

    platform::remote::DataPacket fetch(const QString &command,
                                       const platform::remote::ParamList &params);
    platform::remote::DataPacket apply(const platform::remote::RowChange &change);

    int column(const QString &name) const;
};

// A client dataset that reaches a MemoryProvider.
class MemoryDataSet final : public platform::db::ClientDataSet
{
    Q_OBJECT

public:
    explicit MemoryDataSet(MemoryProvider *provider, QObject *parent = nullptr)
        : ClientDataSet(parent), m_provider(provider)
    {
    }

protected:
    platform::remote::DataPacket fetchPacket(const QString &commandText,
                                             const platform::remote::ParamList &params) override
    {
        return m_provider->fetch(commandText, params);
    }
    platform::remote::DataPacket applyChange(const platform::remote::RowChange &change) override
    {
        return m_provider->apply(change);
    }

private:
    MemoryProvider *m_provider;
};
