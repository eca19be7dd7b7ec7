// The lookup dialog over 100,000 rows through the in-process application
// server:
//   one keystroke of the incremental search (the change of the search text
//   up to the current row moved; the match is the last row, so the whole
//   list is scanned) vs. a plain loop over the column's values in memory;
//   a whole lookup opened and shown (empty opening, filled opening, titles,
//   column chooser, grid) vs. opening the same statement through
//   SClientDataSet alone.
// Also prints the median, 99th percentile and longest time of one keystroke.

#include "appserver/db/database.h"
#include "appserver/service/serversettings.h"
#include "bench/benchdatabase.h"
#include "bench/ratio.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/Ugnnorma.h"
#include "lookup/DLLUFORM.h"
#include "platform/core/formatsettings.h"
#include "platform/db/field.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/edit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCompanies = 4; // codes are 16-bit: 25,000 per company
const QString kUser = QStringLiteral("BENCH");
const QString kStatement = QStringLiteral("select cod_conc, nom_conc from nm_conce");
const QString kLast = QStringLiteral("Utilidades del ejercicio");

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    // A throwaway database: a password of this run only.
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<Usdcomconnection::SDCOMConnection> connection;
    QStringList names; // the name column, in the list's order
    std::vector<qint64> keystrokes;
};
Fixture *g = nullptr;

QString name(int i)
{
    return i == kRows - 1 ? kLast : QStringLiteral("Concepto %1").arg(i, 6, 10, QLatin1Char('0'));
}

void setUp()
{
    g = new Fixture;
    g->path = g->dir.filePath(QStringLiteral("bench.sqlite"));
    {
        appserver::Database db(appserver::DatabaseUrl::parse(g->path),
                               appserver::Database::OpenMode::Create);
        createBenchDatabase(db, kUser, g->password, kCompanies);
        appserver::Transaction t(db);
        const int perCompany = kRows / kCompanies;
        for (int i = 0; i < kRows; ++i) {
            db.exec(QStringLiteral("INSERT INTO nm_conce VALUES (?, ?, ?)"),
                    {1 + i / perCompany, 1 + i % perCompany, name(i)});
            g->names.append(name(i));
        }
        t.commit();
    }
    Ugnnorma::gStProtocolo = QStringLiteral("local");
    Ugnnorma::gStAliasCnx = g->path;
    Ugnnorma::gStParUsu = kUser;
    Ugnnorma::gStParPas = g->password;
    g->connection = std::make_unique<Usdcomconnection::SDCOMConnection>();
    g->connection->ServerGUID = appserver::ServerSettings().serverGuid;
    g->connection->ServerName = appserver::ServerSettings().serverName;
    g->connection->open();
    platform::core::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
}

// The dialog with the whole list open, shown, searching in the name column.
std::unique_ptr<DLLUFORM::TCaptura> dialogoAbierto()
{
    auto c = std::make_unique<DLLUFORM::TCaptura>();
    c->CdsTmp->DataBaseName = QStringLiteral("DBVandra");
    c->CdsTmp->setCommandText(kStatement);
    c->VSDBQbe1->SetDataset(c->CdsTmp);
    c->setBoAbrir(true);
    c->FormShow(c.get());
    c->show();
    c->CmbCampos->setItemIndex(1);
    return c;
}

void IncrementalSearch(benchmark::State &state)
{
    auto c = dialogoAbierto();
    if (c->CdsTmp->recordCount() != kRows)
        state.SkipWithError("wrong row count");
    const QStringList prefixes{QStringLiteral("u"), QStringLiteral("ut"), QStringLiteral("uti")};
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c->CdsTmp->first();
        const QString &prefix = prefixes.at(k++ % prefixes.size());
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        c->edtBusqueda->setText(prefix);
        g->keystrokes.push_back(t.nsecsElapsed());
        state.PauseTiming();
        if (c->CdsTmp->recNo() != kRows)
            state.SkipWithError("the search did not reach the last row");
        c->edtBusqueda->clear();
        state.ResumeTiming();
    }
}

void PlainLoopSearch(benchmark::State &state)
{
    const QStringList prefixes{QStringLiteral("u"), QStringLiteral("ut"), QStringLiteral("uti")};
    int k = 0;
    for (auto _ : state) {
        const QString &prefix = prefixes.at(k++ % prefixes.size());
        int found = -1;
        for (qsizetype i = 0; i < g->names.size(); ++i) {
            if (g->names.at(i).startsWith(prefix, Qt::CaseInsensitive)) {
                found = int(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        if (found != kRows - 1)
            state.SkipWithError("wrong row");
    }
}

void OpenLookup(benchmark::State &state)
{
    DLLUFORM::TCaptura c;
    QStringList consulta{kStatement};
    QStringList variables{QStringLiteral("cod_conc")};
    QStringList valores;
    QStringList titulos{QStringLiteral("Código"), QStringLiteral("Nombre")};
    int filas = 0;
    // Closed as soon as it is on the screen: the time is the opening. (A
    // long list is waited for with events running, so a close asked for
    // at once would come before the dialog shows.)
    QTimer cierre;
    cierre.setInterval(1);
    QObject::connect(&cierre, &QTimer::timeout, &c, [&] {
        if (!c.isVisible())
            return;
        filas = c.CdsTmp->recordCount();
        c.close();
    });
    cierre.start();
    for (auto _ : state) {
        c.setBoAbrir(true);
        c.EjecutarCaptura(QStringLiteral("DBVandra"), nullptr, consulta, variables, variables,
                          valores, titulos, QStringLiteral("Lista"));
        if (filas != kRows)
            state.SkipWithError("wrong row count");
    }
}

void OpenClientDataSet(benchmark::State &state)
{
    Usclientdataset::SClientDataSet d;
    d.DataBaseName = QStringLiteral("DBVandra");
    d.ProviderName = QStringLiteral("DtsPTemporal");
    d.setCommandText(kStatement);
    for (auto _ : state) {
        d.close();
        d.open();
        if (d.recordCount() != kRows)
            state.SkipWithError("wrong row count");
    }
}

} // namespace

BENCHMARK(IncrementalSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoopSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenClientDataSet)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::Application platformApp;
    setUp();
    const int rc = vandra::bench::run(
        argc, argv,
        {{"IncrementalSearch", "PlainLoopSearch"}, {"OpenLookup", "OpenClientDataSet"}});
    if (!g->keystrokes.empty()) {
        std::vector<qint64> &k = g->keystrokes;
        std::sort(k.begin(), k.end());
        const auto ms = [&k](double q) {
            return double(k[std::min(k.size() - 1, size_t(q * double(k.size())))]) / 1e6;
        };
        std::printf("keystroke (change to row moved) over %zu: median %.3f ms, p99 %.3f ms, "
                    "max %.3f ms (goal: median 0.5, p99 2)\n",
                    k.size(), ms(0.5), ms(0.99), double(k.back()) / 1e6);
    }
    g->connection.reset();
    delete g;
    return rc;
}
