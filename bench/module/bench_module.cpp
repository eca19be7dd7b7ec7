// Module load to the first painted window: VOpLoadDllW on a database of 1,000
// parameter rows of the current company (sign-on, data module, window, the
// master form's open of the rows), then the window painted, against what no
// design can save: a bare Qt window with the same number of widgets painted,
// plus one verification of the account's argon2id password hash.

#include "appserver/auth/accounts.h"
#include "appserver/db/database.h"
#include "bench/modulewindow.h"
#include "bench/ratio.h"
#include "host/general/Ugnlibre.h"
#include "platform/ui/app/application.h"
#include "tests/module/demodatabase.h"
#include "tests/module/modulo.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSqlQuery>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr int kRows = 1000;

struct Fixture
{
    std::optional<platform::ui::Application> app;
    std::optional<DemoDatabase> base;
    Modulo module;
    QString hash; // the account's own, for the baseline's verification
    int widgets = 0;
    QSize size;
};
Fixture *g = nullptr;

// 1,000 parameter rows of company 1 beside the demo rows, their codes those
// of the demo's names.
void addRows(const QString &alias)
{
    appserver::Database db(appserver::DatabaseUrl::parse(alias),
                           appserver::Database::OpenMode::Existing);
    appserver::Transaction transaction(db);
    for (int i = 0; i < kRows; ++i) {
        const int code = 1 + i % 5;
        db.exec(QStringLiteral(
                    "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, "
                    "POR_EMPL, POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, "
                    "COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, "
                    "COD_PRIN, CAS_CONT) VALUES ('BENCH', '2025-01-02 08:00:00.000', 'A', 1, ?, "
                    "10, 5, ?, 1000, 'E', 40, 31, 1.5, ?, 40, 24, 1, ?, ?, ?, 0)"),
                {5000 + i, code, code, code, code, code});
    }
    transaction.commit();
    QSqlQuery account = db.exec(
        QStringLiteral("SELECT password_hash FROM app_account WHERE code = ?"), {g->base->user()});
    if (!account.next())
        fail(QStringLiteral("the demo account is missing"));
    g->hash = account.value(0).toString();
}

quint32 load()
{
    return loadModule(g->module, *g->base);
}

// Shows and paints `window` as the screen would at its first frame.
void paint(QWidget *window)
{
    window->show();
    const QPixmap frame = window->grab();
    benchmark::DoNotOptimize(frame.cacheKey());
}

void setUp()
{
    g = new Fixture;
    g->app.emplace();
    g->app->CreateForm(Ugnlibre::DtmGnLibre); // as the host does before any module
    g->base.emplace();
    addRows(g->base->alias());
    g->hash =
        appserver::Accounts::hashPassword(g->base->password(), appserver::HashCost::Interactive);
    QString error;
    if (!g->module.abrir(DORARUZO_MODULE_PATH, &error))
        fail(error);
    if (load() == 0)
        fail(QStringLiteral("the module did not load"));
    QWidget *window = moduleWindow();
    if (!window)
        fail(QStringLiteral("the module shows no window"));
    paint(window);
    g->widgets = int(window->findChildren<QWidget *>().size());
    g->size = window->size();
    g->module.VOpUnLoadDll();
}

void LoadToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        if (load() == 0)
            state.SkipWithError("the module did not load");
        paint(moduleWindow());
        state.PauseTiming();
        g->module.VOpUnLoadDll();
        state.ResumeTiming();
    }
}

void BareWindowAndVerification(benchmark::State &state)
{
    for (auto _ : state) {
        if (!appserver::Accounts::verifyPassword(g->hash, g->base->password()))
            state.SkipWithError("the hash does not verify");
        auto window = std::make_unique<QWidget>();
        window->resize(g->size);
        auto *grid = new QGridLayout(window.get());
        for (int i = 1; i < g->widgets; ++i)
            grid->addWidget(new QLabel(QStringLiteral("Etiqueta %1").arg(i)), i / 10, i % 10);
        paint(window.get());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(LoadToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWindowAndVerification)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUp();
    const int rc =
        vandra::bench::run(argc, argv, {{"LoadToFirstPaint", "BareWindowAndVerification"}});
    platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
    g->app.reset();
    g->base.reset();
    delete g;
    return rc;
}
