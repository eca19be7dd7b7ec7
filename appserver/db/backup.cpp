/*
 * Copies an SQLite database that may be in use into a new file, by way of a partial file beside
 * it. The source and target are checked first; then the partial file is created, filled through
 * SQLite's backup API, checked for integrity and renamed to the target. A scope guard deletes the
 * partial file if an exception leaves the function after its creation, and the connections close
 * through their destructors.
 */
#include "appserver/db/backup.h"

#include "appserver/db/databaseurl.h"
#include "platform/remote/remoteerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// SQLite usually hands out a handle even when opening fails, and that handle must be closed too.
// Owning it here covers that path, and closing a null handle does nothing.
struct Connection
{
    sqlite3 *handle = nullptr;
    ~Connection() { sqlite3_close_v2(handle); }
};

// The message belongs to the handle, so it is read here while the caller's Connection is still
// open. A null handle means SQLite could not even allocate one.
[[noreturn]] void fail(const QString &what, sqlite3 *handle)
{
    QString why = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : "sin memoria");
    // The usual causes of a failed write, said in the operator's words.
    const int error = handle ? sqlite3_system_errno(handle) : 0;
    if (error == EFBIG)
        why = QStringLiteral("el archivo llegó al tamaño máximo que el proceso puede escribir "
                             "(ulimit -f)");
    else if (error == ENOSPC || (handle && sqlite3_errcode(handle) == SQLITE_FULL))
        why = QStringLiteral("no queda espacio en el disco");
    throw RemoteError(ErrorCode::Database, QStringLiteral("No se pudo %1: %2.").arg(what, why));
}

} // namespace

void backupDatabase(const DatabaseUrl &source, const QString &target)
{
    if (source.kind() != DatabaseUrl::Kind::Sqlite) {
        throw RemoteError(ErrorCode::BadRequest,
                          QStringLiteral("La copia de seguridad de una base PostgreSQL se hace con "
                                         "pg_dump (vea docs/operations.md)."));
    }
    const QFileInfo targetInfo(target);
    // A link (even one to nowhere) would let whoever made it choose where
    // the copy, accounts included, is written.
    if (targetInfo.isSymLink()) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("%1 es un enlace simbólico; indique un archivo nuevo, no "
                                         "un enlace.")
                              .arg(QDir::toNativeSeparators(target)));
    }
    // exists() follows links and is false for one that leads nowhere, so only the link test above
    // catches that case.
    if (targetInfo.exists()) {
        throw RemoteError(ErrorCode::Duplicate,
                          QStringLiteral("El archivo %1 ya existe; indique uno nuevo.")
                              .arg(QDir::toNativeSeparators(target)));
    }
    if (!QFileInfo::exists(source.target())) {
        throw RemoteError(
            ErrorCode::NotFound,
            QStringLiteral("No existe la base de datos %1.").arg(source.displayName()));
    }
    // In the target's own directory, so the final rename stays within one file system: "/b/c.db"
    // is first written as "/b/c.db.parcial".
    const QString partial = targetInfo.absoluteFilePath() + QStringLiteral(".parcial");
    const QByteArray partialName = QFile::encodeName(partial);
    // A leftover from an interrupted run would also make the O_EXCL creation below fail.
    QFile::remove(partial); // a link of that name goes, not what it points to
    // The copy holds the accounts' password hashes: only its owner reads it,
    // whatever the umask. SQLite gives its journal the same mode.
    const int created =
        ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created < 0) {
        throw RemoteError(ErrorCode::Database,
                          QStringLiteral("No se pudo crear la copia %1: %2.")
                              .arg(QDir::toNativeSeparators(partial),
                                   QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(created);
    // Whatever fails from here on leaves nothing half written behind.
    auto removePartial = qScopeGuard([&partial] {
        // The empty suffix is the partial file itself. The guard is declared before the
        // connections, so on an exception they are closed before their files are removed.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(partial + QLatin1String(suffix));
    });

    Connection from;
    if (sqlite3_open_v2(QFile::encodeName(source.target()).constData(), &from.handle,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(QStringLiteral("abrir la base de datos"), from.handle);
    sqlite3_busy_timeout(from.handle, 10000);
    {
        Connection to;
        // Without SQLITE_OPEN_CREATE the file must already exist, so SQLite writes into the one
        // created above with mode 0600 and makes none with another mode.
        if (sqlite3_open_v2(partialName.constData(), &to.handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            fail(QStringLiteral("crear la copia"), to.handle);
        sqlite3_backup *backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
        if (!backup)
            fail(QStringLiteral("empezar la copia"), to.handle);
        // All pages in one step: one read transaction, so the copy is one
        // consistent state however busy the writers are.
        int rc = SQLITE_OK;
        // Only a busy or locked database is tried again, with 100 pauses of 100 ms at most, about
        // 10 seconds besides the busy timeout. Success is SQLITE_DONE, not SQLITE_OK, and it ends
        // the loop like any other error.
        for (int attempt = 0; attempt < 100; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            sqlite3_sleep(100);
        }
        sqlite3_backup_finish(backup);
        // The last step's result decides: sqlite3_backup_finish() can return SQLITE_OK for a copy
        // that was given up while busy.
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("copiar la base de datos"), to.handle);
        // If the check cannot be prepared or run, the verdict stays empty, which is not "ok"
        // either, so the copy is refused. The text is copied into the QString before the statement
        // that owns it is finalized.
        sqlite3_stmt *check = nullptr;
        QString verdict;
        if (sqlite3_prepare_v2(to.handle, "PRAGMA integrity_check", -1, &check, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
        if (verdict != QLatin1String("ok")) {
            throw RemoteError(
                ErrorCode::Database,
                QStringLiteral("La copia no pasó la revisión de integridad: %1.").arg(verdict));
        }
    }
    // The copy's connection was closed at the end of the block above. QFile::rename() does not
    // overwrite, so a target that appeared in the meantime is kept and the call fails.
    if (!QFile::rename(partial, targetInfo.absoluteFilePath())) {
        throw RemoteError(ErrorCode::Database, QStringLiteral("No se pudo dejar la copia en %1.")
                                                   .arg(QDir::toNativeSeparators(target)));
    }
    removePartial.dismiss();
}

} // namespace appserver
