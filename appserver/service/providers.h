#pragma once

#include "platform/core/export.h"

#include "appserver/auth/session.h"
#include "appserver/db/database.h"
#include "platform/remote/protocol.h"

namespace appserver {

// A named provider: where its rows come from and which table it may write.
struct VANDRA_EXPORT ProviderDef
{
    QString name;
    QString mainTable;         // the one table its changes write; empty: read only
    QString ownStatement;      // its own statement; client command text is then refused
    QString defaultStatement;  // for a client statement provider sent no text
    QStringList ownParams;     // client parameters the own statement takes
    bool accountParam = false; // the own statement binds the session's account as :account
};

// The providers the server offers and how a fetch runs through them. Client
// statements run read-only (ReadOnlyReader); own statements too, but may read
// the server's tables.
class VANDRA_EXPORT Providers final
{
public:
    static const QList<ProviderDef> &all();
    // Case-insensitive; RemoteError (code NotFound) for an unknown name.
    static const ProviderDef &require(const QString &name);

    static platform::remote::DataPacket
    fetch(Database &db, const Session &session,
          const platform::remote::protocol::FetchRequest &request);
};

} // namespace appserver
