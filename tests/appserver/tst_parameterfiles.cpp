/*
 * Exercises the server program's export, import and history commands against a prepared database,
 * judging them by exit code, Spanish output, files written and rows stored. init() makes a
 * temporary directory and a database fixture for each test; file() puts input in that directory,
 * run() starts the command with the fixture's database address, and stored() reads the tables
 * back. A refusal is proved by taking stored() before and after the command and comparing the two.
 * The two table-driven tests get their inputs and expected messages from the matching _data
 * functions.
 */
#include "appservercommand.h"
#include "fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Run = AppserverRun;

// The parameter rows and their associated companies out to CSV files and in
// again, as an administrator moves them from an older system or between
// databases: every line checked as a change through the window is, plus the
// codes and value sets a row must hold; all lines or none; the rows stamped
// by the importing account and written into the change history.
class TestParameterFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: Qt Test repeats every test function below for each row added here, combined
    // with the rows of its own _data function, and calls init() and cleanup() around each
    // combination.
    void initTestCase_data() { ServerFixture::addBackendRows(false); }
    void init();
    void cleanup();
    void exportWritesEditableFiles();
    void importStoresChangesOfTheAccount();
    void importRefusesBadFilesWhole_data();
    void importRefusesBadFilesWhole();
    void commandLineRefusals_data();
    void commandLineRefusals();

