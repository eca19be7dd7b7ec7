#pragma once

#include "platform/core/export.h"

#include "platform/db/dataset.h"
#include "platform/db/params.h"
#include "platform/remote/packet.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform::db {

class ClientDataSet;

// A read a dataset is going to make: `dataSet` opened with `params`
// instead of its own parameters (see ClientDataSet::paramsWith).
struct VANDRA_EXPORT ExpectedRead
{
    ClientDataSet *dataSet = nullptr;
    platform::remote::ParamList params;
};

// The stored rows first..last of a dataset whose reads are being declared,
// with their fetched values (data fields only: nothing is computed yet).
struct VANDRA_EXPORT ExpectedRows
{
    const ClientDataSet *dataSet = nullptr;
    int first = 0;
    int last = -1;
    QVariant value(int row, const Field *field) const;
};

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
//
// OnDeclareReads (optional) names, for a set of stored rows, the reads that
// computing their calculated fields (OnCalcFields) and the rules run when
// they become current will make. Before it computes a row outside the rows
// declared so far, the dataset declares the rows around it and asks for
// their reads together (readAhead): one request for a screen or a page of
// rows instead of a few per row. The reads themselves, and every event,
// stay as they are; they then find their answers waiting.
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

    // This dataset's parameters as they would travel after `set` changed
    // them; its own stay as they are.
    platform::remote::ParamList paramsWith(const std::function<void(Params &)> &set) const;

    using DeclareReadsEvent =
        std::function<void(const ExpectedRows &rows, QList<ExpectedRead> &reads)>;
    DeclareReadsEvent OnDeclareReads;

    // Rows declared at once around the first row computed after a fetch,
    // and around each later row outside those declared.
    static constexpr int kFirstDeclaredRows = 64;
    static constexpr int kDeclaredRows = 256;

protected:
    virtual platform::remote::DataPacket fetchPacket(const QString &commandText,
                                                     const platform::remote::ParamList &params) = 0;
    virtual platform::remote::DataPacket applyChange(const platform::remote::RowChange &change) = 0;

    // Asks for `reads` together, so that the opens that follow find them
    // answered; never throws. Default: nothing (each open asks for itself).
    virtual void readAhead(const QList<ExpectedRead> &reads) { Q_UNUSED(reads); }
    // Forgets what the way to the provider kept of earlier reads, before a
    // refresh reads again. Default: nothing.
    virtual void forgetReads() {}
    // While applyChange() runs: the reads of the rows around the current
    // one, which the rules that follow the store will make again (a subclass
    // may send them with the change).
    const QList<ExpectedRead> &readsAlongStore() const { return m_readsAlong; }

    platform::remote::DataPacket fetchData() final;
    platform::remote::DataPacket storeChange(const platform::remote::RowChange &change) final;
    void aboutToCalculate(int row) final;

private:
    friend struct ExpectedRows;

    // The stored rows whose reads were declared since the last fetch.
    int m_declaredFrom = 0;
    int m_declaredTo = 0;
    QList<ExpectedRead> m_readsAlong;
    QString m_commandText;
    Params m_params;
};

} // namespace platform::db
