#pragma once

#include "appserver/auth/accounts.h"
#include "appserver/db/database.h"
#include "appserver/db/schema.h"

#include <QString>

// A benchmark's database: the schema, the account the run signs on with
// (the cheapest hash: its sign-on is not what is measured) and companies 1
// to `companies`, each granted to it.
inline void createBenchDatabase(appserver::Database &db, const QString &user,
                                const QString &password, int companies,
                                const QString &companyName = QStringLiteral("Empresa"))
{
    appserver::Schema::migrate(db);
    appserver::Accounts accounts(db);
    accounts.add(user, QStringLiteral("Benchmark"), QStringLiteral("U"), password,
                 appserver::HashCost::Minimal);
    for (int company = 1; company <= companies; ++company) {
        db.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                               "VALUES (?, 'E', ?, 1790012345001)"),
                {company, companyName.contains(QLatin1String("%1")) ? companyName.arg(company)
                                                                    : companyName});
        accounts.grantCompany(user, company);
    }
}

// Ten names of each kind (concepts, provisions, payroll classes,
// prototypes) for `company`, codes 1 to 10.
inline void insertBenchNames(appserver::Database &db, int company)
{
    for (int code = 1; code <= 10; ++code) {
        const QString name = QStringLiteral("Nombre %1").arg(code);
        db.exec(QStringLiteral("INSERT INTO nm_conce VALUES (?, ?, ?)"), {company, code, name});
        db.exec(QStringLiteral("INSERT INTO nm_bepro VALUES (?, ?, 'S', 'B', ?)"),
                {company, code, name});
        db.exec(QStringLiteral("INSERT INTO nm_tnomi VALUES (?, ?, ?)"), {company, code, name});
        db.exec(QStringLiteral("INSERT INTO nm_tprot VALUES (?, ?, ?, 'P')"),
                {company, code, name});
    }
}

// `rows` parameter rows of `company` (years 1000 on) whose five codes all
// find one of those names; `settlement` is "E" (per company) or "G" (group).
inline void insertBenchParameterRows(appserver::Database &db, int company, int rows,
                                     const QString &settlement)
{
    for (int i = 0; i < rows; ++i) {
        const int code = 1 + i % 10;
        db.exec(QStringLiteral(
                    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, "
                    "POR_EMPL, POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, "
                    "COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, "
                    "COD_PRIN, CAS_CONT) VALUES ('BENCH', '2025-01-02 08:00:00.000', 'A', ?, ?, "
                    "10, 5, ?, 1000, ?, 40, 31, 1.5, ?, 40, 24, 1, ?, ?, ?, 0)"),
                {company, 1000 + i, code, settlement, 11 - code, code, code, code});
    }
}
