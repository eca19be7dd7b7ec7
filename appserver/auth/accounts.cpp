/*
 * Keeps accounts, their companies and their programs in the database, and checks sign-on passwords
 * against argon2id hashes. Account codes go through normalizeCode() before they reach a query, so
 * " ana" and "ANA" name the same row, while program codes are compared as given. Changing the
 * password, state or companies of an account also drops its entries from the process-wide
 * SessionCache. Programs are not part of a Session, so the program methods leave that cache alone.
 * Granting, setDisabled() and setPassword() first require the account to exist; revoking does not.
 */
#include "appserver/auth/accounts.h"

#include "appserver/auth/sessioncache.h"

#include "appserver/auth/sodium.h"
#include "platform/remote/remoteerror.h"

#include <QRegularExpression>

#include <sodium.h>

namespace appserver {

using platform::remote::AccountInfo;
using platform::remote::CompanyRef;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// Tested by addWithHash() before it stores a hash and by verifyPassword() before it checks one, so
// a string in another format can never match a password.
const QLatin1StringView kArgon2idPrefix{"$argon2id$"};

// The UTF-8 bytes of a password, wiped when they go out of scope.
class SecretBytes final
{
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    // A plain memset just before the buffer is freed could be optimised away; sodium_memzero is
    // not.
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

Accounts::Accounts(Database &db) : m_db(db)
{
    // The static helpers repeat this call, because they can run without an Accounts object.
    requireSodium();
}

QString Accounts::normalizeCode(const QString &code)
{
    // The length is checked after trimming and upper-casing, since both can change it: " ana "
    // becomes "ANA" and passes, while "straße12" has 8 characters but becomes "STRASSE12" with 9
    // and is refused. Blanks inside the code survive trimming, so "AN A" is caught by the
    // expression.
    const QString normalized = code.trimmed().toUpper();
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (normalized.isEmpty() || normalized.size() > 8 || normalized.contains(blank)) {
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("El código de usuario debe tener de 1 "
                                                             "a 8 caracteres, sin blancos."));
    }
    return normalized;
}

// The resulting string carries its own random salt and cost settings, so verifyPassword() needs
// nothing else and hashes made at either cost can live side by side. Hashing the same password
// twice gives two different strings; compare through verifyPassword(), not by equality.
QString Accounts::hashPassword(const QString &password, HashCost cost)
{
    requireSodium();
    if (password.isEmpty())
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La contraseña no puede estar vacía."));
    const SecretBytes secret(password);
    char hash[crypto_pwhash_STRBYTES] = {};
    const unsigned long long ops =
        cost == HashCost::Minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem =
        cost == HashCost::Minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // Argon2id fills a large block of memory on purpose, and a failure here normally means that
    // block could not be allocated. It is reported as Internal, not as a bad password.
    if (crypto_pwhash_str_alg(hash, secret.data(), secret.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw RemoteError(ErrorCode::Internal,
                          QStringLiteral("No hay memoria suficiente para proteger la contraseña."));
    }
    return QString::fromLatin1(hash);
}

const QString &Accounts::dummyHash()
{
    // The hash of a random password nobody knows, at the cost of the
    // server's own hashes; made once per process.
    static const QString hash = [] {
        requireSodium();
        // 24 bytes encode to exactly 32 base64 characters, without padding.
        unsigned char random[24];
        randombytes_buf(random, sizeof random);
        return hashPassword(
            QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(random), sizeof random).toBase64()),
            HashCost::Interactive);
    }();
    return hash;
}

