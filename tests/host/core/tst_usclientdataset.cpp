/*
 * Checks SClientDataSet against a test server: opening with parameters, statement text, field
 * types, event order, refused changes and finding a connection by name. init() builds a new
 * CoreFixture before each test row, and the whole set repeats for each backend, so a test may
 * change the data without affecting the next. Changes are made through a dataset and then checked
 * with stored() or scalar(), which read the database directly and so do not depend on the
 * dataset's own copy. The edit, delete and conflict cases work on the row of company 1 and year
 * 2024.
 */
#include "tests/host/core/corefixture.h"

#include "platform/db/datasource.h"
#include "platform/remote/remoteerror.h"
#include "platform/ui/app/application.h"
#include "platform/ui/forms/datamodule.h"

#include <QTest>

using platform::db::DataSetState;
using platform::db::DataSource;
using platform::db::Field;
using platform::db::FieldType;
using Usclientdataset::SClientDataSet;
using Usdcomconnection::SDCOMConnection;

namespace {

const QString kParpu = QStringLiteral("DtsPNmParpu");
const QString kDpapu = QStringLiteral("DtsPNmDpapu");
const QString kParpuTable = QStringLiteral("NM_PARPU");
// The order by year makes 2024 the first row after opening, which eventOrder relies on for its
// edit and delete.
const QString kOfCompany =
    QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = :P_COD_EMPR ORDER BY ANO_PROC");
// Gives at most one row, so a dataset just opened already stands on the row under test.
const QString kOneRow = QStringLiteral(
    "SELECT * FROM NM_PARPU WHERE COD_EMPR = :P_COD_EMPR AND ANO_PROC = :P_ANO_PROC");
const CoreFixture::ParamValues kRow2024{{QStringLiteral("P_COD_EMPR"), 1},
                                        {QStringLiteral("P_ANO_PROC"), 2024}};
// Compared whole with the server's message, so a change of wording there has to be made here too.
const QString kConcurrent = QStringLiteral("El registro fue modificado o borrado por otro "
                                           "usuario; actualice los datos e intente de nuevo");

// Pairs up a flat list from a data row: {"P_COD_EMPR", 1, "P_ANO_PROC", 2025} gives two
// parameters. A last name without a value is dropped, because the loop needs i + 1 inside the
// list.
CoreFixture::ParamValues paramValues(const QVariantList &pairs)
{
    CoreFixture::ParamValues values;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        values.append({pairs[i].toString(), pairs[i + 1]});
    return values;
}

// A client dataset that notes in a trace when its change goes to the server.
class TracedDataSet final : public SClientDataSet
{
public:
    // Not owned. It must be set before the first change is sent, since applyChange uses it without
    // a check.
    QStringList *trace = nullptr;

protected:
    // Notes the moment before calling the base class, so the trace shows where sending begins even
    // if the server refuses the change.
    platform::remote::DataPacket applyChange(const platform::remote::RowChange &change) override
    {
        trace->append(QStringLiteral("apply"));
        return SClientDataSet::applyChange(change);
    }
};

} // namespace

class TstUsclientdataset : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase; the tests that create a window reach it through
    // platform::ui::application().
    std::unique_ptr<platform::ui::Application> app;
    // Replaced for each test row, and null when init() skips because the backend is unavailable.
    std::unique_ptr<CoreFixture> f;

    // The column is put into the text because SQL cannot bind a name; company and year are bound.
    // A row that does not exist gives a null value. The delete checks ask for COD_EMPR, which the
    // condition itself requires to have a value, so null there can only mean that the row is gone.
    QVariant stored(const QString &column, int company, int year)
    {
        return f->server.scalar(
            QStringLiteral("SELECT %1 FROM NM_PARPU WHERE COD_EMPR = ? AND ANO_PROC = ?")
                .arg(column),
            {company, year});
    }

