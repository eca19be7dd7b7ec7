/*
 * Fetches through the server's named providers and checks the field definitions, the values, the
 * refusals and which companies' rows an account gets to see. Each test starts from a new fixture
 * and a client signed on as ANA; those about access sign LUIS on beside her. Some tests store rows
 * straight through the fixture's database and read them back through the client. An empty text
 * asks a provider for its own statement, any other text is the client's. Where SQLite and
 * PostgreSQL differ, the test asks the fixture's backend which one it is running on.
 */
#include "fixture.h"

#include "platform/remote/remoteerror.h"

#include <QTest>

using namespace platform::remote;

// Lets the enum travel in a QVariant, as addColumn and QFETCH need. The macro has to stand outside
// every namespace and name the type in full.
Q_DECLARE_METATYPE(platform::remote::FieldType)

namespace {

// Gives 26 columns: 20 of NM_PARPU, a blank literal and five names looked up in other tables.
// nm_conce is joined twice, as CO for COD_CONC and as CO2 for COD_COCA. Every join compares the
// company as well as the code, since the same code can exist in several companies. The string
// pieces are joined with nothing between them, so the blanks at their ends are part of the
// statement; the ' ' literal itself runs over two pieces.
const QString kJoin = QStringLiteral(
    "SELECT PA.ACT_USUA, PA.ACT_HORA, PA.ACT_ESTA, PA.COD_EMPR, PA.ANO_PROC, PA.POR_EMPL, "
    "PA.POR_CARG, PA.COD_CONC, PA.VAL_UTIL, PA.TIP_LIQU, PA.TOT_EMPL, PA.TOT_CARG, PA.COE_FICI, "
    "PA.COD_COCA, PA.NRO_HSEM, PA.TOP_EMPL, PA.TOP_TIPO, PA.COD_PREX, PA.COD_TNNO, PA.COD_PRIN, ' "
    "' "
    "as DtfNmbEmpresa, Co.nom_conc as DtfNmbCodConc, Co2.nom_conc as DtfNmbCodCoca, BE.nom_prov as "
    "DtfNmbPrex, TN.nom_tnom as DtfNmbTnno, Tp.nom_prot as DtfNmbPrin FROM NM_PARPU PA left join "
    "nm_conce CO on CO.cod_empr = PA.COD_EMPR and CO.cod_conc = PA.COD_CONC left join nm_conce CO2 "
    "on CO2.cod_empr = PA.COD_EMPR and CO2.cod_conc = PA.COD_COCA left join nm_bepro BE on "
    "BE.cod_empr = PA.COD_EMPR and BE.cod_prov = PA.COD_PREX left join nm_tnomi TN on TN.cod_empr "
    "= "
    "PA.COD_EMPR and TN.cod_tnom = PA.COD_TNNO left join nm_tprot TP ON TP.cod_empr = PA.COD_EMPR "
    "AND TP.cod_prot = PA.COD_PRIN ");

// The name goes without the colon it has in the statement: input("tipo", ...) fills :tipo.
Param input(const char *name, FieldType type, const QVariant &value)
{
    return Param{QString::fromLatin1(name), type, ParamDirection::Input, value};
}

} // namespace

class TestProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { ServerFixture::addBackendRows(); }
    void init();
    void cleanup();
    void fieldsFromDeclarations_data();
    void fieldsFromDeclarations();
    void expressionColumnsTakeTheirValuesType();
    void joinStatementKeepsUnmatchedRows();
    void fixedWidthTextWithoutTrailingBlanks();
    void dateParameterCompares();
    void stampsOfConsecutiveRows();
    void smallIntegerOutOfRangeIsRefused();
    void associatedCompaniesOfOneRow();
    void companyProviders();
    void ownStatementRefusesClientText();
    void unknownProvider();
    void readsFollowTheAccountsCompanies_data();
    void readsFollowTheAccountsCompanies();
    void ownStatementKeepsToTheAccountsCompanies();
    void aStatementLeavesTheNextOneReadOnly();

private:
    std::unique_ptr<ServerFixture> m_fixture;
    // Declared after the fixture, so it is also destroyed first when the test object goes.
    std::unique_ptr<Client> m_client;
};

