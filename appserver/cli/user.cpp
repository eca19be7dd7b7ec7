// vandra-appserver user: the accounts and what each may use.
#include "appserver/cli/command.h"

#include "appserver/auth/accounts.h"
#include "appserver/cli/passwordinput.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QCommandLineParser>
#include <QSqlQuery>

#include <csignal>

namespace appserver::cli {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// One line per account: code, name, type, state, companies, programs.
int listUsers(appserver::Database &db)
{
    // Runs a one-column query for a single account and joins its values, as in "1, 2", or gives
    // "ninguna" when no row comes back. The caller owns the QSqlQuery, and each call replaces what
    // it held. The SQL needs exactly one placeholder, which is bound to the account code.
    const auto column = [](QSqlQuery &query, const QString &sql, const QString &code,
                           appserver::Database &database) {
        QStringList values;
        query = database.exec(sql, {code}, QStringLiteral("leer los permisos de la cuenta"));
        while (query.next())
            values.append(query.value(0).toString().trimmed());
        return values.isEmpty() ? QStringLiteral("ninguna") : values.join(QStringLiteral(", "));
    };
    QSqlQuery accounts =
        db.exec(QStringLiteral("SELECT code, name, type, disabled FROM app_account ORDER BY code"),
                {}, QStringLiteral("leer las cuentas"));
    struct Row
    {
        QString code, name, type, state;
    };
    // The accounts are copied out first, so their result has been read to its end before the loop
    // below starts its own queries for companies and programs.
    QList<Row> rows;
    while (accounts.next()) {
        rows.append({accounts.value(0).toString().trimmed(), accounts.value(1).toString().trimmed(),
                     accounts.value(2).toString().trimmed(),
                     accounts.value(3).toInt() != 0 ? QStringLiteral("deshabilitada")
                                                    : QStringLiteral("habilitada")});
    }
    if (rows.isEmpty()) {
        out() << QStringLiteral("No hay cuentas; créelas con «user add».\n");
        out().flush();
        return 0;
    }
    // Negative widths align to the left: "ANA" in a field of 8 gets five blanks after it, while a
    // longer text is not cut and pushes the rest of its line to the right. The row format further
    // down must keep the same widths, or the headings no longer stand over their columns.
    out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                 .arg(QStringLiteral("Cuenta"), -8)
                 .arg(QStringLiteral("Nombre"), -30)
                 .arg(QStringLiteral("Tipo"), -5)
                 .arg(QStringLiteral("Estado"), -13)
                 .arg(QStringLiteral("Empresas"), -16)
                 .arg(QStringLiteral("Programas"));
    for (const Row &row : std::as_const(rows)) {
        QSqlQuery query;
        const QString companies = column(
            query,
            QStringLiteral(
                "SELECT cod_empr FROM app_account_company WHERE account = ? ORDER BY cod_empr"),
            row.code, db);
        const QString programs = column(
            query,
            QStringLiteral(
                "SELECT program FROM app_account_program WHERE account = ? ORDER BY program"),
            row.code, db);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(row.code, -8)
                     .arg(row.name, -30)
                     .arg(row.type, -5)
                     .arg(row.state, -13)
                     .arg(companies, -16)
                     .arg(programs);
    }
    out().flush();
    return 0;
}

} // namespace

