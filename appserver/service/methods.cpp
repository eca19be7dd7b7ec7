/*
 * Answers the three methods a client can call by name. Methods::call() picks the function by name,
 * and that function checks its arguments, throwing a RemoteError on a bad one, before it touches
 * the database. The answer has one slot per argument of the request, filled only for values handed
 * back by reference, and a separate function result. The two note methods share the table app_note
 * and the company check on the row key.
 */
#include "appserver/service/methods.h"

#include "appserver/auth/accounts.h"
#include "appserver/auth/sodium.h"
#include "appserver/db/catalog.h"
#include "platform/core/commatext.h"
#include "platform/remote/remoteerror.h"

#include <QDateTime>

#include <chrono>

#include <sodium.h>

namespace appserver {

using platform::core::joinCommaText;
using platform::core::splitCommaText;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;
using platform::remote::protocol::CallAnswer;
using platform::remote::protocol::CallRequest;

namespace {

const QString kProgramPaths = QStringLiteral("BuscarPathProgramaArreglo");
const QString kReadNotes = QStringLiteral("LeerNotas");
const QString kAddNote = QStringLiteral("AgregarNota");

// Runs first in each method, because the code after it indexes request.args without a range check.
// The count must match exactly: an extra argument is refused like a missing one.
void requireArgs(const CallRequest &request, const QString &method, qsizetype count)
{
    if (request.args.size() != count) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("%1 espera %2 argumentos y recibió %3.")
                              .arg(method)
                              .arg(count)
                              .arg(request.args.size()));
    }
}

// Takes argument `index`, counted from 0, while the messages count from 1: index 2 is reported as
// argument 3. The text comes back untrimmed, so outer spaces count towards `maxLength` and stay in
// what is stored or matched.
QString textArg(const CallRequest &request, const QString &method, int index, int maxLength,
                const QString &what)
{
    const QVariant &value = request.args[index];
    if (value.typeId() != QMetaType::QString) {
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("El argumento %1 de %2 (%3) debe ser "
                                                             "un texto.")
                                                  .arg(index + 1)
                                                  .arg(method, what));
    }
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) {
        throw RemoteError(ErrorCode::Invalid, QStringLiteral("El argumento %1 de %2 (%3) está "
                                                             "vacío.")
                                                  .arg(index + 1)
                                                  .arg(method, what));
    }
    if (text.size() > maxLength) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El argumento %1 de %2 (%3) admite como máximo %4 "
                                         "caracteres.")
                              .arg(index + 1)
                              .arg(method, what)
                              .arg(maxLength));
    }
    return text;
}

CallAnswer programPaths(Database &db, const Session &session, const CallRequest &request)
{
    requireArgs(request, kProgramPaths, 5);
    // Positions count from 0, so 4 is the fifth argument. The paths have no other way back, as
    // this method sets no function result.
    if (!request.byReference.contains(4)) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El argumento 5 de %1 (el resultado) debe pasarse por "
                                         "referencia.")
                              .arg(kProgramPaths));
    }
    const QVariant &codes = request.args[0];
    const QVariantList codeArray = codes.toList();
    // toList() also converts other types, a QStringList for one, so the type itself is tested.
    // isEmpty() comes before first(), which needs an element.
    if (codes.typeId() != QMetaType::QVariantList || codeArray.isEmpty() ||
        codeArray.first().typeId() != QMetaType::QString) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El argumento 1 de %1 debe ser un arreglo cuyo primer "
                                         "elemento es el texto de los códigos de programa.")
                              .arg(kProgramPaths));
    }
    // The credentials text names the user first; it must be the session's
    // account. The rest of it (a password among it) is not read.
    const QVariant &credentials = request.args[1];
    if (credentials.typeId() != QMetaType::QString) {
        throw RemoteError(
            ErrorCode::Invalid,
            QStringLiteral("El argumento 2 de %1 debe ser un texto.").arg(kProgramPaths));
    }
    // Takes what stands before the first space: "ana x y" gives "ana", compared as "ANA". Only the
    // sent name is put in upper case, so the session's code must already be in upper case to
    // match.
    const QString user = credentials.toString().section(QLatin1Char(' '), 0, 0);
    if (user.trimmed().toUpper() != session.account.code) {
        throw RemoteError(ErrorCode::Forbidden,
                          QStringLiteral("El usuario de la llamada a %1 no es el de la sesión "
                                         "abierta.")
                              .arg(kProgramPaths));
    }

    Accounts accounts(db);
    QStringList paths;
    // Each entry adds exactly one path, so the answer lines up with the codes by position. A blank
    // entry skips the lookup, and a lookup without a value becomes an empty path instead of an
    // error.
    for (const QString &code : splitCommaText(codeArray.first().toString())) {
        const QString trimmed = code.trimmed();
        paths.append(trimmed.isEmpty()
                         ? QString()
                         : accounts.programPath(session.account.code, trimmed).value_or(QString()));
    }

    CallAnswer answer;
    // Starts with five invalid variants; a position not filled below goes back that way. Position
    // 1, the credentials, is not filled even when passed by reference.
    answer.args = QVariantList(request.args.size());
    if (request.byReference.contains(0))
        answer.args[0] = request.args[0];
    if (request.byReference.contains(2))
        answer.args[2] = session.account.type;
    if (request.byReference.contains(3))
        answer.args[3] = session.account.code;
    answer.args[4] = QVariantList{joinCommaText(paths)};
    return answer;
}

