#pragma once

#include "platform/core/export.h"

#include "platform/remote/packet.h"

#include <QString>

namespace appserver {

// Runs one read-only statement and returns its rows with field definitions.
// Each database has its own way of making sure a statement cannot write; a
// refusal is a RemoteError with code Refused whose message says why.
class VANDRA_EXPORT ReadOnlyReader
{
public:
    enum class Trust {
        Client,   // text sent by a client: only the business tables may be read
        Provider, // a provider's own text read as a client's (the same tables
                  // and companies), which leaves nothing behind to reset
        Server,   // the server's own statement: any table may be read
    };

    virtual ~ReadOnlyReader() = default;

    // Parameters are bound by name (":name" in the text, case-insensitive);
    // a name without a value among `params` is an error, extra params are
    // ignored.
    virtual platform::remote::DataPacket
    select(const QString &sql, const platform::remote::ParamList &params, Trust trust) = 0;
    // The same, with the rows column by column where the reader can give
    // them so (DataPacket::columns); by default as rows.
    virtual platform::remote::DataPacket
    selectColumns(const QString &sql, const platform::remote::ParamList &params, Trust trust)
    {
        return select(sql, params, trust);
    }

    // The companies whose rows client statements see from now on in the
    // company tables (Catalog::companyTables()); none until it is called.
    virtual void setScope(const QList<int> &companies) = 0;

    // The statements between the two see one snapshot of the database (the
    // reads of one batch). Without an override each statement sees its own.
    virtual void beginSnapshot() {}
    virtual void endSnapshot() noexcept {}
};

} // namespace appserver