// args holds the command word, the order, the account code and then the rest, so a listing has
// exactly two entries. The checks rely on usage() not returning: with fewer than three entries and
// no listing, args.at(2) below would be out of range.
int runUser(const QCommandLineParser &parser, const Options &o, QStringList &args)
{
    if (args.size() == 2 && args.at(1) == QLatin1String("list")) {
        appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                               appserver::Database::OpenMode::Existing);
        appserver::Schema::requireCurrent(db);
        return listUsers(db);
    }
    if (args.size() < 3)
        usage(QStringLiteral("Indique la orden de user y el código de la cuenta."));
    const QString action = args.at(1);
    // The lookups, the session delete and the messages all use this normalized code, so one
    // spelling runs through the whole order.
    const QString code = appserver::Accounts::normalizeCode(args.at(2));
    const QStringList rest = args.mid(3);
    appserver::Database db(appserver::DatabaseUrl::parse(databaseOf(parser, o, args)),
                           appserver::Database::OpenMode::Existing);
    appserver::Schema::requireCurrent(db);
    appserver::Accounts accounts(db);

    const auto noMore = [&] {
        if (!rest.isEmpty())
            usage(QStringLiteral("user %1 no lleva más argumentos.").arg(action));
    };
    // A changed password or a disabled account ends the sessions open with
    // it: whoever holds one must sign on again.
    const auto endSessions = [&] {
        // Runs inside the transaction its callers have open, so the sessions go in the same commit
        // as the change that ends them.
        db.exec(QStringLiteral("DELETE FROM app_session WHERE account = ?"), {code},
                QStringLiteral("cerrar las sesiones de la cuenta"));
    };

    if (action == QLatin1String("add")) {
        noMore();
        // The password is read before the transaction opens, so no transaction stays open while
        // someone types.
        const QString password = appserver::readNewPassword(code);
        appserver::Transaction transaction(db);
        accounts.add(code, parser.value(o.name), parser.value(o.type).trimmed().toUpper(),
                     password);
        transaction.commit();
        out()
            << QStringLiteral("Cuenta %1 creada; asígnele empresas con «user grant».\n").arg(code);
    } else if (action == QLatin1String("passwd")) {
        noMore();
        // Checked first, so that a mistyped code fails before anybody is asked for a new password.
        if (!accounts.find(code))
            throw RemoteError(ErrorCode::NotFound,
                              QStringLiteral("No existe la cuenta %1.").arg(code));
        const QString password = appserver::readNewPassword(code);
        appserver::Transaction transaction(db);
        accounts.setPassword(code, password);
        endSessions();
        transaction.commit();
        out() << QStringLiteral("Contraseña de %1 cambiada; sus sesiones se cerraron.\n").arg(code);
    } else if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
        noMore();
        const bool disable = action == QLatin1String("disable");
        appserver::Transaction transaction(db);
        accounts.setDisabled(code, disable);
        if (disable)
            endSessions();
        transaction.commit();
        out() << (disable ? QStringLiteral("Cuenta %1 deshabilitada.\n")
                          : QStringLiteral("Cuenta %1 habilitada.\n"))
                     .arg(code);
    } else if (action == QLatin1String("grant") || action == QLatin1String("revoke")) {
        const bool grant = action == QLatin1String("grant");
        QList<int> companies;
        for (const QString &text : rest) {
            bool ok = false;
            const int company = text.toInt(&ok);
            // A company code must fit a signed 16-bit integer. "12x" fails in toInt(), while
            // "40000" converts but is above 32767; both end in usage(). The whole list is parsed
            // before the first write, so one bad code means that nothing is granted or revoked.
            if (!ok || company < -32768 || company > 32767)
                usage(QStringLiteral("«%1» no es un código de empresa.").arg(text));
            companies.append(company);
        }
        const QStringList programs = parser.values(o.program);
        // Companies come as plain arguments and programs as --program options. Either list may be
        // empty, but not both.
        if (companies.isEmpty() && programs.isEmpty())
            usage(QStringLiteral("Indique las empresas o los programas (--program)."));
        if (!accounts.find(code))
            throw RemoteError(ErrorCode::NotFound,
                              QStringLiteral("No existe la cuenta %1.").arg(code));
        appserver::Transaction transaction(db);
        for (const int company : companies)
            grant ? accounts.grantCompany(code, company) : accounts.revokeCompany(code, company);
        for (const QString &program : programs)
            grant ? accounts.grantProgram(code, program) : accounts.revokeProgram(code, program);
        transaction.commit();
        // Read back after the commit, so the message shows what the account now holds and not just
        // what this call named: with company 1 granted earlier, granting 2 reports both. Programs
        // are not part of it.
        QStringList granted;
        for (const auto &c : accounts.companies(code))
            granted.append(QString::number(c.code));
        out() << QStringLiteral("Empresas de %1: %2.\n")
                     .arg(code, granted.isEmpty() ? QStringLiteral("ninguna")
                                                  : granted.join(QStringLiteral(", ")));
    } else {
        usage(QStringLiteral("Orden de user desconocida «%1».").arg(action));
    }
    out().flush();
    return 0;
}

} // namespace appserver::cli
