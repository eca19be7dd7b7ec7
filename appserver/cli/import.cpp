// vandra-appserver import: reference data from a CSV file, and the
// parameter rows with their associated companies, all lines or none.
#include "appserver/cli/command.h"

#include "appserver/data/csvimport.h"
#include "appserver/data/parameterfile.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver::cli {

using platform::core::counted;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The file's bytes. Only a regular file: a FIFO would wait for a writer and
// a device (/dev/zero) never ends; and never more than an import takes,
// whatever size the file states.
QByteArray readCsvFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: opening a FIFO waits for its writer otherwise.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw RemoteError(ErrorCode::NotFound,
                          QStringLiteral("No se pudo leer %1: %2.")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The QFile takes over the descriptor and closes it when it goes out of scope, so the throws
    // below need no close of their own.
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info = {};
    // Asks about the open descriptor, not the path, so the file checked is the very one read
    // below, even if the name has since been given to another file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw RemoteError(
            ErrorCode::Invalid,
            QStringLiteral("%1 no es un archivo normal; indique un archivo CSV.").arg(path));
    }
    // One byte over the limit is asked for, to tell a file that just fits from one that is too
    // big: exactly kMaxBytes bytes are accepted, while kMaxBytes + 1 or more read back as
    // kMaxBytes + 1 and are refused. Memory use stays bounded either way.
    const QByteArray csv = file.read(appserver::CsvImport::kMaxBytes + 1);
    if (csv.size() > appserver::CsvImport::kMaxBytes) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El archivo %1 es demasiado grande (más de %2 MiB).")
                              .arg(path)
                              .arg(appserver::CsvImport::kMaxBytes / (1024 * 1024)));
    }
    return csv;
}

// Prints the refused lines (the first ones) and says nothing was stored.
int refused(const QStringList &lines)
{
    // Limits the lines printed, while the heading counts them all: with 120 refused lines it says
    // 120, prints 50 and ends with "... y 70 más". The 1 returned below is the exit status of both
    // kinds of import.
    constexpr int shown = 50;
    err() << QStringLiteral("No se cargó nada: %1.\n")
                 .arg(counted(lines.size(), QStringLiteral("línea rechazada"),
                              QStringLiteral("líneas rechazadas")));
    for (const QString &line : lines.mid(0, shown))
        err() << line << '\n';
    if (lines.size() > shown)
        err() << QStringLiteral("... y %1 más.\n").arg(lines.size() - shown);
    return 1;
}

// "A", "A y B", "A, B y C".
QString spanishList(const QStringList &items)
{
    // Covers the empty list too, which gives an empty text; last() below needs at least one item.
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") +
           items.last();
}

