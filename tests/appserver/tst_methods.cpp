/*
 * Calls the application server's methods by name through a signed-on client and checks the three
 * ways an answer comes back: the call's result, the arguments passed by reference, and a
 * RemoteError. Each test builds a list of CallArgument, passes it to call() and then looks at the
 * same list again, because call() writes into it. The tests cover program paths, notes shared
 * between two accounts, and a name the server does not have.
 */
#include "fixture.h"

#include "platform/core/commatext.h"
#include "platform/remote/remoteerror.h"

#include <QTest>

using namespace platform::remote;

namespace {

// VNmConce stands twice, so the answer has to keep duplicates and their places: programPaths()
// compares items 0 and 1.
const QString kCodes =
    QStringLiteral("\"VNmConce\",\"VNmConce\",\"VNmBepro\",\"VNmTnomi\",\"VNmTprot\"");

// The five arguments as the window passes them.
QList<CallArgument> programPathArgs(const QString &user, const QString &codes = kCodes)
{
    // The flag beside each value is byReference. For ANA the second argument is "ANA", the
    // password and "1U" parted by blanks, and the fourth is "ana". The "X" and the empty last
    // value are there to be overwritten by the answer.
    return {{QVariantList{codes}, true},
            {user + QStringLiteral(" ") + ServerFixture::kPassword + QStringLiteral(" 1U"), false},
            {QStringLiteral("X"), true},
            {user.toLower(), true},
            {QVariant(), true}};
}

} // namespace

class TestMethods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global data: Qt Test repeats every test function for each of them, on
    // top of the function's own rows.
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void programPaths_data();
    void programPaths();
    void programPathsRefusals_data();
    void programPathsRefusals();
    void notes();
    void unknownMethod();

private:
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestMethods::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
}
void TestMethods::cleanup()
{
    m_fixture.reset();
}

void TestMethods::programPaths_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("paths");

    // The closing comma matters: it leaves an empty fifth item in the place of VNmTprot, so the
    // positions still match the codes asked for.
    QTest::newRow("one program forbidden")
        << "ANA"
        << "U"
        << "/opt/v/nomina/VNmConce.qmdl,/opt/v/nomina/VNmConce.qmdl,/opt/v/nomina/VNmBepro.qmdl,"
           "/opt/v/nomina/VNmTnomi.qmdl,";
    // Comma text also parts items at blanks, so the path with blanks has to come back in quotes to
    // remain one item.
    QTest::newRow("all allowed, a path with blanks quoted")
        << "LUIS"
        << "A"
        << "/opt/v/nomina/VNmConce.qmdl,/opt/v/nomina/VNmConce.qmdl,/opt/v/nomina/VNmBepro.qmdl,"
           "/opt/v/nomina/VNmTnomi.qmdl,\"/opt/v/Programas de nómina/VNmTprot.qmdl\"";
}

void TestMethods::programPaths()
{
    QFETCH(QString, user);
    QFETCH(QString, type);
    QFETCH(QString, paths);
    Client client = m_fixture->login(user);
    QList<CallArgument> args = programPathArgs(user);
    const QVariant result = client.call(QStringLiteral("BuscarPathProgramaArreglo"), args);
    // The method's own result is null; the paths come back in the last argument, as an array
    // holding one comma text.
    QVERIFY(result.isNull());
    const QVariantList array = args[4].value.toList();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array[0].toString(), paths);
    const QStringList items = platform::core::splitCommaText(array[0].toString());
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[0], items[1]);
    // Went in as "X"; the server replaces it with "U" for ANA, who lacks one program, and "A" for
    // LUIS, who has all five.
    QCOMPARE(args[2].value, QVariant(type));
    // Sent in lower case, returned as the account is written: "ana" becomes "ANA".
    QCOMPARE(args[3].value, QVariant(user));
    // Passed by reference too, yet it must come back as it was sent.
    QCOMPARE(args[0].value, QVariant(QVariantList{kCodes}));
    QVERIFY(args[1].value.toString().contains(ServerFixture::kPassword)); // by value: untouched
}

