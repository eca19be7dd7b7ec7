#include "fixture.h"

#include "appserver/db/database.h"
#include "platform/remote/batch.h"
#include "platform/remote/protocol.h"

#include <QTest>

using namespace platform::remote;

namespace {

const QString kDpapu = QStringLiteral("DtsPNmDpapu");

protocol::FetchRequest associated(int company, int year)
{
    return {
        QString(),
        kDpapu,
        QString(),
        {Param{QStringLiteral("P_COD_EMPR"), FieldType::SmallInt, ParamDirection::Input, company},
         Param{QStringLiteral("P_ANO_PROC"), FieldType::SmallInt, ParamDirection::Input, year}}};
}

// A new associated company `associate` of the parameter row (1, 2025).
protocol::ApplyRequest newAssociate(int associate)
{
    RowChange change;
    change.kind = ChangeKind::Insert;
    change.fields = {FieldDef{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true},
                     FieldDef{QStringLiteral("EMP_ASOC"), FieldType::SmallInt, 0, true},
                     FieldDef{QStringLiteral("ANO_PROC"), FieldType::SmallInt, 0, true}};
    change.current = {1, associate, 2025};
    return {QString(), kDpapu, QStringLiteral("NM_DPAPU"), true, change, QString()};
}

QString outcome(const QJsonObject &answer)
{
    if (!protocol::isError(answer))
        return QStringLiteral("ok");
    return answer.value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("code"))
        .toString();
}

QStringList associates(const QJsonObject &answer)
{
    const DataPacket packet = protocol::decodeFetchAnswer(answer);
    QStringList list;
    for (const QVariantList &row : packet.rows)
        list.append(row.value(fieldIndex(packet, QStringLiteral("EMP_ASOC"))).toString());
    return list;
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init() { VANDRA_BACKEND_FIXTURE(m_fixture); }
    void cleanup() { m_fixture.reset(); }

    // Each call gets its own answer, in order; one that fails fails alone,
    // and the reads after a store see it.
    void callsAnsweredInOrder()
    {
        Client client = m_fixture->login(QStringLiteral("ANA"));
        const QList<QJsonObject> calls{
            protocol::encode(associated(1, 2025)),
            protocol::encode(newAssociate(3)),
            protocol::encode(newAssociate(3)), // the same key again
            protocol::encode(
                protocol::FetchRequest{QString(), QStringLiteral("DtsNoExiste"), QString(), {}}),
            QJsonObject{{QStringLiteral("request"), QStringLiteral("login")}},
            QJsonObject{{QStringLiteral("request"), QStringLiteral("batch")}},
            QJsonObject{{QStringLiteral("request"), QStringLiteral("inventada")}},
            protocol::encode(associated(1, 2025)),
        };
        const QList<QJsonObject> answers = client.batch(calls);
        QStringList outcomes;
        for (const QJsonObject &answer : answers)
            outcomes.append(outcome(answer));
        QCOMPARE(outcomes, (QStringList{"ok", "ok", "duplicate", "not_found", "bad_request",
                                        "bad_request", "bad_request", "ok"}));
        QCOMPARE(associates(answers.first()), QStringList{"2"});
        QCOMPARE(associates(answers.last()), (QStringList{"2", "3"}));
        QCOMPARE(answers.at(6)
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString(),
                 QStringLiteral("Solicitud desconocida «inventada» en un lote."));
    }

    // Without a valid session no call runs.
    void aBatchNeedsASession()
    {
        Client client = m_fixture->login(QStringLiteral("ANA"));
        std::shared_ptr<Transport> transport = m_fixture->transport();
        const QJsonObject answer = transport->send(protocol::encode(protocol::BatchRequest{
            QStringLiteral("no-es-una-sesion"), {protocol::encode(newAssociate(3))}}));
        QCOMPARE(outcome(answer), QStringLiteral("session"));
        QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM NM_DPAPU")), QVariant(1));
    }

    // The reads between two changes of a batch see one snapshot: a store
    // of another connection in between is seen after the batch.
    void readsOfABatchSeeOneSnapshot()
    {
        if (m_fixture->backend().postgres)
            QSKIP("on PostgreSQL each statement of a batch sees the database as it starts");
        appserver::Database reader(appserver::DatabaseUrl::parse(m_fixture->databaseUrl()),
                                   appserver::Database::OpenMode::Existing);
        const QString count = QStringLiteral("SELECT count(*) AS N FROM NM_DPAPU");
        const auto counted = [&] {
            return reader.select(count, {}, appserver::ReadOnlyReader::Trust::Server)
                .rows.value(0)
                .value(0)
                .toInt();
        };
        reader.scopeReads({1, 2, 3});
        reader.beginReadSnapshot();
        const int before = counted();
        m_fixture->db().exec(QStringLiteral(
            "INSERT INTO NM_DPAPU VALUES ('X', '2025-01-02 08:00:00.000', 'A', 1, 3, 2025)"));
        QCOMPARE(counted(), before);
        reader.endReadSnapshot();
        QCOMPARE(counted(), before + 1);
    }

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
