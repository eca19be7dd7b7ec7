#pragma once

#include "platform/core/export.h"

#include "appserver/auth/session.h"
#include "appserver/db/database.h"
#include "platform/remote/protocol.h"

namespace appserver {

// Stores one change through a provider: only into the provider's main table,
// every column checked against the catalog and every value bound, the row
// found by its primary key plus the original values of the columns the change
// alters (of every column sent, for a delete), all in one transaction.
// Refusals are RemoteErrors with Spanish messages: Conflict when the row was
// changed or deleted by another user, Duplicate, Constraint (missing parent
// row, child rows still present), Forbidden (a company the account may not
// use), Invalid (unknown column, bad value), Refused (read-only provider).
//
// Audit columns (ACT_USUA, ACT_HORA, ACT_ESTA) belong to the server: values
// sent for them are never stored; with audit fields on, the server stamps
// the session's account, its own clock and "A" (insert) or "M" (update).
class VANDRA_EXPORT Resolver final
{
public:
    explicit Resolver(Database &db);

    // The row as stored, with every column of the main table; no row for a
    // delete. A change of a table with history (History) appends its entry
    // with the same statement, naming `changeId` (the client's identifier of
    // the change; empty when it sent none).
    platform::remote::DataPacket apply(const Session &session,
                                       const platform::remote::protocol::ApplyRequest &request,
                                       const QString &changeId = QString());

    // The same checks and stamps (audit fields on) for a change of `table`
    // stored inside a transaction the caller opened and commits, one of many
    // stored together (an import, all or none). A refused change is undone
    // back to where it began, so the transaction can go on to the next.
    platform::remote::DataPacket applyWithin(const Session &session, const TableDef &table,
                                             const platform::remote::RowChange &change);

    static QString concurrentChangeMessage();

private:
    Database &m_db;
};

} // namespace appserver