void TestProviders::init()
{
    VANDRA_BACKEND_FIXTURE(m_fixture);
    // The fixture has to exist first, as the login goes through it; cleanup() lets go of the two
    // in the opposite order.
    m_client = std::make_unique<Client>(m_fixture->login(QStringLiteral("ANA")));
}

void TestProviders::cleanup()
{
    m_client.reset();
    m_fixture.reset();
}

// A size is expected for the character fields alone, as with 8 for ACT_USUA; the number and date
// fields report 0.
void TestProviders::fieldsFromDeclarations_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<int>("size");

    QTest::newRow("ACT_USUA") << "ACT_USUA" << FieldType::FixedChar << 8;
    QTest::newRow("ACT_HORA") << "ACT_HORA" << FieldType::DateTime << 0;
    QTest::newRow("ACT_ESTA") << "ACT_ESTA" << FieldType::FixedChar << 1;
    QTest::newRow("COD_EMPR") << "COD_EMPR" << FieldType::SmallInt << 0;
    QTest::newRow("POR_EMPL") << "POR_EMPL" << FieldType::Float << 0;
    QTest::newRow("TOT_EMPL") << "TOT_EMPL" << FieldType::Integer << 0;
    QTest::newRow("TOP_TIPO") << "TOP_TIPO" << FieldType::Integer << 0;
    QTest::newRow("CAS_CONT") << "CAS_CONT" << FieldType::Integer << 0;
}

void TestProviders::fieldsFromDeclarations()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(int, size);
    // No text: the provider's default statement over NM_PARPU.
    const DataPacket packet = m_client->fetch(QStringLiteral("DtsPNmParpu"), QString());
    QCOMPARE(packet.fields.size(), 21);
    QCOMPARE(packet.rows.size(), 2);
    const int f = fieldIndex(packet, field);
    // fieldIndex() answers a negative number for a name that is not there, which must not be used
    // as an index below.
    QVERIFY(f >= 0);
    QCOMPARE(packet.fields[f].type, type);
    QCOMPARE(packet.fields[f].size, size);
}

void TestProviders::expressionColumnsTakeTheirValuesType()
{
    const DataPacket packet = m_client->fetch(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT ' ' AS blanco, count(*) AS n, avg(VAL_UTIL) AS media, NULL AS nada, "
                       "max(ACT_HORA) AS hora FROM NM_PARPU"));
    // A literal has no declared column behind it, so type and size come from the value: one blank
    // gives a String of size 1. The blank itself must survive, although trailing blanks are taken
    // off padded column text.
    QCOMPARE(packet.fields[0].type, FieldType::String);
    QCOMPARE(packet.fields[0].size, 1);
    QCOMPARE(packet.rows[0][0], QVariant(QStringLiteral(" ")));
    QCOMPARE(packet.fields[1].type, FieldType::Integer);
    // The fixture starts with two rows in NM_PARPU, and the count arrives as a plain number, not
    // as text.
    QCOMPARE(packet.rows[0][1], QVariant(2));
    QCOMPARE(packet.fields[2].type, FieldType::Float);
    // A column holding nothing but null offers no value to take a type from and comes out as
    // String.
    QCOMPARE(packet.fields[3].type, FieldType::String);
    QVERIFY(packet.rows[0][3].isNull());
    // SQLite knows no type of an expression; PostgreSQL does.
    QCOMPARE(packet.fields[4].type,
             m_fixture->backend().postgres ? FieldType::DateTime : FieldType::String);
}

