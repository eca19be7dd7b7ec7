#pragma once

#include "platform/core/export.h"

#include "appserver/auth/session.h"
#include "appserver/db/database.h"
#include "platform/remote/protocol.h"

namespace appserver {

// The methods a client may call by name (case-insensitive):
//
// BuscarPathProgramaArreglo(codes, credentials, userType, userCode, result)
//   codes: array whose element 0 is a comma text of (quoted) program codes;
//   credentials: "user password companyType" text, whose user must be the
//   session's; userType, userCode: by reference, set to the session account's
//   type and code; result: by reference, set to an array whose element 0 is a
//   comma text with one entry per requested code, in order: the program's
//   path, or empty where the account may not run it. No function result.
//
// LeerNotas(form, field, rowKey) -> array of {"autor", "fecha", "texto"},
//   oldest first.
// AgregarNota(form, field, rowKey, text) -> the stored note as above; the
//   author is the session's account, the time the server's clock.
class VANDRA_EXPORT Methods final
{
public:
    explicit Methods(Database &db);

    platform::remote::protocol::CallAnswer
    call(const Session &session, const platform::remote::protocol::CallRequest &request);

private:
    Database &m_db;
};

} // namespace appserver
