#pragma once

#include "platform/core/export.h"

#include "platform/db/dataset.h"
#include "platform/db/params.h"
#include "platform/remote/packet.h"

#include <QString>

namespace platform::db {

// A dataset whose rows come from a provider for a command text and its
// parameters, and whose posted and deleted rows go back to it at once
// (the whole contract is DataSet's).
//
// A subclass reaches the provider: fetchPacket() gets the rows for the
// command text and parameters, applyChange() stores one change and returns
// the row as stored, which the dataset takes over (for example the audit
// stamps the server wrote). A refusal is an exception carrying the
// provider's message; the dataset then keeps the user's values and state
// and lets the exception go on.
class VANDRA_EXPORT ClientDataSet : public DataSet
{
    Q_OBJECT
    Q_PROPERTY(QString CommandText READ commandText WRITE setCommandText)

public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // The statement handed to the provider (empty: the provider's own).
    // Changing it takes effect at the next open or refresh.
    QString commandText() const { return m_commandText; }
    void setCommandText(const QString &text) { m_commandText = text; }

    Params &params() { return m_params; }
    const Params &params() const { return m_params; }
    Param *paramByName(const QString &name) const { return m_params.paramByName(name); }
    Param *findParam(const QString &name) const { return m_params.findParam(name); }

protected:
    virtual platform::remote::DataPacket fetchPacket(const QString &commandText,
                                                     const platform::remote::ParamList &params) = 0;
    virtual platform::remote::DataPacket applyChange(const platform::remote::RowChange &change) = 0;

    platform::remote::DataPacket fetchData() final;
    platform::remote::DataPacket storeChange(const platform::remote::RowChange &change) final;

private:
    QString m_commandText;
    Params m_params;
};

} // namespace platform::db
