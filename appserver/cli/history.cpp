// vandra-appserver history: checks the chain of the change history, and
// exports a period of it as CSV.
#include "appserver/cli/command.h"

#include "appserver/db/database.h"
#include "appserver/db/history.h"
#include "appserver/db/schema.h"
#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSaveFile>

namespace appserver::cli {

using platform::core::counted;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// A required date option. A missing option, a malformed text or an impossible day such as
// 2023-02-30 ends in usage(), so callers get a valid date and need no check of their own.
QDate dateOf(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (!parser.isSet(option))
        usage(QStringLiteral("Indique --%1 AAAA-MM-DD.").arg(option.names().constFirst()));
    const QString text = parser.value(option);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        usage(QStringLiteral("La fecha «%1» de --%2 no es válida; escríbala como AAAA-MM-DD.")
                  .arg(text, option.names().constFirst()));
    }
    return date;
}

// The return value becomes the exit status: 0 for an intact chain, 1 when there is any fault, so a
// script can act on it without reading the text. The good result goes to out(), the faults and
// their summary to err().
int verify(appserver::Database &db)
{
    const History::Verification check = History::verify(db);
    if (check.faults.isEmpty()) {
        out() << QStringLiteral("Historial íntegro: %1; huella de la última: %2.\n")
                     .arg(counted(check.entries, QStringLiteral("entrada"),
                                  QStringLiteral("entradas")),
                          check.lastHash);
        out().flush();
        return 0;
    }
    // Caps the listing, not the count: with 53 faults, 50 are printed, then "... y 3 más", and the
    // summary still says 53.
    constexpr int shown = 50;
    for (const QString &fault : check.faults.mid(0, shown))
        err() << fault << '\n';
    if (check.faults.size() > shown)
        err() << QStringLiteral("... y %1 más.\n").arg(check.faults.size() - shown);
    err() << QStringLiteral("El historial no está íntegro: %1 en %2.\n")
                 .arg(
                     counted(check.faults.size(), QStringLiteral("problema"),
                             QStringLiteral("problemas")),
                     counted(check.entries, QStringLiteral("entrada"), QStringLiteral("entradas")));
    return 1;
}

int exportCsv(const QCommandLineParser &parser, const Options &o, appserver::Database &db,
              const QString &path)
{
    History::ExportFilter filter;
    filter.from = dateOf(parser, o.from);
    filter.to = dateOf(parser, o.to);
    // Equal dates pass, so a period may start and end on the same day.
    if (filter.from > filter.to)
        usage(QStringLiteral("La fecha de --from es posterior a la de --to."));
    // Without --company the filter's company stays as constructed; no number stands in for "all",
    // since negative codes and zero are within the accepted range.
    if (parser.isSet(o.company))
        filter.company = number(parser, o.company, -32768, 32767);
    // QSaveFile replaces an existing target when it commits, so without this check an earlier
    // export would be overwritten.
    if (QFileInfo::exists(path)) {
        throw RemoteError(ErrorCode::Invalid,
                          QStringLiteral("El archivo %1 ya existe; indique otro.").arg(path));
    }
    // Written whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw RemoteError(
            ErrorCode::Invalid,
            QStringLiteral("No se pudo crear el archivo %1: %2").arg(path, file.errorString()));
    }
    // Goes to the temporary file behind QSaveFile. If the export throws, the file is destroyed
    // uncommitted and nothing appears at the path.
    const qint64 entries = History::exportCsv(db, filter, file);
    // Write errors that QSaveFile noted along the way also surface here, so the success message
    // must wait for this call.
    if (!file.commit()) {
        throw RemoteError(
            ErrorCode::Invalid,
            QStringLiteral("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
    }
    out() << QStringLiteral("%1 en %2.\n")
                 .arg(counted(entries, QStringLiteral("entrada del historial escrita"),
                              QStringLiteral("entradas del historial escritas")),
                      path);
    out().flush();
    return 0;
}

} // namespace

int runHistory(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    const QString what = args.value(1);
    // The command itself is args[0], so verify needs exactly two arguments and export three.
    // value(1) gives an empty string when the subcommand is missing, which matches neither. The
    // shape is settled before the database is opened, and at(2) below relies on it.
    if (!((what == QLatin1String("verify") && args.size() == 2) ||
          (what == QLatin1String("export") && args.size() == 3)))
        usage(QStringLiteral("Use «history verify» o «history export --from FECHA --to FECHA "
                             "ARCHIVO.csv»."));
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    // Both subcommands need the current schema, so it is required once here, before either of them
    // touches the history.
    appserver::Schema::requireCurrent(db);
    return what == QLatin1String("verify") ? verify(db) : exportCsv(parser, o, db, args.at(2));
}

} // namespace appserver::cli