void TestProviders::joinStatementKeepsUnmatchedRows()
{
    const DataPacket packet = m_client->fetch(QStringLiteral("DtsPNmParpu"), kJoin);
    QCOMPARE(packet.fields.size(), 26);
    // Both parameter rows must be there although some of their codes match nothing; an inner join
    // would drop them.
    QCOMPARE(packet.rows.size(), 2);
    // The statement has no ORDER BY, so the rows are found by their company and not by position.
    const int one = rowWhere(packet, QStringLiteral("COD_EMPR"), 1);
    const int two = rowWhere(packet, QStringLiteral("COD_EMPR"), 2);
    const auto value = [&](int row, const char *field) {
        return packet.rows[row][fieldIndex(packet, QString::fromLatin1(field))];
    };
    QCOMPARE(value(one, "DtfNmbCodConc"), QVariant(QStringLiteral("Sueldo")));
    // Comes from the second join on nm_conce; a mix-up of CO and CO2 would give "Sueldo" here.
    QCOMPARE(value(one, "DtfNmbCodCoca"), QVariant(QStringLiteral("Horas extras")));
    QCOMPARE(value(one, "DtfNmbPrex"), QVariant(QStringLiteral("Excedente")));
    QCOMPARE(value(one, "DtfNmbTnno"), QVariant(QStringLiteral("Complementaria")));
    QVERIFY(value(one, "DtfNmbPrin").isNull()); // prototype 9 does not exist
    QVERIFY(value(two, "DtfNmbPrex").isNull()); // no code at all
    // Company 2 gets its own concept name, which shows that the join keeps to the row's company.
    QCOMPARE(value(two, "DtfNmbCodConc"), QVariant(QStringLiteral("Sueldo dos")));
    // An alias on a joined column does not hide its declaration: type and width are still those of
    // nom_conc.
    QCOMPARE(packet.fields[fieldIndex(packet, QStringLiteral("DtfNmbCodConc"))].type,
             FieldType::FixedChar);
    QCOMPARE(packet.fields[fieldIndex(packet, QStringLiteral("DtfNmbCodConc"))].size, 40);
}

void TestProviders::fixedWidthTextWithoutTrailingBlanks()
{
    // Stored padded behind the server's back: compared and returned without the blanks.
    m_fixture->db().exec(
        QStringLiteral("INSERT INTO nm_tprot VALUES (1, 3, 'Jubilados   ', 'P  ')"));
    const DataPacket packet = m_client->fetch(
        QStringLiteral("DtsPNmTprot"),
        QStringLiteral("SELECT nom_prot, tip_prot FROM nm_tprot WHERE cod_empr = :P_COD_EMPR AND "
                       "tip_prot = :tipo AND nom_prot = 'Jubilados' ORDER BY cod_prot"),
        {input("P_COD_EMPR", FieldType::Integer, 1), input("tipo", FieldType::FixedChar, "P    ")});
    // The row has to match although the literal has no blanks and the parameter has four where the
    // stored text has two.
    QCOMPARE(packet.rows.size(), 1);
    QCOMPARE(packet.rows[0][0], QVariant(QStringLiteral("Jubilados")));
    QCOMPARE(packet.rows[0][1], QVariant(QStringLiteral("P")));
}

void TestProviders::dateParameterCompares()
{
    const QString sql = QStringLiteral("SELECT count(*) FROM NM_PARPU WHERE ACT_HORA >= :desde");
    const auto count = [&](const QDateTime &from) {
        return m_client
            ->fetch(QStringLiteral("DtsPTemporal"), sql,
                    {input("desde", FieldType::DateTime, from)})
            .rows[0][0];
    };
    // The bound is inclusive: both rows are stamped within the second that starts at 08:00:00, so
    // this one counts 2 and a bound one second later counts 0.
    QCOMPARE(count(QDateTime(QDate(2025, 1, 2), QTime(8, 0))), QVariant(2));
    QCOMPARE(count(QDateTime(QDate(2025, 1, 2), QTime(8, 0, 1))), QVariant(0));
}

