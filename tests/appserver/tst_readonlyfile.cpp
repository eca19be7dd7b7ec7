// A database file the process may not write opens for browsing through the
// "local" protocol: sign-on keeps its session in the process, reads keep to
// the account's companies, and every change is refused with the read-only
// message, the file left byte for byte as it was.
//
// The tests run as root, whom file permissions do not stop: one row opens the
// file read-only by SQLite itself ("?mode=ro"), which holds for root too; the
// row that relies on the permissions alone runs again as user 65534
// (setpriv) when the test runs as root.
#include "fixture.h"

#include "appserver/db/databasemessage.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/transportregistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace platform::remote;

namespace {

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The answer to `operation`: its error, or nothing when it went through.
std::optional<RemoteError> refusal(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const RemoteError &e) {
        return e;
    }
    return std::nullopt;
}

// Runs `test` ("function:row") of this program as an unprivileged user, for
// whom permissions hold; skipped where that user cannot run it.
void asUnprivilegedUser(const QString &test)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (geteuid() != 0 || setpriv.isEmpty())
        QSKIP("this user writes files whatever their permissions");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(environment);
    child.start(setpriv,
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(), test});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // setpriv's own failures: no such user here, or the program out of its
    // reach; the test itself always ends with its totals.
    if (!output.contains(u"Totals:"))
        QSKIP(qPrintable(QStringLiteral("no unprivileged user can run the test: ") + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
    QVERIFY2(output.contains(u"PASS   : TestReadOnlyFile::browsesAndRefusesChanges(file and"),
             qPrintable(output));
}

} // namespace

class TestReadOnlyFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ServerFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_copy = m_dir->filePath(QStringLiteral("nomina.sqlite"));
        m_fixture->readOnlyCopy(m_copy);
        m_sum = checksum(m_copy);
        QVERIFY(!m_sum.isEmpty());
    }
    void cleanup()
    {
        // Writable again, so that the temporary folder can go.
        QFile::setPermissions(m_dir->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
        m_fixture.reset();
    }

    void browsesAndRefusesChanges_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("opened read-only (?mode=ro)") << true;
        QTest::newRow("file and folder not writable") << false;
    }
    void browsesAndRefusesChanges()
    {
        QFETCH(bool, asked);
        if (!asked) {
            QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
            if (QFileInfo(m_copy).isWritable()) {
                asUnprivilegedUser(QStringLiteral("browsesAndRefusesChanges:file and folder not "
                                                  "writable"));
                return;
            }
        }
        const QString database = asked ? m_copy + QStringLiteral("?mode=ro") : m_copy;
        Client client(createTransport(QStringLiteral("local"), database));
        const SessionInfo session =
            client.login(QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword);
        QCOMPARE(session.companies.size(), 2);

        // Rows of the account's companies only (1 and 2), read again after a
        // second sign-on of another transport over the same file.
        const DataPacket rows = client.fetch(QStringLiteral("DtsPNmParpu"), {});
        QCOMPARE(rows.rows.size(), 2);
        Client luis(createTransport(QStringLiteral("local"), database));
        luis.login(QStringLiteral("prueba"), QStringLiteral("LUIS"), ServerFixture::kPassword);
        QCOMPARE(luis.fetch(QStringLiteral("DtsPNmParpu"), {}).rows.size(), 1);
        QCOMPARE(client.fetch(QStringLiteral("DtsPNmParpu"), {}).rows.size(), 2);

        // Every change gets the read-only message.
        RowChange update;
        update.kind = ChangeKind::Update;
        update.fields = rows.fields;
        update.original = rows.rows[0];
        update.current = rows.rows[0];
        update.current[fieldIndex(rows, QStringLiteral("VAL_UTIL"))] = 1234;
        RowChange insert = update;
        insert.kind = ChangeKind::Insert;
        insert.original.clear();
        insert.current[fieldIndex(rows, QStringLiteral("ANO_PROC"))] = 2040;
        RowChange remove = update;
        remove.kind = ChangeKind::Delete;
        remove.current.clear();
        for (const RowChange &change : {update, insert, remove}) {
            const auto refused = refusal([&] {
                client.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true,
                             change);
            });
            QVERIFY(refused);
            QCOMPARE(refused->code(), ErrorCode::Database);
            QCOMPARE(refused->message(), appserver::readOnlyDatabaseMessage());
        }
        QList<CallArgument> note{{QStringLiteral("TFrmNmParpu"), false},
                                 {QStringLiteral("COD_CONC"), false},
                                 {QStringLiteral("1|2025"), false},
                                 {QStringLiteral("Revisar"), false}};
        const auto noteRefused = refusal([&] { client.call(QStringLiteral("AgregarNota"), note); });
        QVERIFY(noteRefused);
        QCOMPARE(noteRefused->message(), appserver::readOnlyDatabaseMessage());

        // A client statement is still only a read.
        const auto write = refusal([&] {
            client.fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM NM_PARPU"));
        });
        QVERIFY(write);
        QCOMPARE(write->code(), ErrorCode::Refused);

        // The session ends as any other.
        client.logout();
        const auto ended = refusal([&] { client.fetch(QStringLiteral("DtsPNmParpu"), {}); });
        QVERIFY(ended);
        luis.logout();

        QCOMPARE(checksum(m_copy), m_sum);
        const QFileInfo wal(m_copy + QStringLiteral("-wal"));
        QVERIFY(!wal.exists() || wal.size() == 0);
    }

    // A session of a read-only file is known to every connection of the
    // process to the file, and to none once closed.
    void sessionsSharedInTheProcess()
    {
        namespace protocol = platform::remote::protocol;
        const QString database = m_copy + QStringLiteral("?mode=ro");
        const std::shared_ptr<Transport> first = createTransport(QStringLiteral("local"), database);
        const std::shared_ptr<Transport> second =
            createTransport(QStringLiteral("local"), database);
        const QJsonObject login = first->send(protocol::encode(protocol::LoginRequest{
            QStringLiteral("prueba"), QStringLiteral("ANA"), ServerFixture::kPassword}));
        const QString token = protocol::decodeLoginAnswer(login).token;
        QVERIFY(!token.isEmpty());
        const auto fetch = [&](Transport &transport) {
            const QJsonObject answer = transport.send(protocol::encode(
                protocol::FetchRequest{token, QStringLiteral("DtsPNmParpu"), {}, {}}));
            protocol::throwIfError(answer);
            return protocol::decodeFetchAnswer(answer).rows.size();
        };
        QCOMPARE(fetch(*second), 2);
        protocol::throwIfError(second->send(protocol::encodeLogout(token)));
        for (Transport *transport : {first.get(), second.get()}) {
            const auto refused = refusal([&] { fetch(*transport); });
            QVERIFY(refused);
            QCOMPARE(refused->code(), ErrorCode::Session);
        }
        QCOMPARE(checksum(m_copy), m_sum);
    }

private:
    std::unique_ptr<ServerFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_copy;
    QByteArray m_sum;
};

QTEST_GUILESS_MAIN(TestReadOnlyFile)
#include "tst_readonlyfile.moc"
