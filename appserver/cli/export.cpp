// vandra-appserver export: the parameter rows and their associated companies
// as CSV files an operator can edit and load again with import.
#include "appserver/cli/command.h"

#include "appserver/data/parameterfile.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <optional>

namespace appserver::cli {

using platform::core::counted;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// The companies whose rows are written: --company, within the companies of
// --account when it is given; every company without either.
std::optional<QList<int>> companiesOf(const QCommandLineParser &parser, const Options &o,
                                      appserver::Database &db)
{
    // No value means every company. An account with no companies gives an empty list instead, so
    // the two must stay distinct: collapsing empty into no value would widen the export to
    // everything.
    std::optional<QList<int>> companies;
    if (parser.isSet(o.account)) {
        const appserver::Session session = accountSession(db, parser.value(o.account));
        companies.emplace();
        for (const auto &company : session.companies)
            companies->append(company.code);
    }
    if (parser.isSet(o.company)) {
        // The accepted range is that of a signed 16-bit integer, and history export uses the same
        // bounds for --company. The list can hold a value here only if --account was given, so the
        // message below can name that account.
        const int company = number(parser, o.company, -32768, 32767);
        if (companies && !companies->contains(company)) {
            throw RemoteError(ErrorCode::Forbidden,
                              QStringLiteral("La cuenta %1 no puede usar la empresa %2.")
                                  .arg(parser.value(o.account).toUpper())
                                  .arg(company));
        }
        // Replaces the account's list rather than adding to it: an account with companies 1, 2 and
        // 3 and --company 2 leaves just 2.
        companies = QList<int>{company};
    }
    return companies;
}

} // namespace

// Paths are checked first, then both tables are read into temporary files, and only then do the
// files take their final names. An exception before the commit loop leaves no target file, because
// a QSaveFile destroyed without commit() discards what it wrote.
int runExport(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    const QList<std::pair<QString, QString>> names = parameterFiles(args, QStringLiteral("export"));
    for (const auto &[table, path] : names) {
        // Checked for each path before the database is opened. It matters again below, where a
        // failed commit removes files by name.
        if (QFileInfo::exists(path)) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("El archivo %1 ya existe; indique otro.").arg(path));
        }
    }
    // Compared as absolute paths, so a.csv and /tmp/a.csv count as the same file when run from
    // /tmp. With one path for both tables, the second commit would replace the first table's rows.
    if (names.size() == 2 && QFileInfo(names[0].second).absoluteFilePath() ==
                                 QFileInfo(names[1].second).absoluteFilePath())
        usage(QStringLiteral("Indique un archivo distinto para cada tabla."));
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    const std::optional<QList<int>> companies = companiesOf(parser, o, db);

    // Both tables from one snapshot, so every associated company written
    // has its parameter row in the other file.
    db.exec(db.dialect().beginReadSql(), {}, QStringLiteral("leer los parámetros"));
    // Held by pointer because a QSaveFile can be neither copied nor moved, and all of them must
    // stay open until the commit loop.
    std::vector<std::unique_ptr<QSaveFile>> files;
    QList<qint64> written;
    for (const auto &[table, path] : names) {
        // Each file is written whole or not at all.
        files.push_back(std::make_unique<QSaveFile>(path));
        if (!files.back()->open(QIODevice::WriteOnly)) {
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("No se pudo crear el archivo %1: %2")
                                  .arg(path, files.back()->errorString()));
        }
        written.append(appserver::ParameterFile::write(db, table, companies, *files.back()));
    }
    // Both tables are fully read by now, so the snapshot ends before the files are put in place.
    db.exec(QStringLiteral("COMMIT"), {}, QStringLiteral("leer los parámetros"));
    // If the second commit fails (i = 1), the inner loop removes names[0]. If the first fails, it
    // has nothing to remove, and the second file is dropped uncommitted.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->commit()) {
            const QString error = files[i]->errorString();
            // Both files or neither.
            for (std::size_t j = 0; j < i; ++j)
                QFile::remove(names[qsizetype(j)].second);
            throw RemoteError(ErrorCode::Invalid,
                              QStringLiteral("No se pudo escribir el archivo %1: %2")
                                  .arg(names[qsizetype(i)].second, error));
        }
    }
    // Reported only once both files are in place; written and names were filled in the same order,
    // so one index serves both.
    for (qsizetype i = 0; i < names.size(); ++i) {
        out() << QStringLiteral("%1 de %2 en %3.\n")
                     .arg(counted(written[i], QStringLiteral("fila"), QStringLiteral("filas")),
                          names[i].first, names[i].second);
    }
    out().flush();
    return 0;
}

} // namespace appserver::cli