QVariantMap note(const QString &author, const QDateTime &time, const QString &text)
{
    return QVariantMap{{QStringLiteral("autor"), author},
                       {QStringLiteral("fecha"), time},
                       {QStringLiteral("texto"), text}};
}

// A note's row key starts with the code of the row's company and a '|'; the
// account may only read and write notes of the companies it may use.
void checkNoteCompany(const Session &session, const QString &key)
{
    // "1|2025" has its bar at 1 and gives company 1. Without a bar (-1), or with one at the start
    // (0), toInt() does not run and `number` stays false, so these are refused like a prefix that
    // is no integer.
    const qsizetype bar = key.indexOf(u'|');
    bool number = false;
    const int company = bar > 0 ? key.left(bar).toInt(&number) : 0;
    if (!number) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("La llave de la nota debe empezar por el código de la "
                                         "empresa seguido de '|'."));
    }
    if (!session.mayUseCompany(company)) {
        throw RemoteError(
            ErrorCode::Forbidden,
            QStringLiteral("No tiene permiso para las notas de la empresa %1.").arg(company));
    }
}

CallAnswer readNotes(Database &db, const Session &session, const CallRequest &request)
{
    requireArgs(request, kReadNotes, 3);
    const QString form = textArg(request, kReadNotes, 0, 60, QStringLiteral("forma"));
    const QString field = textArg(request, kReadNotes, 1, 60, QStringLiteral("campo"));
    const QString key = textArg(request, kReadNotes, 2, 200, QStringLiteral("llave"));
    checkNoteCompany(session, key);
    // The dialect needs the column's definition to turn the stored value into a date. Both lookups
    // are dereferenced at once, so the catalog must keep app_note and its column created.
    const ColumnDef &created =
        *Catalog::table(QStringLiteral("app_note"))->column(QStringLiteral("created"));
    QSqlQuery query = db.exec(QStringLiteral("SELECT author, created, body FROM app_note "
                                             "WHERE form = ? AND field = ? AND row_key = ? "
                                             "ORDER BY created, id"),
                              {form, field, key}, QStringLiteral("leer las notas"));
    // Stays an empty list when nothing matches: a row without notes is an answer, not an error.
    QVariantList notes;
    while (query.next()) {
        notes.append(note(query.value(0).toString(),
                          db.dialect().fromDatabase(created, query.value(1)).toDateTime(),
                          query.value(2).toString()));
    }
    CallAnswer answer;
    answer.args = QVariantList(request.args.size());
    answer.result = notes;
    return answer;
}

CallAnswer addNote(Database &db, const Session &session, const CallRequest &request)
{
    requireArgs(request, kAddNote, 4);
    const QString form = textArg(request, kAddNote, 0, 60, QStringLiteral("forma"));
    const QString field = textArg(request, kAddNote, 1, 60, QStringLiteral("campo"));
    const QString key = textArg(request, kAddNote, 2, 200, QStringLiteral("llave"));
    checkNoteCompany(session, key);
    const QString text = textArg(request, kAddNote, 3, 4000, QStringLiteral("texto de la nota"));
    const ColumnDef &created =
        *Catalog::table(QStringLiteral("app_note"))->column(QStringLiteral("created"));
    // Read once for both the insert and the answer, so both carry the same time; the stored row is
    // not read back.
    const QDateTime now = QDateTime::currentDateTime();
    // Ids grow with time (microseconds, and two random bits against another
    // server process in the same microsecond), so notes added within one
    // millisecond still list in the order they were added. 53 bits: a JSON
    // number holds them exactly.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The shift frees the two low bits for a random 0 to 3: microsecond 1000 gives an id from 4000
    // to 4003, and the next one starts at 4004, so the random part cannot put a later microsecond
    // first.
    const qint64 id = ((micros << 2) | qint64(randombytes_uniform(4))) & ((qint64(1) << 53) - 1);
    db.requireWritable();
    db.exec(
        QStringLiteral("INSERT INTO app_note (id, form, field, row_key, author, created, body) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {id, form, field, key, session.account.code, db.dialect().toDatabase(created, now), text},
        QStringLiteral("guardar la nota"));
    CallAnswer answer;
    answer.args = QVariantList(request.args.size());
    answer.result = note(session.account.code, now, text);
    return answer;
}

} // namespace

// addNote() draws random numbers from libsodium, which must be initialised before use, so that is
// seen to here, ahead of any call(). Only a reference to `db` is kept, so it must outlive this
// object.
Methods::Methods(Database &db) : m_db(db)
{
    requireSodium();
}

// Names match without regard to case, so "leernotas" reaches readNotes(). A RemoteError passes
// through to the caller; in a batch it becomes the answer of that one call, unless the connection
// is lost.
CallAnswer Methods::call(const Session &session, const CallRequest &request)
{
    if (request.method.compare(kProgramPaths, Qt::CaseInsensitive) == 0)
        return programPaths(m_db, session, request);
    if (request.method.compare(kReadNotes, Qt::CaseInsensitive) == 0)
        return readNotes(m_db, session, request);
    if (request.method.compare(kAddNote, Qt::CaseInsensitive) == 0)
        return addNote(m_db, session, request);
    throw RemoteError(
        ErrorCode::NotFound,
        QStringLiteral("El servidor de aplicaciones no tiene el método «%1».").arg(request.method));
}

} // namespace appserver