// Rows read one after another whose stamps and users repeat, change, go
// empty and come back: each row has its own.
void TestProviders::stampsOfConsecutiveRows()
{
    // The values are user, stamp, state, company, associated company and year. With the row the
    // fixture already has, for company 1 and associated company 2, this makes six.
    m_fixture->db().exec(QStringLiteral(
        "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 1, 1, 2025), "
        "('ANA', '2025-07-15 18:45:30.125', 'A', 2, 1, 2025), ('ANA  ', NULL, 'A', 2, 2, 2025), "
        "(NULL, '2025-01-02 08:00:00.000', 'A', 2, 3, 2025), "
        "('ANAS', '2025-07-15 18:45:30', 'A', 2, 4, 2025)"));
    // The expected list is compared by position, so the order has to be fixed by company and
    // associated company.
    const DataPacket packet = m_client->fetch(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT ACT_HORA, ACT_USUA FROM NM_DPAPU ORDER BY COD_EMPR, EMP_ASOC"));
    const QDateTime first(QDate(2025, 1, 2), QTime(8, 0));
    const QDateTime second(QDate(2025, 7, 15), QTime(18, 45, 30, 125));
    // The first two rows are alike. Then stamp and user change, the stamp goes null while the user
    // stays, the user goes null while the first stamp returns, and last comes ANAS, which merely
    // begins like ANA, with a stamp that differs from an earlier one only by its 125 milliseconds.
    const QList<QVariantList> expected{
        {first, QStringLiteral("INIT")},
        {first, QStringLiteral("INIT")},
        {second, QStringLiteral("ANA")},
        {QVariant(), QStringLiteral("ANA")},
        {first, QVariant()},
        {QDateTime(QDate(2025, 7, 15), QTime(18, 45, 30)), QStringLiteral("ANAS")}};
    QCOMPARE(packet.rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        // Null is compared by itself because the conversions hide it: a null text converts to an
        // empty string, just as an empty text does.
        QCOMPARE(packet.rows[r][0].isNull(), expected[r][0].isNull());
        QCOMPARE(packet.rows[r][0].toDateTime(), expected[r][0].toDateTime());
        QCOMPARE(packet.rows[r][1].isNull(), expected[r][1].isNull());
        QCOMPARE(packet.rows[r][1].toString(), expected[r][1].toString());
    }
}

// SQLite keeps whatever number is stored; the answer refuses it as the
// wire would, rather than handing over a value its field cannot hold.
void TestProviders::smallIntegerOutOfRangeIsRefused()
{
    if (m_fixture->backend().postgres)
        QSKIP("PostgreSQL keeps a small integer in its range");
    // 40000 lies above 32767, the highest value of a signed 16-bit integer.
    m_fixture->db().exec(
        QStringLiteral("INSERT INTO NM_DPAPU VALUES ('INIT', NULL, 'A', 1, 40000, 2025)"));
    const QString sql = QStringLiteral("SELECT EMP_ASOC FROM NM_DPAPU ORDER BY EMP_ASOC");
    // One bad value refuses the whole fetch; the good row beside it is not handed over alone.
    QVERIFY_THROWS_EXCEPTION(RemoteError, m_client->fetch(QStringLiteral("DtsPTemporal"), sql));
    m_fixture->db().exec(QStringLiteral("DELETE FROM NM_DPAPU WHERE EMP_ASOC = 40000"));
    // Once the row is gone the same client and statement work again, so the refusal did not spoil
    // the session.
    QCOMPARE(m_client->fetch(QStringLiteral("DtsPTemporal"), sql).rows.size(), 1);
}

void TestProviders::associatedCompaniesOfOneRow()
{
    const auto fetch = [&](int company, int year) {
        return m_client->fetch(QStringLiteral("DtsPNmDpapu"), QString(),
                               {input("P_COD_EMPR", FieldType::SmallInt, company),
                                input("P_ANO_PROC", FieldType::SmallInt, year)});
    };
    // Company 1 has one associated company, number 2, in the fixture's own data.
    const DataPacket one = fetch(1, 2025);
    QCOMPARE(one.fields.size(), 6);
    QCOMPARE(one.rows.size(), 1);
    QCOMPARE(one.rows[0][fieldIndex(one, QStringLiteral("EMP_ASOC"))], QVariant(2));
    const DataPacket none = fetch(2, 2025);
    // An answer without rows still describes its six fields, so a client can set up its columns
    // from it.
    QCOMPARE(none.fields.size(), 6);
    QCOMPARE(none.rows.size(), 0);
}

void TestProviders::companyProviders()
{
    const DataPacket company = m_client->fetch(QStringLiteral("DtsGnEmpre"), QString(),
                                               {input("PSM_COD_EMPR", FieldType::SmallInt, 2)});
    QCOMPARE(company.rows.size(), 1);
    QStringList names;
    for (const FieldDef &f : company.fields)
        names.append(f.name); // declared names on every database
    // Compared as a list, so the order of the columns counts as well as their spelling.
    QCOMPARE(names,
             (QStringList{"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}));
    // The code, the name and the tax number columns at 0, 2 and 4 must be marked required; the
    // blob at 3 may stay empty.
    QVERIFY(company.fields[0].required && company.fields[2].required && company.fields[4].required);
    QVERIFY(!company.fields[3].required);
    QCOMPARE(company.fields[2].type, FieldType::FixedChar);
    QCOMPARE(company.fields[2].size, 80);
    QCOMPARE(company.fields[3].type, FieldType::Blob);
    QCOMPARE(company.rows[0][2], QVariant(QStringLiteral("Empresa Dos")));

    // Without a parameter this provider lists all three companies, including the one ANA may not
    // use.
    QCOMPARE(m_client->fetch(QStringLiteral("DtsEmpresas"), QString()).rows.size(), 3);

    // The parameter names LUIS while the session is ANA's. LUIS has a single company, so two rows
    // can only come from the session's account.
    const DataPacket mine = m_client->fetch(QStringLiteral("DtsGnUempr"), QString(),
                                            {input("account", FieldType::String, "LUIS")});
    QCOMPARE(mine.rows.size(), 2); // ANA's companies 1 and 2, whatever the client sends
    QCOMPARE(mine.rows[1][fieldIndex(mine, QStringLiteral("NOM_EMPR"))],
             QVariant(QStringLiteral("Empresa Dos")));
}

void TestProviders::ownStatementRefusesClientText()
{
    try {
        // This provider has a statement of its own, so any text from the client is refused, even a
        // plain read, and the message names the provider.
        m_client->fetch(QStringLiteral("DtsGnEmpre"), QStringLiteral("SELECT * FROM NM_PARPU"));
        QFAIL("client text ran");
    } catch (const RemoteError &e) {
        QCOMPARE(e.code(), ErrorCode::Refused);
        QVERIFY(e.message().contains(QStringLiteral("DtsGnEmpre")));
    }
}

void TestProviders::unknownProvider()
{
    try {
        m_client->fetch(QStringLiteral("DtsNoExiste"), QStringLiteral("SELECT 1"));
        QFAIL("no error");
    } catch (const RemoteError &e) {
        // The name is looked up before the text matters: a valid SELECT does not help a provider
        // that does not exist.
        QCOMPARE(e.code(), ErrorCode::NotFound);
        QCOMPARE(
            e.message(),
            QStringLiteral("El servidor de aplicaciones no tiene el proveedor «DtsNoExiste»."));
    }
}

// Each expected string is one row with its values joined by a bar, so "1|Sueldo" is company 1 and
// its concept.
void TestProviders::readsFollowTheAccountsCompanies_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows"); // LUIS may use company 1 only

    QTest::newRow("concepts")
        << "SELECT cod_empr, nom_conc FROM nm_conce ORDER BY cod_empr, cod_conc"
        << QStringList{"1|Sueldo", "1|Horas extras"};
    QTest::newRow("parameter rows")
        << "SELECT COD_EMPR, ANO_PROC FROM NM_PARPU ORDER BY 1" << QStringList{"1|2025"};
    // Asking for a forbidden company is no error: its rows are simply not there, so the count is
    // 0.
    QTest::newRow("a condition naming another company")
        << "SELECT count(*) FROM nm_conce WHERE cod_empr = 2" << QStringList{"0"};
    // The limit has to hold inside subqueries too. Company 1 has one parameter row and two rows in
    // nm_tprot, hence "1|2".
    QTest::newRow("a subquery") << "SELECT (SELECT count(*) FROM NM_PARPU), "
                                   "(SELECT count(*) FROM nm_tprot)"
                                << QStringList{"1|2"};
    // The companies and their names stay readable: the associated
    // companies of a group row name companies the account may not use.
    QTest::newRow("associated companies with their names")
        << "SELECT d.EMP_ASOC, e.NOM_EMPR FROM NM_DPAPU d JOIN GN_EMPRE e ON e.COD_EMPR = "
           "d.EMP_ASOC ORDER BY 1"
        << QStringList{"2|Empresa Dos"};
    QTest::newRow("every company") << "SELECT count(*) FROM GN_EMPRE" << QStringList{"3"};
}

// Client statements see only the rows of the account's companies, on every
// database.
void TestProviders::readsFollowTheAccountsCompanies()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    // ANA's client from init() stays signed on, so two accounts with different companies use the
    // same server at once.
    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    const DataPacket packet = luis.fetch(QStringLiteral("DtsPTemporal"), sql);
    QStringList got;
    for (const QVariantList &row : packet.rows) {
        QStringList values;
        // Trimmed so that padding cannot decide the comparison, then joined in the form the data
        // rows use.
        for (const QVariant &v : row)
            values.append(v.toString().trimmed());
        got.append(values.join(QLatin1Char('|')));
    }
    // Compares order as well as content; the statements that can give several rows carry an ORDER
    // BY for this.
    QCOMPARE(got, rows);
    // Another account's view is its own.
    QVERIFY(
        m_client
            ->fetch(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT cod_conc FROM nm_conce"))
            .rows.size() == 3);
}

void TestProviders::ownStatementKeepsToTheAccountsCompanies()
{
    Client luis = m_fixture->login(QStringLiteral("LUIS"));
    // Company 2's parameter row has an associated company; LUIS sees none.
    const DataPacket other = luis.fetch(QStringLiteral("DtsPNmDpapu"), QString(),
                                        {input("P_COD_EMPR", FieldType::SmallInt, 1),
                                         input("P_ANO_PROC", FieldType::SmallInt, 2025)});
    QCOMPARE(other.rows.size(), 1);
    // Gives company 2 a row of its own. Without it, an empty answer for LUIS would prove nothing,
    // as there would be nothing to hide.
    m_fixture->db().exec(QStringLiteral(
        "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 2, 1, 2025)"));
    // ANA, who may use company 2, has to see the new row before LUIS asks with the very same
    // parameters.
    QCOMPARE(m_client
                 ->fetch(QStringLiteral("DtsPNmDpapu"), QString(),
                         {input("P_COD_EMPR", FieldType::SmallInt, 2),
                          input("P_ANO_PROC", FieldType::SmallInt, 2025)})
                 .rows.size(),
             1);
    const DataPacket none = luis.fetch(QStringLiteral("DtsPNmDpapu"), QString(),
                                       {input("P_COD_EMPR", FieldType::SmallInt, 2),
                                        input("P_ANO_PROC", FieldType::SmallInt, 2025)});
    // The answer to LUIS is an ordinary empty one with all its fields, not a refusal.
    QCOMPARE(none.fields.size(), 6);
    QCOMPARE(none.rows.size(), 0);
    if (!m_fixture->backend().postgres) {
        // The tables themselves are not to be reached past their views.
        try {
            // In SQLite the prefix main names the schema of the database file itself, so this asks
            // for the table where a bare nm_conce gives the view.
            luis.fetch(QStringLiteral("DtsPTemporal"),
                       QStringLiteral("SELECT count(*) FROM main.nm_conce"));
            QFAIL("the table was read past its view");
        } catch (const RemoteError &e) {
            QCOMPARE(e.code(), ErrorCode::Refused);
        }
    }
}

// The test defined below is already declared in the class, so main can stand before it. The
// generated moc code has to come after the class.
QTEST_GUILESS_MAIN(TestProviders)
// A client statement's transaction is read only because the connection's
// are by default; a statement that turns the default off for the session
// does not reach the next one, which also keeps its time limit.
void TestProviders::aStatementLeavesTheNextOneReadOnly()
{
    if (!m_fixture->backend().postgres)
        QSKIP("PostgreSQL's settings");
    // The last argument of set_config, false, makes a setting last for the session and not just
    // for the transaction; a statement_timeout of 0 means no limit.
    m_client->fetch(QStringLiteral("DtsPTemporal"),
                    QStringLiteral("SELECT set_config('default_transaction_read_only', 'off', "
                                   "false), set_config('statement_timeout', '0', false)"));
    // Asks from inside the next statement what it runs under, so the settings in force are checked
    // and not merely the configured ones.
    const DataPacket next =
        m_client->fetch(QStringLiteral("DtsPTemporal"),
                        QStringLiteral("SELECT current_setting('transaction_read_only'), "
                                       "current_setting('default_transaction_read_only'), "
                                       "current_setting('statement_timeout')"));
    // Both read-only settings are on again and the limit is back at 30 seconds, although the
    // statement before set "off" and "0".
    QCOMPARE(next.rows.at(0),
             (QVariantList{QStringLiteral("on"), QStringLiteral("on"), QStringLiteral("30s")}));
}

#include "tst_providers.moc"
