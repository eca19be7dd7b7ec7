/*
 * Checks how a protocol name becomes a Transport: through a factory registered in the program, or
 * through a plug-in library looked up by a file name built from the protocol. The refusal rows
 * point the lookup at a temporary directory by way of an environment variable, which is removed
 * again before the "local" plug-in is looked for in its usual place.
 */
#include "platform/remote/localtransport.h"
#include "platform/remote/remoteerror.h"
#include "platform/remote/transportregistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace platform::remote;

class TestTransportRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registeredProtocolIsMade();
    void refusals_data();
    void refusals();
    void localPluginIsFoundBesideThePlatform();
};

void TestTransportRegistry::registeredProtocolIsMade()
{
    QString seen;
    // Writing the address to seen shows that createTransport() hands its second argument to the
    // factory unchanged.
    registerTransport(QStringLiteral("memoria"), [&seen](const QString &address) {
        seen = address;
        return std::make_shared<LocalTransport>([](const QJsonObject &) {
            return QJsonObject{{QStringLiteral("ok"), true}};
        });
    });
    const auto transport = createTransport(QStringLiteral("memoria"), QStringLiteral("base"));
    QCOMPARE(seen, QStringLiteral("base"));
    QCOMPARE(transport->send({}).value(QStringLiteral("ok")).toBool(), true);
}

// Each refusal is a Transport error whose Spanish message says what is wrong.
void TestTransportRegistry::refusals_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QByteArray>("pluginFile");
    QTest::addColumn<QString>("messagePart");

    // Empty plug-in bytes mean that no file is written, so the directory searched stays empty.
    QTest::newRow("no plug-in") << "ftp" << QByteArray()
                                << "No se encuentra el complemento del protocolo «ftp» "
                                   "(libvandratransport-ftp.so)";
    // This row and the next two must be refused for the name itself, not because a file is
    // missing.
    QTest::newRow("a path for a name")
        << "../../tmp/x" << QByteArray() << "no es un nombre de protocolo";
    QTest::newRow("upper case") << "LOCAL" << QByteArray() << "no es un nombre de protocolo";
    QTest::newRow("empty") << "" << QByteArray() << "no es un nombre de protocolo";
    // A file of the right name exists here but holds plain text, so the search succeeds and the
    // loading fails.
    QTest::newRow("not a library") << "roto" << QByteArray("esto no es una biblioteca")
                                   << "No se pudo cargar el complemento del protocolo «roto»";
}

void TestTransportRegistry::refusals()
{
    QFETCH(QString, protocol);
    QFETCH(QByteArray, pluginFile);
    QFETCH(QString, messagePart);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!pluginFile.isEmpty()) {
        // The file takes the name the registry itself derives from the protocol, so the lookup
        // finds it.
        QFile file(dir.filePath(transportPluginFileName(protocol)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pluginFile);
    }
    // Has to be set before createTransport(), and points to a directory fresh for each row.
    qputenv("VANDRA_TRANSPORT_PATH", dir.path().toLocal8Bit());
    try {
        createTransport(protocol, QStringLiteral("x"));
        QFAIL("no error");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Transport);
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        // A missing plug-in must be reported together with the directory that was searched.
        if (protocol == QLatin1String("ftp"))
            QVERIFY2(e.message().contains(dir.path()), qPrintable(e.message()));
        // The loader's English text stays out of what the user reads.
        QVERIFY2(!e.message().contains(QLatin1String("invalid ELF header")) &&
                     !e.message().contains(QLatin1String("Cannot load library")),
                 qPrintable(e.message()));
    }
    // Cleared so that the slot after this one searches the default place.
    qunsetenv("VANDRA_TRANSPORT_PATH");
}

// The build puts the "local" plug-in in bin/transports, beside
// libvplatformcore.so; what it makes is an application server in this process.
void TestTransportRegistry::localPluginIsFoundBesideThePlatform()
{
    // Declared before the transport and so destroyed after it: the directory is removed once the
    // in-process server is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto transport = createTransport(QStringLiteral("local"), dir.filePath("vacia.sqlite"));
    const QJsonObject answer =
        transport->send({{QStringLiteral("request"), QStringLiteral("nada")}});
    const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
    // The wording is left open. Any error message that is not empty shows that the plug-in was
    // loaded and its server answered.
    QVERIFY2(!error.value(QStringLiteral("message")).toString().isEmpty(),
             QJsonDocument(answer).toJson().constData());
}

QTEST_GUILESS_MAIN(TestTransportRegistry)
#include "tst_transportregistry.moc"