// Loads one or both parameter tables in a single load() call, in the name of an account.
// Arguments, account option and files are all checked before the database is opened, so a wrong
// path costs no connection.
int importParameters(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    const QList<std::pair<QString, QString>> names = parameterFiles(args, QStringLiteral("import"));
    if (!parser.isSet(o.account)) {
        usage(QStringLiteral("Indique --account CUENTA: las filas de parámetros se cargan como "
                             "cambios de esa cuenta, dentro de sus empresas, y llevan su sello."));
    }
    // Both files are read whole into memory before loading starts, so an unreadable second file
    // stops the command before the first has been handed over.
    QList<appserver::ParameterFile::File> files;
    for (const auto &[table, path] : names)
        files.append({table, path, readCsvFile(path)});
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    // The session carries the account's companies; load() receives it along with the files, so the
    // account has to be resolved first.
    const appserver::Session session = accountSession(db, parser.value(o.account));
    const bool update = parser.isSet(o.update);
    // A long load says how far it got, on a terminal only (a log would
    // fill with it).
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Set by the callback, which holds it by reference, so it tells whether a progress line is on
    // the screen. It stays false when standard error is no terminal or load() never reports.
    bool shown = false;
    const auto progress = [terminal, &shown](qsizetype done, qsizetype total) {
        if (!terminal)
            return;
        shown = true;
        // The carriage return puts each report over the previous one on the same line; with no
        // newline in the text, an explicit flush is needed for it to show.
        err() << QStringLiteral("\rRevisadas %1 de %2 líneas...").arg(done).arg(total);
        err().flush();
    };
    const auto result = appserver::ParameterFile::load(
        db, session, files,
        update ? appserver::CsvImport::Mode::InsertOrUpdate : appserver::CsvImport::Mode::Insert,
        progress);
    if (shown) {
        // Returns to the start of the line and erases to its end. This has to come before the
        // refused lines, which also go to err() and would otherwise start on top of the progress
        // text.
        err() << QStringLiteral("\r\033[K"); // the progress line goes
        err().flush();
    }

    if (!result.refused.isEmpty())
        return refused(result.refused);
    for (const appserver::ParameterFile::Counts &counts : result.counts) {
        // With --update, 3 new, 2 updated and 4 unchanged rows read "3 filas nuevas, 2 filas
        // actualizadas y 4 filas sin cambios". Zero unchanged rows are left out, but zero updated
        // rows are still said. A plain insert has the one count, worded as loaded rows.
        QStringList parts{counted(
            counts.inserted, update ? QStringLiteral("fila nueva") : QStringLiteral("fila cargada"),
            update ? QStringLiteral("filas nuevas") : QStringLiteral("filas cargadas"))};
        if (update) {
            parts.append(counted(counts.updated, QStringLiteral("fila actualizada"),
                                 QStringLiteral("filas actualizadas")));
            if (counts.unchanged > 0)
                parts.append(counted(counts.unchanged, QStringLiteral("fila sin cambios"),
                                     QStringLiteral("filas sin cambios")));
        }
        out() << QStringLiteral("%1 en %2.\n").arg(spanishList(parts), counts.table);
    }
    // Tells the operator that values present in the file were not used: the rows carry this
    // account and the time of the load instead.
    if (!result.ignoredColumns.isEmpty()) {
        out() << (result.ignoredColumns.size() == 1
                      ? QStringLiteral("La columna %1 del archivo no se carga")
                      : QStringLiteral("Las columnas %1 del archivo no se cargan"))
                     .arg(spanishList(result.ignoredColumns))
              << QStringLiteral(": cada fila lleva la cuenta %1 y la hora de la carga.\n")
                     .arg(session.account.code);
    }
    out().flush();
    return 0;
}

} // namespace

int runImport(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    // Branches off before the size check because a parameter import may name two tables and two
    // files, five arguments in all, which the check for three would refuse.
    if (!appserver::ParameterFile::tableNamed(args.value(1)).isEmpty())
        return importParameters(parser, o, args);
    if (args.size() != 3)
        usage(QStringLiteral("Indique la tabla y el archivo CSV (%1).")
                  .arg((appserver::CsvImport::tables() + appserver::ParameterFile::tables())
                           .join(QStringLiteral(", "))));
    // Read before the database is opened, as for the parameter tables, so a missing or oversized
    // file fails early.
    const QByteArray csv = readCsvFile(args.at(2));
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    const bool update = parser.isSet(o.update);
    const auto result = appserver::CsvImport::run(
        db, args.at(1), csv,
        update ? appserver::CsvImport::Mode::InsertOrUpdate : appserver::CsvImport::Mode::Insert,
        args.at(2));
    if (!result.refused.isEmpty())
        return refused(result.refused);
    // Only --update can change existing rows, so the updated count is shown just in that mode.
    if (update) {
        out() << QStringLiteral("%1 y %2 en %3.\n")
                     .arg(counted(result.stored, QStringLiteral("fila nueva"),
                                  QStringLiteral("filas nuevas")),
                          counted(result.updated, QStringLiteral("fila actualizada"),
                                  QStringLiteral("filas actualizadas")),
                          args.at(1));
    } else {
        out() << QStringLiteral("%1 en %2.\n")
                     .arg(counted(result.stored, QStringLiteral("fila cargada"),
                                  QStringLiteral("filas cargadas")),
                          args.at(1));
    }
    out().flush();
    return 0;
}

} // namespace appserver::cli