// The number picks the one change programPathsRefusals() makes to an otherwise valid list; the
// text is a part of the message expected for it.
void TestMethods::programPathsRefusals_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("message");

    QTest::newRow("user of another account") << 0 << "no es el de la sesión abierta";
    QTest::newRow("result not by reference") << 1 << "debe pasarse por referencia";
    QTest::newRow("four arguments") << 2 << "espera 5 argumentos y recibió 4";
    QTest::newRow("codes not in an array") << 3 << "debe ser un arreglo";
}

void TestMethods::programPathsRefusals()
{
    QFETCH(int, variant);
    QFETCH(QString, message);
    Client client = m_fixture->login(QStringLiteral("ANA"));
    // The session is ANA's in every row, so arguments made out for LUIS name an account other than
    // the one signed on.
    QList<CallArgument> args =
        programPathArgs(variant == 0 ? QStringLiteral("LUIS") : QStringLiteral("ANA"));
    if (variant == 1)
        args[4].byReference = false;
    if (variant == 2)
        args.removeLast();
    if (variant == 3)
        args[0].value = kCodes;
    try {
        client.call(QStringLiteral("BuscarPathProgramaArreglo"), args);
        // QFAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        QFAIL("answered");
    } catch (const RemoteError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // The password travels in the second argument of all four variants, and a refusal must not
        // repeat it.
        QVERIFY(!e.message().contains(ServerFixture::kPassword));
    }
}

void TestMethods::notes()
{
    Client ana = m_fixture->login(QStringLiteral("ANA"));
    // One millisecond of slack for the comparison with the stored time below.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    QList<CallArgument> add{{QStringLiteral("TFrmNmParpu"), false},
                            {QStringLiteral("COD_CONC"), false},
                            {QStringLiteral("1|2025"), false},
                            {QStringLiteral("Revisar el concepto con contabilidad"), false}};
    const QVariantMap stored = ana.call(QStringLiteral("AgregarNota"), add).toMap();
    QCOMPARE(stored.value(QStringLiteral("autor")), QVariant(QStringLiteral("ANA")));
    QVERIFY(stored.value(QStringLiteral("fecha")).toDateTime() >= before);

    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    // The first three arguments say where a note belongs; the fourth, its text, is needed only to
    // add one.
    QList<CallArgument> read{add[0], add[1], add[2]};
    // Written in lower case here and as LeerNotas below: the server must find the method either
    // way.
    const QVariantList notes = luis.call(QStringLiteral("leernotas"), read).toList();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes[0].toMap().value(QStringLiteral("texto")),
             QVariant(QStringLiteral("Revisar el concepto con contabilidad")));
    QCOMPARE(notes[0].toMap().value(QStringLiteral("fecha")),
             stored.value(QStringLiteral("fecha")));

    read[2].value = QStringLiteral("1|2024");
    // A permitted key without notes gives an empty list and no error.
    QCOMPARE(luis.call(QStringLiteral("LeerNotas"), read).toList().size(), 0);

    // LUIS may only use company 1; a key without a company is no key.
    for (const char *key : {"2|2025", "2025", "|2025", "x|2025"}) {
        read[2].value = QString::fromLatin1(key);
        QVERIFY_THROWS_EXCEPTION(RemoteError, luis.call(QStringLiteral("LeerNotas"), read));
    }
    add[2].value = QStringLiteral("3|2025");
    QVERIFY_THROWS_EXCEPTION(RemoteError, ana.call(QStringLiteral("AgregarNota"), add));
    // The key is made valid again, so that the next refusal can come only from the blank text.
    add[2].value = QStringLiteral("1|2025");

    add[3].value = QStringLiteral("   ");
    QVERIFY_THROWS_EXCEPTION(RemoteError, ana.call(QStringLiteral("AgregarNota"), add));
}

void TestMethods::unknownMethod()
{
    Client client = m_fixture->login(QStringLiteral("ANA"));
    // call() takes its list by reference to write into it, so even an empty one needs a variable.
    QList<CallArgument> none;
    try {
        client.call(QStringLiteral("BorrarTodo"), none);
        QFAIL("answered");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::NotFound);
        QCOMPARE(e.message(),
                 QStringLiteral("El servidor de aplicaciones no tiene el método «BorrarTodo»."));
    }
}

QTEST_GUILESS_MAIN(TestMethods)
#include "tst_methods.moc"
