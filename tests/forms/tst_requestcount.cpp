// What each action of the window costs in requests to the server: a fixed
// few, whatever the rows (a request is a round trip over an office link).
#include "tests/forms/windowactions.h"
#include "tests/host/general/generalfixture.h"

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
        QTest::newRow("sign on and open the window, company 1") << WindowAction::OpenCompany1 << 8;
        QTest::newRow("sign on and open the window, company 2") << WindowAction::OpenCompany2 << 8;
        // The row's associated companies came with the screen.
        QTest::newRow("move to the next row") << WindowAction::NextRow << 0;
        QTest::newRow("edit one field and post the row") << WindowAction::EditAndPost << 1;
        QTest::newRow("delete one row") << WindowAction::Delete << 1;
        // The column titles, then the list.
        QTest::newRow("open a lookup list") << WindowAction::LookupList << 2;
        QTest::newRow("report of company 1") << WindowAction::Report << 12;
    }
    void requestsPerAction()
    {
        QFETCH(WindowAction, action);
        QFETCH(int, most);
        const ActionRun run = runWindowAction(*f, action);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY2(run.requests.size() <= most, qPrintable(QStringLiteral("%1 requests: %2")
                                                             .arg(run.requests.size())
                                                             .arg(requestSummary(run.requests))));
    }
};

QTEST_MAIN(TstRequestCount)
#include "tst_requestcount.moc"