private:
    // Writes the bytes as given, with no text mode, so a byte-order mark, CRLF or invalid UTF-8
    // reaches the command unchanged. The QFile closes on return, which flushes it before the
    // caller hands the path on. A second call with the same name replaces the contents.
    QString file(const QString &name, const QByteArray &contents)
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(contents);
        return path;
    }
    // Reads without text translation so that a comparison sees "\r\n" as it is on disk. A file
    // that was never written gives an empty array, which fails the comparison instead of stopping
    // the test.
    QByteArray contents(const QString &name)
    {
        QFile f(m_dir->filePath(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Adds --db after the caller's arguments, so tests list just the command, its table and file
    // pairs, and its options. Needs the fixture that init() makes.
    Run run(const QStringList &args)
    {
        return appserverCommand(args +
                                QStringList{QStringLiteral("--db"), m_fixture->databaseUrl()});
    }
    // What the two tables and the history hold, to see that nothing changed.
    QStringList stored()
    {
        // Both reads are ordered, so two results differ just when the contents do. "4, 5, 6" are
        // column positions: in the order export writes them, COD_EMPR, EMP_ASOC and ANO_PROC,
        // after the three audit columns. As SELECT * takes in the audit columns, a row merely
        // stamped again shows up too; for the history a count is enough to reveal an added entry.
        return m_fixture->rows(
                   QStringLiteral("SELECT * FROM NM_PARPU ORDER BY COD_EMPR, ANO_PROC")) +
               m_fixture->rows(QStringLiteral("SELECT * FROM NM_DPAPU ORDER BY 4, 5, 6")) +
               m_fixture->rows(QStringLiteral("SELECT count(*) FROM app_history"));
    }

    std::unique_ptr<QTemporaryDir> m_dir; // one per test and backend
    // The tests count on the same starting rows each time: (1, 2025) and (2, 2025) in NM_PARPU,
    // and company 2 associated with (1, 2025) in NM_DPAPU.
    std::unique_ptr<ServerFixture> m_fixture;
};

void TestParameterFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    VANDRA_BACKEND_FIXTURE(m_fixture);
}

// Qt Test calls this after a failed test as well. Destroying the QTemporaryDir deletes the
// directory with the CSV files in it, so a file name can be used again in the next test.
void TestParameterFiles::cleanup()
{
    m_fixture.reset();
    m_dir.reset();
}

// Table names are accepted in either case: "nm_dpapu" is given here and NM_DPAPU reported.
void TestParameterFiles::exportWritesEditableFiles()
{
    const QString parameters = m_dir->filePath(QStringLiteral("parpu.csv"));
    const QString associated = m_dir->filePath(QStringLiteral("dpapu.csv"));
    Run r = run({QStringLiteral("export"), QStringLiteral("NM_PARPU"), parameters,
                 QStringLiteral("nm_dpapu"), associated});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.output, QStringLiteral("2 filas de NM_PARPU en %1.\n1 fila de NM_DPAPU en %2.\n")
                           .arg(parameters, associated));
    // Compared byte for byte: CRLF line ends, a decimal point whatever the language of the
    // messages, and nothing between the commas for a column without a value, as COD_PREX, COD_TNNO
    // and COD_PRIN of company 2.
    QCOMPARE(
        contents(QStringLiteral("parpu.csv")),
        QByteArray("ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,ANO_PROC,POR_EMPL,POR_CARG,COD_CONC,"
                   "VAL_UTIL,TIP_LIQU,TOT_EMPL,TOT_CARG,COE_FICI,COD_COCA,NRO_HSEM,TOP_EMPL,"
                   "TOP_TIPO,COD_PREX,COD_TNNO,COD_PRIN,CAS_CONT\r\n"
                   "INIT,2025-01-02 08:00:00,A,1,2025,10,5,1,1000.5,G,10,8,1,2,40,24,1,4,3,9,0\r\n"
                   "INIT,2025-01-02 08:00:00,A,2,2025,10,5,1,500,E,4,3,1,1,40,24,0,,,,0\r\n"));
    QCOMPARE(contents(QStringLiteral("dpapu.csv")),
             QByteArray("ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,EMP_ASOC,ANO_PROC\r\n"
                        "INIT,2025-01-02 08:00:00,A,1,2,2025\r\n"));

    // An existing file is never overwritten.
    r = run({QStringLiteral("export"), QStringLiteral("NM_PARPU"), parameters});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.output, QStringLiteral("El archivo %1 ya existe; indique otro.\n").arg(parameters));

    // Under an account: only its companies (LUIS has company 1).
    const QString own = m_dir->filePath(QStringLiteral("luis.csv"));
    r = run({QStringLiteral("export"), QStringLiteral("NM_PARPU"), own, QStringLiteral("--account"),
             QStringLiteral("luis")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // Two line ends are the header and one row, that of company 1; the row of company 2 is left
    // out without an error.
    QCOMPARE(contents(QStringLiteral("luis.csv")).count("\r\n"), 2);
    r = run({QStringLiteral("export"), QStringLiteral("NM_PARPU"),
             m_dir->filePath(QStringLiteral("otra.csv")), QStringLiteral("--account"),
             QStringLiteral("LUIS"), QStringLiteral("--company"), QStringLiteral("2")});
    // Naming a company the account lacks is an error, unlike the export above, which just skips
    // its rows.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.output, QStringLiteral("La cuenta LUIS no puede usar la empresa 2.\n"));
}

// One import that updates, adds and leaves rows alone in both tables. Columns missing from a file
// are not cleared: the updated row keeps its COD_COCA of 2, while the new row has none, shown as
// "-".
void TestParameterFiles::importStoresChangesOfTheAccount()
{
    // As a spreadsheet in Spanish saves it: byte-order mark, ";", decimal
    // commas, CRLF; the audit columns of another system, which do not load.
    const QString parameters =
        file(QStringLiteral("parpu.csv"),
             "\xEF\xBB\xBF"
             "ACT_USUA;ACT_HORA;COD_EMPR;ANO_PROC;POR_EMPL;VAL_UTIL;TIP_LIQU;COD_CONC;TOP_TIPO\r\n"
             "VIEJO;1999-01-01;1;2025;12,5;1000,5;G;1;1\r\n"   // POR_EMPL changes
             "VIEJO;1999-01-01;2;2025;10;500;E;1;0\r\n"        // as stored
             "VIEJO;1999-01-01;1;2026;7,25;-20,75;G;2;4\r\n"); // new
    // This file uses "," and plain line feeds while the other uses ";" and CRLF, so each file's
    // format has to be recognized on its own. Its last two lines belong to the parameter row (1,
    // 2026), which exists only once parpu.csv is loaded.
    const QString associated = file(QStringLiteral("dpapu.csv"),
                                    "COD_EMPR,ANO_PROC,EMP_ASOC\n1,2025,2\n1,2026,3\n1,2026,1\n");
    // NM_DPAPU is named first on purpose: its lines for 2026 can be stored only if the import
    // loads NM_PARPU first, whatever the order of the arguments.
    Run r = run({QStringLiteral("import"), QStringLiteral("nm_dpapu"), associated,
                 QStringLiteral("NM_PARPU"), parameters, QStringLiteral("--account"),
                 QStringLiteral("ana"), QStringLiteral("--update")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // The counts follow the order of loading. For NM_PARPU, 2026 is new, 2025 of company 1 goes
    // from 10 to 12.5, and company 2 is as stored.
    QCOMPARE(r.output,
             QStringLiteral("1 fila nueva, 1 fila actualizada y 1 fila sin cambios en NM_PARPU.\n"
                            "2 filas nuevas, 0 filas actualizadas y 1 fila sin cambios en "
                            "NM_DPAPU.\n"
                            "Las columnas ACT_USUA y ACT_HORA del archivo no se cargan: cada fila "
                            "lleva la cuenta ANA y la hora de la carga.\n"));
    // ACT_ESTA becomes M on the updated row and is A on the new one. The unchanged row still says
    // INIT: a line that changes nothing must not stamp its row.
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT ACT_USUA, ACT_ESTA, COD_EMPR, ANO_PROC, "
                                            "POR_EMPL, VAL_UTIL, COD_COCA FROM NM_PARPU ORDER BY "
                                            "COD_EMPR, ANO_PROC")),
             (QStringList{QStringLiteral("ANA|M|1|2025|12.5|1000.5|2"),
                          QStringLiteral("ANA|A|1|2026|7.25|-20.75|-"),
                          QStringLiteral("INIT|A|2|2025|10|500|1")}));
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT ACT_USUA, EMP_ASOC FROM NM_DPAPU WHERE "
                                            "ANO_PROC = 2026 ORDER BY EMP_ASOC")),
             (QStringList{QStringLiteral("ANA|1"), QStringLiteral("ANA|3")}));
    // One entry per stored change, as a change through the window writes.
    QCOMPARE(m_fixture->rows(QStringLiteral("SELECT table_name, row_key, kind, account FROM "
                                            "app_history ORDER BY seq")),
             (QStringList{QStringLiteral("NM_PARPU|1|2025|update|ANA"),
                          QStringLiteral("NM_PARPU|1|2026|insert|ANA"),
                          QStringLiteral("NM_DPAPU|1|2026|insert|ANA"),
                          QStringLiteral("NM_DPAPU|1|2026|insert|ANA")}));
    // In the entries above, row_key is "1|2026" for both associated companies: it holds the key of
    // the parameter row they belong to, without EMP_ASOC.
    r = run({QStringLiteral("history"), QStringLiteral("verify")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));

    // What export writes loads again as it is: nothing changes.
    const QString again = m_dir->filePath(QStringLiteral("otra.csv"));
    QCOMPARE(run({QStringLiteral("export"), QStringLiteral("NM_PARPU"), again}).exitCode, 0);
    // Taken after the first import, so the comparison below covers the rows it stamped and the
    // history it wrote; storing any of the three rows again would add an entry.
    const QStringList before = stored();
    r = run({QStringLiteral("import"), QStringLiteral("NM_PARPU"), again,
             QStringLiteral("--account"), QStringLiteral("ANA"), QStringLiteral("--update")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    // Checks the beginning alone, since the report may go on after the counts, as with the notice
    // about the audit columns above.
    QVERIFY2(r.output.startsWith(QStringLiteral(
                 "0 filas nuevas, 0 filas actualizadas y 3 filas sin cambios en NM_PARPU.\n")),
             qPrintable(r.output));
    QCOMPARE(stored(), before);
}

void TestParameterFiles::importRefusesBadFilesWhole_data()
{
    QTest::addColumn<QByteArray>("parameters"); // empty: no NM_PARPU file
    QTest::addColumn<QByteArray>("associated"); // empty: no NM_DPAPU file
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QStringList>("report"); // lines the report must hold

    const QByteArray header = "COD_EMPR,ANO_PROC,COD_CONC,COD_COCA,COD_PREX,COD_TNNO,COD_PRIN,"
                              "TIP_LIQU,TOP_TIPO,VAL_UTIL\n";
    QTest::newRow("codes and value sets")
        << header + "1,2030,1,2,4,3,1,E,1,10\n" // good, yet not stored
                    "1,2031,9,,,,,E,,\n1,2032,,9,,,,E,,\n1,2033,,,5,,,E,,\n1,2034,,,,7,,E,,\n"
                    "1,2035,,,,,9,E,,\n9,2036,,,,,,E,,\n1,2037,,,,,,X,,\n1,2038,,,,,,E,7,\n"
        << QByteArray() << "ANA" << false
        << QStringList{"No se cargó nada: 8 líneas rechazadas.",
                       "parpu.csv, línea 3: «COD_CONC»: el concepto 9 no existe en la empresa 1; "
                       "cargue antes nm_conce.",
                       "parpu.csv, línea 4: «COD_COCA»: el concepto 9 no existe",
                       "parpu.csv, línea 5: «COD_PREX»: la provisión 5 no existe en la empresa 1; "
                       "cargue antes nm_bepro.",
                       "parpu.csv, línea 6: «COD_TNNO»: la clase de nómina 7 no existe",
                       "parpu.csv, línea 7: «COD_PRIN»: el prototipo 9 no existe",
                       "parpu.csv, línea 8: «COD_EMPR»: la empresa 9 no existe; cargue antes "
                       "GN_EMPRE.",
                       "parpu.csv, línea 9: «TIP_LIQU» es «X»; se espera E (por empresa) o G",
                       "parpu.csv, línea 10: «TOP_TIPO» es 7; se espera 1 (Empleado Completo)"};
    QTest::newRow("types, ranges, keys and the account's companies")
        << header + "1,x,,,,,,E,,\n1,2030,70000,,,,,E,,\n1,2031,,,,,,E,,\"1,5\"\n"
                    "1,,,,,,,E,,\n1,2025,,,,,,G,,\n1,2032,,,,,,E,,\n1,2032,,,,,,E,,\n"
                    "3,2030,,,,,,E,,\n1,2033,,,,,,E,,\n1,2034\n"
        << QByteArray() << "ANA" << false
        << QStringList{"No se cargó nada: 8 líneas rechazadas.",
                       "parpu.csv, línea 2: «x» no es un número entero para «ANO_PROC».",
                       "parpu.csv, línea 3: El valor 70000 de «COD_CONC» está fuera del rango",
                       "parpu.csv, línea 4: «1,5» no es un número (con «,» entre campos se "
                       "escribe con punto decimal y sin separador de miles) para «VAL_UTIL».",
                       "parpu.csv, línea 5: Falta el valor de «ANO_PROC», que forma parte de la "
                       "llave del registro.",
                       "parpu.csv, línea 6: la llave COD_EMPR = 1, ANO_PROC = 2025 ya existe en "
                       "la base de datos (con --update se actualiza esa fila).",
                       "parpu.csv, línea 8: repite la llave COD_EMPR = 1, ANO_PROC = 2032 de la "
                       "línea 7.",
                       "parpu.csv, línea 9: No tiene permiso para modificar datos de la empresa "
                       "3.",
                       "parpu.csv, línea 11: tiene 2 campos y la primera línea nombra 10."};
    QTest::newRow("decimal comma with a thousands point")
        << QByteArray("COD_EMPR;ANO_PROC;VAL_UTIL\r\n1;2030;1234,5\r\n1;2031;1.234,5\r\n")
        << QByteArray() << "ANA" << false
        << QStringList{"No se cargó nada: 1 línea rechazada.",
                       "parpu.csv, línea 3: «1.234,5» no es un número (con «;» entre campos se "
                       "escribe con coma decimal y sin separador de miles) para «VAL_UTIL»."};
    QTest::newRow("associated companies")
        << QByteArray("COD_EMPR,ANO_PROC,TIP_LIQU\n1,2030,G\n1,2031,E\n")
        // A refusal of the database first: the lines after it are still judged.
        << QByteArray("COD_EMPR,ANO_PROC,EMP_ASOC\n1,2040,2\n1,2030,2\n1,2031,2\n2,2025,1\n"
                      "1,2030,9\n")
        << "ANA" << false
        << QStringList{"No se cargó nada: 4 líneas rechazadas.",
                       "dpapu.csv, línea 4: el registro de parámetros (COD_EMPR = 1, ANO_PROC = "
                       "2031) se liquida por empresa (TIP_LIQU = E); solo uno liquidado por grupo "
                       "(TIP_LIQU = G) lleva empresas asociadas.",
                       "dpapu.csv, línea 5: el registro de parámetros (COD_EMPR = 2, ANO_PROC = "
                       "2025) se liquida por empresa",
                       "dpapu.csv, línea 6: «EMP_ASOC»: la empresa 9 no existe",
                       "dpapu.csv, línea 2: No existe el registro de parámetros (COD_EMPR = 1, "
                       "ANO_PROC = 2040) al que pertenece la empresa asociada"};
    // The stored row (1, 2025) is settled by group and has company 2. Update is on because
    // otherwise the line would be refused earlier, for a key that already exists.
    QTest::newRow("settled per company while associated companies remain")
        << QByteArray("COD_EMPR,ANO_PROC,TIP_LIQU\n1,2025,E\n") << QByteArray() << "ANA" << true
        << QStringList{"parpu.csv, línea 2: «TIP_LIQU» es «E», pero el registro de parámetros "
                       "(COD_EMPR = 1, ANO_PROC = 2025) tiene empresas asociadas"};
    // The report is expected in two pieces because the path of the temporary directory stands
    // between "El archivo" and the file name.
    QTest::newRow("whole file: a column of another table")
        << QByteArray("COD_EMPR,ANO_PROC,EMP_ASOC\n1,2030,2\n") << QByteArray() << "ANA" << false
        << QStringList{"El archivo", "parpu.csv no se puede cargar: la tabla NM_PARPU no tiene la "
                                     "columna «EMP_ASOC»."};
    // The byte F1 opens a four-byte sequence in UTF-8, and the line feed after it cannot continue
    // one.
    QTest::newRow("whole file: not UTF-8")
        << QByteArray() << QByteArray("COD_EMPR,ANO_PROC,EMP_ASOC\n1,2025,\xF1\n") << "ANA" << false
        << QStringList{"dpapu.csv no se puede cargar: no está en UTF-8."};
    // Inside quotes a line end belongs to the field, so the file ends before the field does; the
    // message names the line where the quote was opened.
    QTest::newRow("whole file: an unclosed quote")
        << QByteArray("COD_EMPR,ANO_PROC\n1,\"2030\n") << QByteArray() << "ANA" << false
        << QStringList{"unas comillas abiertas en la línea 2 no se cierran"};
}

// The comparison of stored() carries the all-or-nothing rule: in the cases that mix good and bad
// lines, the good ones must leave no row and no history entry either.
void TestParameterFiles::importRefusesBadFilesWhole()
{
    QFETCH(QByteArray, parameters);
    QFETCH(QByteArray, associated);
    QFETCH(QString, account);
    QFETCH(bool, update);
    QFETCH(QStringList, report);
    QStringList args{QStringLiteral("import")};
    if (!parameters.isEmpty())
        args << QStringLiteral("NM_PARPU") << file(QStringLiteral("parpu.csv"), parameters);
    if (!associated.isEmpty())
        args << QStringLiteral("NM_DPAPU") << file(QStringLiteral("dpapu.csv"), associated);
    args << QStringLiteral("--account") << account;
    if (update)
        args << QStringLiteral("--update");
    const QStringList before = stored();
    const Run r = run(args);
    QCOMPARE(r.exitCode, 1);
    for (const QString &line : report)
        QVERIFY2(r.output.contains(line), qPrintable(r.output));
    QCOMPARE(stored(), before);
}

void TestParameterFiles::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("args"); // "<file>": a good NM_PARPU file
    // 2 is for arguments that are wrong in themselves, such as a missing --account or a repeated
    // table; 1 is for a well-formed command refused because of what the account or the file turns
    // out to be.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // how the output begins

    QTest::newRow("no account") << QStringList{"import", "NM_PARPU", "<file>"} << 2
                                << "Indique --account CUENTA";
    QTest::newRow("unknown account")
        << QStringList{"import", "NM_PARPU", "<file>", "--account", "NADIE"} << 1
        << "No existe la cuenta NADIE.";
    QTest::newRow("disabled account")
        << QStringList{"import", "NM_PARPU", "<file>", "--account", "BAJA"} << 1
        << "La cuenta BAJA está deshabilitada.";
    // The second name is in lower case, so repeats have to be found after the names are brought to
    // one case.
    QTest::newRow("a table twice")
        << QStringList{"import", "NM_PARPU", "<file>", "nm_parpu", "<file>", "--account", "ANA"}
        << 2 << "La tabla NM_PARPU figura dos veces.";
    QTest::newRow("not a parameter table")
        << QStringList{"export", "NM_PARPU", "a.csv", "nm_conce", "b.csv"} << 2
        << "«nm_conce» no es NM_PARPU ni NM_DPAPU.";
    // Reading /dev/zero never reaches an end, so the kind of file has to be checked before its
    // contents are read.
    QTest::newRow("a device") << QStringList{"import", "NM_PARPU", "/dev/zero", "--account", "ANA"}
                              << 1 << "/dev/zero no es un archivo normal; indique un archivo CSV.";
}

void TestParameterFiles::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString good = file(QStringLiteral("bueno.csv"), "COD_EMPR,ANO_PROC\n1,2030\n");
    // Replaces the mark in each argument that holds it, so the case naming a table twice gets the
    // same path twice.
    args.replaceInStrings(QStringLiteral("<file>"), good);
    const QStringList before = stored();
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.output.startsWith(message), qPrintable(r.output));
    QCOMPARE(stored(), before);
}

QTEST_GUILESS_MAIN(TestParameterFiles)
#include "tst_parameterfiles.moc"
