#pragma once

#include "platform/core/export.h"

#include "appserver/db/database.h"
#include "platform/remote/protocol.h"

#include <optional>

namespace appserver {

// How much work a new password hash costs. Interactive is the server's
// setting; Minimal exists for throwaway test databases only.
enum class HashCost { Interactive, Minimal };

// Accounts, the companies each may use, the program paths and the programs
// each may run. Passwords are kept only as salted argon2id hashes (libsodium);
// no password or hash ever appears in a message.
class VANDRA_EXPORT Accounts final
{
public:
    explicit Accounts(Database &db);

    // The account when `user` exists, is enabled and `password` matches its
    // hash; nothing otherwise, whichever the reason.
    std::optional<platform::remote::AccountInfo> authenticate(const QString &user,
                                                              const QString &password);
    std::optional<platform::remote::AccountInfo> find(const QString &code);
    bool isDisabled(const QString &code);
    // By code; the name is empty for a company without a GN_EMPRE row.
    QList<platform::remote::CompanyRef> companies(const QString &code);

    void add(const QString &code, const QString &name, const QString &type, const QString &password,
             HashCost cost = HashCost::Interactive);
    // Stores an existing hash (demo data); refuses anything but argon2id.
    void addWithHash(const QString &code, const QString &name, const QString &type,
                     const QString &passwordHash);
    void setPassword(const QString &code, const QString &password,
                     HashCost cost = HashCost::Interactive);
    void setDisabled(const QString &code, bool disabled);
    void grantCompany(const QString &code, int company);
    void revokeCompany(const QString &code, int company);

    void setProgramPath(const QString &program, const QString &path);
    void grantProgram(const QString &code, const QString &program);
    void revokeProgram(const QString &code, const QString &program);
    // The path of `program` when the account may run it, else nothing.
    std::optional<QString> programPath(const QString &code, const QString &program);

    // Account codes are 1 to 8 characters without blanks, kept upper-case.
    // Throws RemoteError(Invalid) otherwise.
    static QString normalizeCode(const QString &code);
    static QString hashPassword(const QString &password, HashCost cost);
    static bool verifyPassword(const QString &hash, const QString &password);
    // What a password is checked against when the account does not exist.
    static const QString &dummyHash();

private:
    void requireAccount(const QString &code);

    Database &m_db;
};

} // namespace appserver