bool Accounts::verifyPassword(const QString &hash, const QString &password)
{
    requireSodium();
    // crypto_pwhash_STRBYTES counts the terminating zero, so a hash as long as the buffer is
    // refused. This check also bounds the memcpy below.
    if (!hash.startsWith(kArgon2idPrefix) || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // Filled with zeros so that the copied hash ends in one; crypto_pwhash_str_verify expects a
    // zero-terminated string.
    char stored[crypto_pwhash_STRBYTES] = {};
    const QByteArray latin = hash.toLatin1();
    memcpy(stored, latin.constData(), size_t(latin.size()));
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(stored, secret.data(), secret.size()) == 0;
}

std::optional<AccountInfo> Accounts::authenticate(const QString &user, const QString &password)
{
    // An unknown code costs the same hashing as a known one, so that the
    // time of the answer does not tell which codes exist.
    const auto refused = [&password] {
        // The result is ignored on purpose: this call is made for the time it takes.
        verifyPassword(dummyHash(), password);
        return std::nullopt;
    };
    QString code;
    try {
        // A malformed code is answered like an unknown one, so the Invalid error of
        // normalizeCode() does not reach the caller.
        code = normalizeCode(user);
    } catch (const RemoteError &) {
        return refused();
    }
    QSqlQuery query =
        m_db.exec(QStringLiteral(
                      "SELECT name, type, password_hash, disabled FROM app_account WHERE code = ?"),
                  {code}, QStringLiteral("leer la cuenta"));
    if (!query.next())
        return refused();
    const AccountInfo account{code, query.value(0).toString(), query.value(1).toString()};
    const QString hash = query.value(2).toString();
    const bool disabled = query.value(3).toInt() != 0;
    // The values are already copied out, so the statement need not stay active during the slow
    // hashing.
    query.finish();
    // The password is verified before the disabled flag is looked at. Swapping the operands would
    // skip the hashing for disabled accounts and make their answer noticeably faster.
    if (!verifyPassword(hash, password) || disabled)
        return std::nullopt;
    return account;
}

// Returns disabled accounts too; callers that care ask isDisabled(). A malformed code throws
// Invalid instead of giving nothing.
std::optional<AccountInfo> Accounts::find(const QString &code)
{
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, name, type FROM app_account WHERE code = ?"),
                  {normalizeCode(code)}, QStringLiteral("leer la cuenta"));
    if (!query.next())
        return std::nullopt;
    return AccountInfo{query.value(0).toString(), query.value(1).toString(),
                       query.value(2).toString()};
}

bool Accounts::isDisabled(const QString &code)
{
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT disabled FROM app_account WHERE code = ?"),
                                {normalizeCode(code)}, QStringLiteral("leer la cuenta"));
    // An account that does not exist counts as disabled.
    return !query.next() || query.value(0).toInt() != 0;
}

QList<CompanyRef> Accounts::companies(const QString &code)
{
    // The LEFT JOIN keeps a granted company that has no GN_EMPRE row; its null name reads as an
    // empty string.
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT c.cod_empr, e.NOM_EMPR FROM app_account_company c "
                                 "LEFT JOIN GN_EMPRE e ON e.COD_EMPR = c.cod_empr "
                                 "WHERE c.account = ? ORDER BY c.cod_empr"),
                  {normalizeCode(code)}, QStringLiteral("leer las empresas de la cuenta"));
    QList<CompanyRef> result;
    while (query.next()) {
        QString name = query.value(1).toString();
        // Strips padding at the end only: "NORTE   " becomes "NORTE", while leading and inner
        // spaces stay.
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        result.append(CompanyRef{query.value(0).toInt(), name});
    }
    return result;
}

void Accounts::add(const QString &code, const QString &name, const QString &type,
                   const QString &password, HashCost cost)
{
    // The password is hashed before the code is looked at, so an empty password is reported ahead
    // of a malformed or duplicate code.
    addWithHash(code, name, type, hashPassword(password, cost));
}

void Accounts::addWithHash(const QString &code, const QString &name, const QString &type,
                           const QString &passwordHash)
{
    const QString normalized = normalizeCode(code);
    if (!passwordHash.startsWith(kArgon2idPrefix)) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La cuenta %1 no tiene un hash argon2id de contraseña.")
                              .arg(normalized));
    }
    // Looked up first so that a taken code gives a Duplicate error naming the account. The code is
    // already normalized, and find() normalizing it again changes nothing.
    if (find(normalized)) {
        throw RemoteError(ErrorCode::Duplicate,
                          QStringLiteral("Ya existe la cuenta %1.").arg(normalized));
    }
    m_db.exec(QStringLiteral("INSERT INTO app_account (code, name, type, password_hash, disabled) "
                             "VALUES (?, ?, ?, ?, 0)"),
              {normalized, name, type, passwordHash}, QStringLiteral("crear la cuenta"));
}

// Guards statements that would otherwise pass silently: an UPDATE that matches no row is not an
// error. Throws NotFound for an unknown code and Invalid for a malformed one.
void Accounts::requireAccount(const QString &code)
{
    if (!find(code))
        throw RemoteError(ErrorCode::NotFound,
                          QStringLiteral("No existe la cuenta %1.").arg(normalizeCode(code)));
}

void Accounts::setPassword(const QString &code, const QString &password, HashCost cost)
{
    requireAccount(code);
    SessionCache::instance().removeAccount(normalizeCode(code));
    m_db.exec(QStringLiteral("UPDATE app_account SET password_hash = ? WHERE code = ?"),
              {hashPassword(password, cost), normalizeCode(code)},
              QStringLiteral("cambiar la contraseña"));
}

// Rows in app_session are not touched here; SessionStore::find() deletes the row of a disabled
// account's session when it reads it.
void Accounts::setDisabled(const QString &code, bool disabled)
{
    requireAccount(code);
    SessionCache::instance().removeAccount(normalizeCode(code));
    m_db.exec(QStringLiteral("UPDATE app_account SET disabled = ? WHERE code = ?"),
              {disabled ? 1 : 0, normalizeCode(code)}, QStringLiteral("cambiar la cuenta"));
}

