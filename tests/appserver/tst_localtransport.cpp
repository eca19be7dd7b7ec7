// The "local" plug-in hands a fetch over typed, without the JSON encoding:
// what a client gets must be what the encoded answer gives, refusals
// included.
#include "fixture.h"

#include "platform/remote/transportregistry.h"

#include <QtTest>

using namespace platform::remote;

// Each test sets a client on the "local" transport beside one from the fixture's own login, or
// puts it in a state the server must refuse. Both sign on as ANA for the comparison, so their
// answers can be held against each other field by field and value by value.
class TestLocalTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each of its data rows, so
    // every run gets a fixture of its own.
    void init() { m_fixture = std::make_unique<ServerFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void fetchGivesWhatTheEncodedAnswerGives_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("sql");
        QTest::newRow("every column of the parameters") << "DtsPNmParpu" << QString();
        QTest::newRow("expressions of no declared type")
            << "DtsPTemporal"
            << "SELECT ' ' AS blanco, count(*) AS n, avg(VAL_UTIL) AS media, NULL AS nada, "
               "max(ACT_HORA) AS hora FROM NM_PARPU";
    }
    void fetchGivesWhatTheEncodedAnswerGives()
    {
        QFETCH(QString, provider);
        QFETCH(QString, sql);
        Client typed = signOn();
        const DataPacket handedOver = typed.fetch(provider, sql);
        const DataPacket decoded = m_fixture->login(QStringLiteral("ANA")).fetch(provider, sql);
        QCOMPARE(handedOver.fields.size(), decoded.fields.size());
        // QCOMPARE leaves the function on a mismatch, so the sizes compared above keep these
        // indexes within both lists.
        for (qsizetype i = 0; i < decoded.fields.size(); ++i) {
            QCOMPARE(handedOver.fields[i].name, decoded.fields[i].name);
            QCOMPARE(handedOver.fields[i].type, decoded.fields[i].type);
            QCOMPARE(handedOver.fields[i].size, decoded.fields[i].size);
        }
        QCOMPARE(handedOver.rows.size(), decoded.rows.size());
        // Two empty answers would also be equal; without this the loop below could pass having
        // compared nothing.
        QVERIFY(!decoded.rows.isEmpty());
        for (qsizetype r = 0; r < decoded.rows.size(); ++r) {
            for (qsizetype c = 0; c < decoded.fields.size(); ++c) {
                const QVariant &a = handedOver.rows[r][c];
                const QVariant &b = decoded.rows[r][c];
                // QVariant's comparison converts between number types, so an int 2 equals a
                // qlonglong 2; the type has to be compared by itself.
                QCOMPARE(a.typeId(), b.typeId());
                QCOMPARE(a, b);
            }
        }
    }

    void refusalsAreTheServersOwn()
    {
        Client typed = signOn();
        // A client statement still runs read-only.
        try {
            typed.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM NM_PARPU"));
            QFAIL("a write went through");
        } catch (const RemoteError &e) {
            QVERIFY2(e.code() != ErrorCode::Transport, qPrintable(e.message()));
        }
        // Counted through the fixture and not the client: the error alone would not show that both
        // rows are still there.
        QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_PARPU")).toInt(), 2);
        // A session that ended is refused as the handler refuses it.
        typed.logout();
        QVERIFY_THROWS_EXCEPTION(RemoteError, typed.fetch(QStringLiteral("DtsPNmParpu"), {}));
        // This client never signs on, while the one above had a session and gave it up; both
        // fetches must fail.
        Client ended(createTransport(QStringLiteral("local"), m_fixture->databasePath()));
        try {
            ended.fetch(QStringLiteral("DtsPNmParpu"), {});
            QFAIL("no session needed");
        } catch (const RemoteError &e) {
            QCOMPARE(e.code(), ErrorCode::Session);
        }
    }

private:
    Client signOn() const
    {
        Client client(createTransport(QStringLiteral("local"), m_fixture->databasePath()));
        client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
        return client;
    }

    std::unique_ptr<ServerFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestLocalTransport)
#include "tst_localtransport.moc"
