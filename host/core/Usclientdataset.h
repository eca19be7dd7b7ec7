#pragma once

#include "platform/core/export.h"

#include "host/core/Usdcomconnection.h"
#include "platform/db/clientdataset.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace Usclientdataset {

// The suite's client dataset: its rows come from the application-server
// provider named by ProviderName, for its CommandText and parameters; a
// posted or deleted row goes to the same provider at once (see
// platform::db::DataSet for the states, events and the keeping of the
// user's values when the server refuses a change).
//
// Settings:
//   ProviderName  the provider that fills and stores the rows.
//   RemoteServer  the connection (SDCOMConnection), given as an object or
//                 by name: "Form.Component" names a component of a form or
//                 data module the application owns ("FrmNmParpu.DCOMCnction"),
//                 a plain "Component" one of the dataset's own owner. A name
//                 is resolved when the dataset first needs the server, and
//                 again after the connection it found has been destroyed;
//                 an object given is forgotten when it is destroyed.
//   DataBaseName  without RemoteServer, the dataset reaches the server
//                 through the connection registered under this name
//                 (SDCOMConnection::find), e.g. "DBVandra".
//   CommandText   the statement sent to the provider (empty: the
//                 provider's own); it is what opens.
//   SQL           the statement as lines. Assigning SQL also sets
//                 CommandText to the lines, each followed by CR LF, so a
//                 statement set as lines is what opens; assigning
//                 CommandText leaves SQL as it was.
//   SMainTable    the table the provider stores changes in (empty: the
//                 dataset is read-only on the server).
//   SAuditFields  the server stamps ACT_USUA, ACT_HORA and ACT_ESTA of
//                 every stored row from the session.
//   FetchWait     how the caller waits for the rows (see the member).
//   Company       the company setting of the suite's datasets; 0 means the
//                 rows are chosen by the statement's own parameters, which
//                 is how every dataset of this host works. It has no effect
//                 on what travels.
class VANDRA_EXPORT SClientDataSet : public platform::db::ClientDataSet
{
    Q_OBJECT

public:
    explicit SClientDataSet(QObject *owner = nullptr);
    ~SClientDataSet() override;

    QString ProviderName;
    QString SMainTable;
    bool SAuditFields = false;
    int Company = 0;
    QString DataBaseName;
    // When set, the rows are fetched on a worker thread while this runs on
    // the caller's (a progress display that may give up: the open then
    // fails with the transport's error and the answer is dropped).
    platform::remote::Client::Wait FetchWait;
    // Its opens always ask the server, never an answer the connection kept
    // of the same read: a figure another user may have changed since (the
    // answer read replaces the kept one; other reads keep theirs).
    bool FreshReads = false;

    void setRemoteServer(Usdcomconnection::SDCOMConnection *connection);
    void setRemoteServer(const QString &componentName);
    // The name given (empty when RemoteServer was given as an object).
    QString remoteServerName() const { return m_remoteServerName; }
    // The connection RemoteServer stands for, resolving a name now; nullptr
    // when none is set or the name finds nothing.
    Usdcomconnection::SDCOMConnection *RemoteServer() const;

    const QStringList &SQL() const { return m_sql; }
    void setSQL(const QStringList &lines);
    // The lines as one text, each followed by CR LF.
    QString SQLText() const { return joinLines(m_sql); }
    // Splits at CR LF, LF or CR; a line break at the end adds no line.
    void setSQLText(const QString &text);

    // The connection this dataset reaches the server through: RemoteServer,
    // else the one of DataBaseName. Raises a Spanish error when there is
    // none.
    Usdcomconnection::SDCOMConnection *connection() const;

    // Lines each followed by CR LF, the text CommandText takes from SQL.
    static QString joinLines(const QStringList &lines);

    // Forgets what the dataset's connection kept of earlier reads, so that
    // the next opens read afresh (another company was chosen).
    void ForgetReads();

    // The read an open of this dataset sends, with its parameters as `set`
    // leaves a copy of them (for asking it ahead).
    platform::remote::protocol::FetchRequest
    ReadRequest(const std::function<void(platform::db::Params &)> &set = {}) const;

    // Asks for the rows of each statement of `commandTexts`, with the
    // current parameters, in one request through FetchWait (as an open
    // would wait), for the opens that follow: the next open with one of
    // these texts takes its own answer, rows or error, as if it had asked
    // the server then, and asks nothing. An open with another text or other
    // parameters drops them, as ForgetLoaded() does. A server without
    // batches is asked nothing here: the opens ask one by one. Throws when
    // the request as a whole fails (given up, the server unreachable).
    void LoadTogether(const QStringList &commandTexts);
    void ForgetLoaded() { m_loaded.clear(); }

protected:
    platform::remote::DataPacket fetchPacket(const QString &commandText,
                                             const platform::remote::ParamList &params) override;
    platform::remote::DataPacket applyChange(const platform::remote::RowChange &change) override;
    void readAhead(const QList<platform::db::ExpectedRead> &reads) override;
    void forgetReads() override;
    // With SAuditFields, the three audit columns.
    bool stampedByServer(const QString &column) const override;

private:
    // The connection, or nullptr where connection() would raise.
    Usdcomconnection::SDCOMConnection *connectionOrNull() const;

    struct Loaded
    {
        QString key; // ReadCache::key of the read
        platform::remote::FetchOutcome outcome;
    };
    QList<Loaded> m_loaded;
    QString m_remoteServerName;
    mutable QPointer<Usdcomconnection::SDCOMConnection> m_remoteServer;
    QStringList m_sql;
};

} // namespace Usclientdataset