void Accounts::grantCompany(const QString &code, int company)
{
    requireAccount(code);
    const QString normalized = normalizeCode(code);
    // A grant of a company that does not exist would list a company without
    // a name at the next sign-on.
    if (!m_db.exec(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = ?"), {company},
                   QStringLiteral("buscar la empresa"))
             .next()) {
        throw RemoteError(ErrorCode::NotFound,
                          QStringLiteral("No existe la empresa %1; cárguela antes con "
                                         "vandra-appserver import GN_EMPRE ARCHIVO.")
                              .arg(company));
    }
    QSqlQuery existing = m_db.exec(
        QStringLiteral("SELECT 1 FROM app_account_company WHERE account = ? AND cod_empr = ?"),
        {normalized, company}, QStringLiteral("leer las empresas de la cuenta"));
    // Granting twice is harmless: the second call finds the row and changes nothing.
    if (existing.next())
        return;
    existing.finish();
    SessionCache::instance().removeAccount(normalized);
    m_db.exec(QStringLiteral("INSERT INTO app_account_company (account, cod_empr) VALUES (?, ?)"),
              {normalized, company}, QStringLiteral("asignar la empresa"));
}

// Revoking a company that was not granted, or from an unknown account, deletes no row and is not
// an error. A malformed code still throws Invalid.
void Accounts::revokeCompany(const QString &code, int company)
{
    SessionCache::instance().removeAccount(normalizeCode(code));
    m_db.exec(QStringLiteral("DELETE FROM app_account_company WHERE account = ? AND cod_empr = ?"),
              {normalizeCode(code), company}, QStringLiteral("quitar la empresa"));
}

void Accounts::setProgramPath(const QString &program, const QString &path)
{
    // Trimming serves this test only. Both values are stored as given, so "P1" and "P1 " are
    // different strings to the look-up below.
    if (program.trimmed().isEmpty() || path.trimmed().isEmpty())
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El programa necesita un código y una ruta."));
    QSqlQuery existing = m_db.exec(QStringLiteral("SELECT 1 FROM app_program WHERE code = ?"),
                                   {program}, QStringLiteral("leer los programas"));
    const bool found = existing.next();
    // Ends the SELECT before the write, so that no read is left active on the connection.
    existing.finish();
    if (found) {
        m_db.exec(QStringLiteral("UPDATE app_program SET path = ? WHERE code = ?"), {path, program},
                  QStringLiteral("cambiar el programa"));
    } else {
        m_db.exec(QStringLiteral("INSERT INTO app_program (code, path) VALUES (?, ?)"),
                  {program, path}, QStringLiteral("registrar el programa"));
    }
}

// Needs the program registered through setProgramPath() first; repeating a grant changes nothing.
// No cached session has to be dropped, because programPath() reads the grant from the database at
// every call.
void Accounts::grantProgram(const QString &code, const QString &program)
{
    requireAccount(code);
    const QString normalized = normalizeCode(code);
    QSqlQuery known = m_db.exec(QStringLiteral("SELECT 1 FROM app_program WHERE code = ?"),
                                {program}, QStringLiteral("leer los programas"));
    if (!known.next())
        throw RemoteError(ErrorCode::NotFound,
                          QStringLiteral("No existe el programa %1.").arg(program));
    known.finish();
    QSqlQuery existing = m_db.exec(
        QStringLiteral("SELECT 1 FROM app_account_program WHERE account = ? AND program = ?"),
        {normalized, program}, QStringLiteral("leer los programas de la cuenta"));
    if (existing.next())
        return;
    existing.finish();
    m_db.exec(QStringLiteral("INSERT INTO app_account_program (account, program) VALUES (?, ?)"),
              {normalized, program}, QStringLiteral("asignar el programa"));
}

void Accounts::revokeProgram(const QString &code, const QString &program)
{
    m_db.exec(QStringLiteral("DELETE FROM app_account_program WHERE account = ? AND program = ?"),
              {normalizeCode(code), program}, QStringLiteral("quitar el programa"));
}

std::optional<QString> Accounts::programPath(const QString &code, const QString &program)
{
    // The inner join yields a row only when the program is both registered and granted, so an
    // empty result does not tell which of the two is missing.
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT p.path FROM app_program p JOIN app_account_program r "
                       "ON r.program = p.code WHERE r.account = ? AND p.code = ?"),
        {normalizeCode(code), program}, QStringLiteral("leer los programas de la cuenta"));
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

} // namespace appserver
