// What each action of the window costs in requests to the server: a fixed
// few, whatever the rows (a request is a round trip over an office link).
#include "host/general/Ugnnorma.h"
#include "platform/remote/httptransport.h"
#include "tests/forms/windowactions.h"
#include "tests/host/general/generalfixture.h"

#include <QScopeGuard>
#include <QTest>

Q_DECLARE_METATYPE(WindowAction)

class TstRequestCount : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GeneralFixture> f;

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addSignOnRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        const Backend chosen = Backend::fromName(backend);
        if (!chosen.unavailable().isEmpty())
            QSKIP(qPrintable(chosen.unavailable()));
        f = std::make_unique<GeneralFixture>(chosen);
        addManyRows(f->server);
    }
    void cleanup() { f.reset(); }

    void requestsPerAction_data()
    {
        QTest::addColumn<WindowAction>("action");
        QTest::addColumn<int>("most");
        // The login, then what the sign-on reads in one batch.
        QTest::newRow("sign on") << WindowAction::SignOn << 2;
        QTest::newRow("sign on and open the window, company 1") << WindowAction::OpenCompany1 << 8;
        QTest::newRow("sign on and open the window, company 2") << WindowAction::OpenCompany2 << 8;
        // The row's associated companies came with the screen.
        QTest::newRow("move to the next row") << WindowAction::NextRow << 0;
        QTest::newRow("edit one field and post the row") << WindowAction::EditAndPost << 1;
        QTest::newRow("delete one row") << WindowAction::Delete << 1;
        // The empty opening for the column titles and the list, in one batch.
        QTest::newRow("open a lookup list") << WindowAction::LookupList << 1;
        QTest::newRow("report of company 1") << WindowAction::Report << 12;
    }
    void requestsPerAction()
    {
        QFETCH(WindowAction, action);
        QFETCH(int, most);
        const ActionRun run = runWindowAction(*f, action);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        // The figure itself, for comparing runs.
        qInfo("%lld requests: %s", qlonglong(run.requests.size()),
              qPrintable(requestSummary(run.requests)));
        QVERIFY2(run.requests.size() <= most, qPrintable(QStringLiteral("%1 requests: %2")
                                                             .arg(run.requests.size())
                                                             .arg(requestSummary(run.requests))));
    }

    // Over HTTPS the sign-on and the window's open share one connection: one
    // TLS handshake, however many requests.
    void handshakesPerSignOnAndOpen()
    {
        if (!f->server.backend().http || f->server.backend().postgres)
            QSKIP("HTTPS to the SQLite server is enough");
        f->server.serveTls();
        const QByteArray trusted = qgetenv("VANDRA_CA_FILE");
        qputenv("VANDRA_CA_FILE", f->server.tlsCertificate().toLocal8Bit());
        const auto restore = qScopeGuard([&trusted] { qputenv("VANDRA_CA_FILE", trusted); });
        Ugnnorma::gStProtocolo = QStringLiteral("https");
        Ugnnorma::gStParSrv = f->server.httpAddress();
        using platform::remote::HttpTransport;
        const HttpTransport::TlsHandshakes before = HttpTransport::tlsHandshakes();
        const ActionRun run = runWindowAction(*f, WindowAction::OpenCompany1);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const HttpTransport::TlsHandshakes after = HttpTransport::tlsHandshakes();
        qInfo("%lld requests, %d full and %d resumed TLS handshakes",
              qlonglong(run.requests.size()), after.full - before.full,
              after.resumed - before.resumed);
        QCOMPARE(after.full - before.full + after.resumed - before.resumed, 1);
    }
};

QTEST_MAIN(TstRequestCount)
#include "tst_requestcount.moc"