private Q_SLOTS:
    void initTestCase() { app = std::make_unique<platform::ui::Application>(); }
    void cleanupTestCase() { app.reset(); }
    // Every test runs through each way the module reaches a server.
    void initTestCase_data() { ServerFixture::addSignOnRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        const Backend chosen = Backend::fromName(backend);
        // Skips before the fixture is made, so a backend that cannot run here is reported as
        // skipped and not as failed.
        if (!chosen.unavailable().isEmpty())
            QSKIP(qPrintable(chosen.unavailable()));
        f = std::make_unique<CoreFixture>(chosen);
    }
    void cleanup() { f.reset(); }

    void opensWithParams_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("values");
        const QStringList concepts{"select cod_conc, nom_conc", "from nm_conce",
                                   "where cod_empr = :codempr", "order by nom_conc"};
        // This row and the next send the same text and differ only in the parameter, so their
        // different results show that the value reaches the server. The names are expected in the
        // order the statement sorts them.
        QTest::newRow("client statement, company 1")
            << "DtsPNmConse" << concepts << QVariantList{"codempr", 1} << "nom_conc"
            << QStringList{"Horas extras", "Sueldo"};
        QTest::newRow("client statement, company 2")
            << "DtsPNmConse" << concepts << QVariantList{"codempr", 2} << "nom_conc"
            << QStringList{"Sueldo dos"};
        QTest::newRow("provider's own statement, two parameters")
            << kDpapu << QStringList() << QVariantList{"P_COD_EMPR", 1, "P_ANO_PROC", 2025}
            << "EMP_ASOC" << QStringList{"2"};
        // Year 2024 has no associated companies: opening has to succeed with zero rows, not fail.
        QTest::newRow("provider's own statement, no rows")
            << kDpapu << QStringList() << QVariantList{"P_COD_EMPR", 1, "P_ANO_PROC", 2024}
            << "EMP_ASOC" << QStringList();
        QTest::newRow("company provider")
            << "DtsGnEmpre" << QStringList() << QVariantList{"PSM_COD_EMPR", 2} << "NOM_EMPR"
            << QStringList{"Empresa Dos"};
    }

    // The connection opens when the first dataset needs it.
    void opensWithParams()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        auto d = CoreFixture::dataSet(f->conn.get(), provider, {}, {}, paramValues(params));
        // An empty list leaves the command text empty, and the provider then uses its own
        // statement.
        d->setSQL(sql);
        // With the check after open(), this shows that opening connects, and not creating or
        // configuring the dataset.
        QVERIFY(!f->conn->Connected());
        d->open();
        QVERIFY(f->conn->Connected());
        QCOMPARE(d->state(), DataSetState::Browse);
        QStringList got;
        for (d->first(); !d->eof(); d->next())
            got.append(d->fieldByName(column)->asString());
        QCOMPARE(got, values);
        QCOMPARE(d->recordCount(), values.size());
    }

    void sqlSetsCommandText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("commandText");
        // The rule in these rows: the command text is the lines, each closed with a carriage
        // return and line feed, whatever the line ends of the text that was set.
        QTest::newRow("two lines")
            << "SELECT *\r\nFROM NM_PARPU\r\n"
            << QStringList{"SELECT *", "FROM NM_PARPU"} << "SELECT *\r\nFROM NM_PARPU\r\n";
        QTest::newRow("one line without a break")
            << "SELECT * FROM NM_PARPU PA" << QStringList{"SELECT * FROM NM_PARPU PA"}
            << "SELECT * FROM NM_PARPU PA\r\n";
        // A line holding one blank still counts as a line; trimming would lose it.
        QTest::newRow("last line one blank")
            << "SELECT\r\n  nom_tnom\r\n \r\n"
            << QStringList{"SELECT", "  nom_tnom", " "} << "SELECT\r\n  nom_tnom\r\n \r\n";
        QTest::newRow("line feeds only")
            << "SELECT *\nFROM nm_conce\n"
            << QStringList{"SELECT *", "FROM nm_conce"} << "SELECT *\r\nFROM nm_conce\r\n";
        // No lines must give an empty text, not a lone line break, because an empty text selects
        // the provider's own statement.
        QTest::newRow("empty") << "" << QStringList() << "";
    }

    void sqlSetsCommandText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QString, commandText);
        SClientDataSet d;
        d.setSQLText(text);
        QCOMPARE(d.SQL(), lines);
        QCOMPARE(d.commandText(), commandText);
        QCOMPARE(d.SQLText(), commandText);
        // Sets the same statement from the lines, so both ways in must agree on the command text.
        d.setSQL(lines);
        QCOMPARE(d.commandText(), commandText);
        d.setCommandText(QStringLiteral("SELECT 1"));
        QCOMPARE(d.SQL(), lines); // CommandText leaves the lines alone
    }

    // The base statement set as SQL text at data-module creation is what
    // opens.
    void baseStatementSetAsSqlOpens()
    {
        // This first statement matches no row, so the three rows counted below can only come from
        // the text set afterwards: two of company 1 and one of another.
        auto d = CoreFixture::dataSet(f->conn.get(), kParpu, kParpuTable,
                                      QStringLiteral("SELECT *\r\nFROM NM_PARPU WHERE 1 = 0\r\n"));
        d->setSQLText(QStringLiteral("SELECT * FROM NM_PARPU PA"));
        d->open();
        QCOMPARE(d->recordCount(), 3);
    }

    void fieldTypesRoundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value"); // invalid for a stamp: the server's value
        // Negative, so the sign has to survive as well.
        QTest::newRow("16-bit integer") << "NRO_HSEM" << FieldType::SmallInt << QVariant(-44);
        // Cut to 16 bits, 123456 would come back as -7616.
        QTest::newRow("32-bit integer beyond 16 bits")
            << "TOT_EMPL" << FieldType::Integer << QVariant(123456);
        // 12.375 is exact in binary, while 1234567.89 in the next row is not and has more digits
        // than single precision holds, so it needs a full double all the way.
        QTest::newRow("float") << "POR_EMPL" << FieldType::Float << QVariant(12.375);
        QTest::newRow("currency float with cents")
            << "VAL_UTIL" << FieldType::Float << QVariant(1234567.89);
        QTest::newRow("fixed-width text") << "TIP_LIQU" << FieldType::FixedChar << QVariant("G");
        // This letter takes one byte in Latin-1 and two in UTF-8, so a wrong conversion on the way
        // would change it.
        QTest::newRow("fixed-width text, Latin-1 letter")
            << "TIP_LIQU" << FieldType::FixedChar << QVariant("Ñ");
        // An invalid value here means writing null. The column name does not begin with ACT_, so
        // the test does not take it for a server stamp.
        QTest::newRow("empty value") << "COD_PREX" << FieldType::SmallInt << QVariant();
        // The server writes the audit columns itself (never the client's
        // values); their stamps come back into the row and read the same.
        QTest::newRow("fixed-width text, server stamp")
            << "ACT_USUA" << FieldType::FixedChar << QVariant();
        QTest::newRow("date and time, server stamp")
            << "ACT_HORA" << FieldType::DateTime << QVariant();
    }

    // Stored through the provider, read back by another dataset.
    void fieldTypesRoundTrip()
    {
        QFETCH(QString, column);
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);
        auto d = CoreFixture::dataSet(f->conn.get(), kParpu, kParpuTable, kOneRow, kRow2024);
        d->open();
        // Kept to show later that the server replaced the old stamp.
        const QVariant before = d->fieldByName(column)->value();
        d->edit();
        const bool stamp = !value.isValid() && (column.startsWith(QLatin1String("ACT_")));
        // A stamp is only renewed by a posted change, so another column is changed to have
        // something to send.
        if (stamp)
            d->fieldByName(QStringLiteral("POR_CARG"))->setValue(4.5);
        else
            d->fieldByName(column)->setValue(value);
        d->post();
        if (stamp) {
            // For a stamp the expected value is known only after the post, from the row itself. It
            // must differ from the old one, which shows that post() brought the server's value
            // back.
            value = d->fieldByName(column)->value();
            QVERIFY(value.isValid());
            QVERIFY(value != before);
        }
        QCOMPARE(d->fieldByName(column)->value(), value);

        // A second dataset has to fetch the row anew, so its value comes from the server and not
        // from what d still holds. For stamps this is the comparison that counts.
        auto again = CoreFixture::dataSet(f->conn.get(), kParpu, kParpuTable, kOneRow, kRow2024);
        again->open();
        const Field *field = again->fieldByName(column);
        QCOMPARE(field->dataType(), type);
        QCOMPARE(field->value(), value);
    }

    void blobArrivesWhole()
    {
        // Builds 5009 bytes: the 8 given by explicit length, a zero byte, then 5000 that run
        // through all 256 values. Stopping at a zero or converting line ends would change the
        // length or the content.
        QByteArray logo("\x89PNG\r\n\x1a\n", 8);
        logo.append('\0');
        for (int i = 0; i < 5000; ++i)
            logo.append(char(i % 256));
        // Written straight to the database, so the test covers only the way back through the
        // provider.
        f->server.db().exec(QStringLiteral("UPDATE GN_EMPRE SET BMP_REPO = ? WHERE COD_EMPR = 1"),
                            {logo});
        auto d = CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsGnEmpre"), {}, {},
                                      {{QStringLiteral("PSM_COD_EMPR"), 1}});
        d->open();
        const Field *field = d->fieldByName(QStringLiteral("BMP_REPO"));
        QCOMPARE(field->dataType(), FieldType::Blob);
        QCOMPARE(field->value().toByteArray(), logo);
    }

    void eventOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("trace");
        // In each trace a bar separates the steps. Here "apply" comes before the StateChange of
        // the post: the dataset leaves insert only after the change has gone to the server.
        QTest::newRow("insert and post")
            << "insert"
            << "insert: BeforeInsert BeforeScroll StateChange OnNewRecord DataChange "
               "AfterInsert AfterScroll | set: DataChange(COD_EMPR) DataChange(ANO_PROC) "
               "DataChange(POR_EMPL) | post: BeforePost apply StateChange DataChange "
               "AfterPost";
        QTest::newRow("edit and post")
            << "edit"
            << "edit: BeforeEdit StateChange DataChange AfterEdit | set: "
               "DataChange(POR_EMPL) | post: BeforePost apply StateChange DataChange "
               "AfterPost";
        // There is no StateChange, because a delete starts and ends in browse. BeforeScroll comes
        // before "apply", so it fires before the change is sent.
        QTest::newRow("delete") << "delete"
                                << "delete: BeforeDelete BeforeScroll apply DataChange "
                                   "AfterDelete AfterScroll";
    }

    // Every event of the dataset and its data source, with the moment the
    // change goes to the server; then what the server stored, and the
    // server's stamps taken into the row.
    void eventOrder()
    {
        QFETCH(QString, operation);
        QFETCH(QString, trace);
        // Declared before the dataset and the data source, so it outlives them: their handlers
        // hold a reference to it and could still run while those two are destroyed.
        QStringList events;
        TracedDataSet d;
        d.trace = &events;
        CoreFixture::configure(d, f->conn.get(), kParpu, kParpuTable, kOfCompany,
                               {{QStringLiteral("P_COD_EMPR"), 1}});
        DataSource source;
        source.setDataSet(&d);
        using platform::db::DataSet;
        // The first element is a written-out std::pair, which fixes the type for the braced ones
        // after it. The cancel events are hooked although no operation here cancels, so a stray
        // one would show in the trace.
        for (const auto &[name, event] : {std::pair{"BeforeInsert", &DataSet::BeforeInsert},
                                          {"AfterInsert", &DataSet::AfterInsert},
                                          {"BeforeEdit", &DataSet::BeforeEdit},
                                          {"AfterEdit", &DataSet::AfterEdit},
                                          {"BeforePost", &DataSet::BeforePost},
                                          {"AfterPost", &DataSet::AfterPost},
                                          {"BeforeCancel", &DataSet::BeforeCancel},
                                          {"AfterCancel", &DataSet::AfterCancel},
                                          {"BeforeDelete", &DataSet::BeforeDelete},
                                          {"AfterDelete", &DataSet::AfterDelete},
                                          {"BeforeScroll", &DataSet::BeforeScroll},
                                          {"AfterScroll", &DataSet::AfterScroll},
                                          {"OnNewRecord", &DataSet::OnNewRecord}}) {
            // `name = name` copies the text pointer into the handler, since C++17 does not let a
            // lambda capture a structured binding directly.
            d.*event = [&events, name = name](DataSet *) {
                events.append(QString::fromLatin1(name));
            };
        }
        source.OnStateChange = [&](QObject *) { events.append(QStringLiteral("StateChange")); };
        // A null field means the whole row changed; otherwise the trace names the field, as in
        // DataChange(POR_EMPL).
        source.OnDataChange = [&](QObject *, Field *field) {
            events.append(field ? QStringLiteral("DataChange(%1)").arg(field->fieldName())
                                : QStringLiteral("DataChange"));
        };
        d.open(); // first row: (1, 2024)
        // Drops the events of opening, so the trace begins with the operation.
        events.clear();
        // Writes the label before running the step, and the bar only when something precedes it,
        // so the first step starts the trace without one.
        const auto step = [&](const char *name, const std::function<void()> &run) {
            if (!events.isEmpty())
                events.append(QStringLiteral("|"));
            events.append(QString::fromLatin1(name) + QLatin1Char(':'));
            run();
        };

        if (operation == QLatin1String("insert")) {
            step("insert", [&] { d.insert(); });
            step("set", [&] {
                d.fieldByName(QStringLiteral("COD_EMPR"))->setValue(1);
                d.fieldByName(QStringLiteral("ANO_PROC"))->setValue(2030);
                d.fieldByName(QStringLiteral("POR_EMPL"))->setValue(3.5);
            });
            step("post", [&] { d.post(); });
            QCOMPARE(events.join(QLatin1Char(' ')), trace);
            QCOMPARE(d.state(), DataSetState::Browse);
            QCOMPARE(stored("POR_EMPL", 1, 2030).toDouble(), 3.5);
            // The direct read is trimmed because the column has a fixed width. The dataset's own
            // text in the next check is compared as it is, so it must arrive without padding.
            QCOMPARE(stored("ACT_USUA", 1, 2030).toString().trimmed(), QStringLiteral("ANA"));
            QCOMPARE(d.fieldByName(QStringLiteral("ACT_USUA"))->asString(), QStringLiteral("ANA"));
            QCOMPARE(d.fieldByName(QStringLiteral("ACT_ESTA"))->asString(),
                     stored("ACT_ESTA", 1, 2030).toString().trimmed());
            // The two rows of company 1 and the new one.
            QCOMPARE(d.recordCount(), 3);
        } else if (operation == QLatin1String("edit")) {
            step("edit", [&] { d.edit(); });
            step("set", [&] { d.fieldByName(QStringLiteral("POR_EMPL"))->setValue(9.25); });
            step("post", [&] { d.post(); });
            QCOMPARE(events.join(QLatin1Char(' ')), trace);
            QCOMPARE(d.state(), DataSetState::Browse);
            QCOMPARE(stored("POR_EMPL", 1, 2024).toDouble(), 9.25);
            QCOMPARE(stored("ACT_USUA", 1, 2024).toString().trimmed(), QStringLiteral("ANA"));
            QCOMPARE(d.fieldByName(QStringLiteral("ACT_USUA"))->asString(), QStringLiteral("ANA"));
            // The server's clock, not the row's old stamp.
            const QDateTime stamp = d.fieldByName(QStringLiteral("ACT_HORA"))->asDateTime();
            // Allows two minutes either way between the clocks and the time the test takes.
            QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);
        } else {
            step("delete", [&] { d.deleteRecord(); });
            QCOMPARE(events.join(QLatin1Char(' ')), trace);
            QVERIFY(stored("COD_EMPR", 1, 2024).isNull());
            QCOMPARE(d.recordCount(), 1);
            // Year 2024 stood first, so after its delete the cursor has to be on the row that
            // followed it.
            QCOMPARE(d.fieldByName(QStringLiteral("ANO_PROC"))->asInteger(), 2025);
        }
    }

    void concurrentChangeIsRefused_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("mine");
        QTest::newRow("changed by another user, then posted") << "update"
                                                              << "post";
        QTest::newRow("deleted by another user, then posted") << "delete"
                                                              << "post";
        QTest::newRow("changed by another user, then deleted") << "update"
                                                               << "delete";
    }

    // The second session's change stands; the first session's post fails
    // with the concurrent-change message and keeps its values in edit, its
    // delete keeps the row.
    void concurrentChangeIsRefused()
    {
        QFETCH(QString, other);
        QFETCH(QString, mine);
        // Opened before the other session's change, so d holds the old values. Opened later it
        // would see the new ones and there would be no conflict.
        auto d = CoreFixture::dataSet(f->conn.get(), kParpu, kParpuTable, kOneRow, kRow2024);
        d->open();

        // The globals affect connections that sign on from now on. The one d uses signed on as ANA
        // when d opened and stays hers.
        f->signOnAs(QStringLiteral("LUIS"));
        auto luis = f->connection();
        auto theirs = CoreFixture::dataSet(luis.get(), kParpu, kParpuTable, kOneRow, kRow2024);
        theirs->open();
        QCOMPARE(luis->Account().code, QStringLiteral("LUIS"));
        if (other == QLatin1String("update")) {
            theirs->edit();
            theirs->fieldByName(QStringLiteral("POR_EMPL"))->setValue(11.0);
            theirs->post();
        } else {
            theirs->deleteRecord();
        }

        try {
            if (mine == QLatin1String("post")) {
                d->edit();
                d->fieldByName(QStringLiteral("POR_EMPL"))->setValue(22.0);
                d->post();
            } else {
                d->deleteRecord();
            }
            // Reached only when nothing was thrown. QFAIL does not raise a RemoteError, so the
            // handler below cannot hide it.
            QFAIL("the concurrent change was stored");
        } catch (const platform::remote::RemoteError &e) {
            QCOMPARE(e.code(), platform::remote::ErrorCode::Conflict);
            QCOMPARE(e.message(), kConcurrent);
        }
        if (mine == QLatin1String("post")) {
            QCOMPARE(d->state(), DataSetState::Edit);
            // The refused value stays in the row, so the user does not have to type it again.
            QCOMPARE(d->fieldByName(QStringLiteral("POR_EMPL"))->value(), QVariant(22.0));
        } else {
            QCOMPARE(d->state(), DataSetState::Browse);
            QCOMPARE(d->recordCount(), 1);
            // Still 8.0, the value read at opening: the refused delete neither removes the row nor
            // refreshes it to 11.0.
            QCOMPARE(d->fieldByName(QStringLiteral("POR_EMPL"))->value(), QVariant(8.0));
        }
        // The three values tell the outcomes apart: 8.0 was there first, 11.0 is the other user's
        // and 22.0 is the refused one. Only 11.0 may be stored.
        if (other == QLatin1String("update"))
            QCOMPARE(stored("POR_EMPL", 1, 2024).toDouble(), 11.0);
        else
            QVERIFY(stored("COD_EMPR", 1, 2024).isNull());
    }

    void refusedInsertKeepsTheRow_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("mainTable");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariantList>("fix");
        // Company 1 already has a row for 2025; the correction moves the new row to 2031, which is
        // free.
        QTest::newRow("duplicate key")
            << kParpu << kParpuTable << kOfCompany << QVariantList{"P_COD_EMPR", 1}
            << QVariantList{"COD_EMPR", 1, "ANO_PROC", 2025, "POR_EMPL", 5.5}
            << "Ya existe un registro con la misma llave" << QVariantList{"ANO_PROC", 2031};
        // Year 1999 has no parameter row to belong to. The correction uses 2025, which exists and
        // has only company 2 associated, so company 3 is no duplicate there.
        QTest::newRow("detail without its parameter row")
            << kDpapu << "NM_DPAPU" << QString()
            << QVariantList{"P_COD_EMPR", 1, "P_ANO_PROC", 1999}
            << QVariantList{"COD_EMPR", 1, "ANO_PROC", 1999, "EMP_ASOC", 3}
            << "No existe el registro de parámetros" << QVariantList{"ANO_PROC", 2025};
    }

    // The server's message; the row stays in insert with what the user typed,
    // and once corrected it posts.
    void refusedInsertKeepsTheRow()
    {
        QFETCH(QString, provider);
        QFETCH(QString, mainTable);
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        QFETCH(QVariantList, values);
        QFETCH(QString, message);
        QFETCH(QVariantList, fix);
        auto d = CoreFixture::dataSet(f->conn.get(), provider, mainTable, statement,
                                      paramValues(params));
        d->open();
        // Two counts are kept, because the dataset shows only the rows its parameters select while
        // the other count covers the whole table.
        const int rows = d->recordCount();
        const QString countRows = QStringLiteral("SELECT COUNT(*) FROM %1").arg(mainTable);
        const int storedRows = f->server.scalar(countRows).toInt();
        d->append();
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            d->fieldByName(values[i].toString())->setValue(values[i + 1]);
        try {
            d->post();
            QFAIL("the insert was stored");
        } catch (const platform::remote::RemoteError &e) {
            // Only the beginning is compared, so the server may add details after it.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        QCOMPARE(d->state(), DataSetState::Insert);
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            QCOMPARE(d->fieldByName(values[i].toString())->value(), values[i + 1]);
        // Shows that the refused insert left nothing in the table.
        QCOMPARE(f->server.scalar(countRows).toInt(), storedRows);

        // Corrects the same pending row, without cancelling or appending again.
        d->fieldByName(fix[0].toString())->setValue(fix[1]);
        d->post();
        QCOMPARE(d->state(), DataSetState::Browse);
        // The dataset keeps the row it posted even when it no longer fits the parameters: the
        // detail case opened on 1999 and ends with a row of 2025.
        QCOMPARE(d->recordCount(), rows + 1);
        QCOMPARE(f->server.scalar(countRows).toInt(), storedRows + 1);
    }

    void remoteServerResolution_data()
    {
        QTest::addColumn<QString>("remoteServer");
        QTest::addColumn<QString>("dataBaseName");
        QTest::addColumn<bool>("ownedByTheForm");
        QTest::addColumn<QString>("message"); // empty: resolves to the form's connection
        QTest::newRow("form and component of the application") << "FrmNmParpu.DCOMCnction"
                                                               << "" << false << "";
        QTest::newRow("letter case aside") << "frmnmparpu.dcomcnction"
                                           << "" << false << "";
        // A name without a form is looked up in the dataset's owner. The same name fails further
        // down, where the dataset has no owner.
        QTest::newRow("component of the dataset's owner") << "DCOMCnction"
                                                          << "" << true << "";
        QTest::newRow("database name without RemoteServer") << ""
                                                            << "DBVandra" << false << "";
        // The database name given here resolves by itself two rows above, but it does not replace
        // a RemoteServer name that cannot be found.
        QTest::newRow("unknown form")
            << "FrmOtra.DCOMCnction"
            << "DBVandra" << false
            << "No se encuentra la conexión «FrmOtra.DCOMCnction» del conjunto de datos "
               "«QryDtsPNmConse».";
        QTest::newRow("unknown component")
            << "FrmNmParpu.Conexion"
            << "" << false
            << "No se encuentra la conexión «FrmNmParpu.Conexion» del conjunto de datos "
               "«QryDtsPNmConse».";
        QTest::newRow("plain name outside the owner")
            << "DCOMCnction"
            << "" << false
            << "No se encuentra la conexión «DCOMCnction» del conjunto de datos "
               "«QryDtsPNmConse».";
        QTest::newRow("database name of no connection")
            << ""
            << "DBOtra" << false
            << "No hay una conexión con la base de datos «DBOtra» para el conjunto de datos "
               "«QryDtsPNmConse».";
        QTest::newRow("nothing named")
            << ""
            << "" << false
            << "El conjunto de datos «QryDtsPNmConse» no tiene conexión con el servidor de "
               "aplicaciones (RemoteServer ni DataBaseName).";
    }

    // The data module's datasets name the window's connection before the
    // window exists; the name is resolved when a dataset first needs it.
    void remoteServerResolution()
    {
        QFETCH(QString, remoteServer);
        QFETCH(QString, dataBaseName);
        QFETCH(bool, ownedByTheForm);
        QFETCH(QString, message);
        // Otherwise the lookup by database name could find the fixture's connection instead of the
        // window's.
        f->conn.reset(); // only the window's connection exists
        auto d = CoreFixture::dataSet(nullptr, QStringLiteral("DtsPNmConse"), {},
                                      QStringLiteral("SELECT nom_conc FROM nm_conce"));
        d->DataBaseName = dataBaseName;
        // Left unset when empty, so the dataset is as one that was never given a name.
        if (!remoteServer.isEmpty())
            d->setRemoteServer(remoteServer);

        platform::ui::DataModule *form = nullptr;
        platform::ui::application().CreateForm(form);
        form->setObjectName(QStringLiteral("FrmNmParpu"));
        // The form owns the connection and frees it, so the unique_ptr has to give it up or it
        // would be deleted twice.
        SDCOMConnection *connection = f->connection(form).release();
        if (ownedByTheForm)
            d->setParent(form);

        if (message.isEmpty()) {
            d->open();
            // Compares the pointers, so resolving to some other connection fails even if it would
            // return the same rows.
            QCOMPARE(d->connection(), connection);
            QVERIFY(connection->Connected());
            // The statement has no condition, so it counts the concepts of both companies: two of
            // company 1 and one of company 2.
            QCOMPARE(d->recordCount(), 3);
        } else {
            try {
                d->open();
                QFAIL("the dataset opened");
            } catch (const platform::core::Exception &e) {
                QCOMPARE(e.message(), message);
            }
            // A dataset that found no connection must stay closed, not half open.
            QVERIFY(!d->isActive());
        }
        // setParent made the form the owner, so the unique_ptr lets go before the form is freed.
        if (ownedByTheForm)
            d.release(); // the form frees it
        platform::core::freeAndNil(form);
    }

    // The module's window is freed at unload and created again at the next
    // load; its datasets find the new connection.
    void resolvesAgainAfterTheWindowIsRecreated()
    {
        // Outlives both windows and gets the name only once, so the second pass works only if the
        // name is resolved again.
        auto d = CoreFixture::dataSet(nullptr, QStringLiteral("DtsPNmConse"), {},
                                      QStringLiteral("SELECT nom_conc FROM nm_conce"));
        d->setRemoteServer(QStringLiteral("FrmNmParpu.DCOMCnction"));
        for (int load = 0; load < 2; ++load) {
            platform::ui::DataModule *form = nullptr;
            platform::ui::application().CreateForm(form);
            form->setObjectName(QStringLiteral("FrmNmParpu"));
            SDCOMConnection *connection = f->connection(form).release();
            d->open();
            QCOMPARE(d->RemoteServer(), connection);
            d->close();
            platform::core::freeAndNil(form);
            // The dataset must drop the freed connection and answer null; a kept pointer would
            // dangle, and the next pass would use it instead of looking for the new window.
            QCOMPARE(d->RemoteServer(), nullptr);
        }
    }
};

// Runs with a QCoreApplication and no display, so a test added here cannot create widgets. The moc
// include that follows is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstUsclientdataset)
#include "tst_usclientdataset.moc"
