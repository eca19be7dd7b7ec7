/*
 * Gives the server tests a freshly filled database and, for HTTP backends, a server running in a
 * thread of the test process. The constructor creates the database, migrates it, inserts the rows
 * and accounts, and only then starts the server. The test's own connection and the server are
 * given the same database URL, so a test can change or check data beside the server. transport()
 * and login() hide whether calls go over HTTP, over TLS or stay in the process. The functions at
 * the end turn query results and data packets into values that are easy to compare.
 */
#include "fixture.h"
#include "testcertificates.h"

#include "appserver/auth/accounts.h"
#include "appserver/db/schema.h"
#include "platform/remote/httptransport.h"
#include "platform/remote/localtransport.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTest>

using namespace appserver;

// Doubles as test row name and as the text fromName() reads back: {true, false} becomes
// "postgresql, local".
QString Backend::name() const
{
    return QStringLiteral("%1, %2").arg(postgres ? QStringLiteral("postgresql")
                                                 : QStringLiteral("sqlite"),
                                        http ? QStringLiteral("http") : QStringLiteral("local"));
}

// Looks only at the start and the end of the name, so "postgresql" alone gives PostgreSQL with the
// local transport, and an unknown name gives SQLite with the local transport.
Backend Backend::fromName(const QString &name)
{
    return Backend{name.startsWith(QLatin1String("postgresql")),
                   name.endsWith(QLatin1String("http"))};
}

// An empty result means the backend can be used; otherwise the text is the reason to skip. A
// variable that is set but empty counts as not set.
QString Backend::unavailable() const
{
    if (postgres && qEnvironmentVariableIsEmpty("VANDRA_TEST_PG"))
        return QStringLiteral("VANDRA_TEST_PG is not set (scripts/test sets it)");
    return QString();
}

// Adds four rows with HTTP and two without. The data value stays the full name in both cases, so
// fromName() can read it: the row "sqlite" carries "sqlite, local".
void ServerFixture::addBackendRows(bool withHttp)
{
    QTest::addColumn<QString>("backend");
    for (const bool postgres : {false, true}) {
        for (const bool http : {false, true}) {
            if (http && !withHttp)
                continue;
            const QString name = Backend{postgres, http}.name();
            // Without a choice of transport the row names only the database.
            QTest::newRow(qPrintable(withHttp ? name : name.section(QLatin1Char(','), 0, 0)))
                << name;
        }
    }
}

// Three of the four combinations: SQLite over both transports, PostgreSQL over HTTP only.
void ServerFixture::addSignOnRows()
{
    QTest::addColumn<QString>("backend");
    for (const Backend backend : {Backend{false, false}, Backend{false, true}, Backend{true, true}})
        QTest::newRow(qPrintable(backend.name())) << backend.name();
}

// Each instance gets a schema of its own, named with 64 random bits as 16 zero-padded hex digits,
// so that test runs can share one database. The value 255 would give t_00000000000000ff. Only
// lower-case letters, digits and "_" occur, so the name needs no quoting in SQL.
PostgresSchema::PostgresSchema()
    : m_name(QStringLiteral("t_%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                        QLatin1Char('0')))
{
    const QString base = qEnvironmentVariable("VANDRA_TEST_PG");
    Database admin(DatabaseUrl::parse(base), Database::OpenMode::Existing);
    admin.exec(QStringLiteral("CREATE SCHEMA %1").arg(m_name));
    // Puts the search path into the URL, so every session opened with it finds unqualified table
    // names in this schema. The blank and the "=" inside the option are percent-encoded, as a bare
    // "=" or blank belongs to the URL's own syntax.
    m_url = base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
            QStringLiteral("options=-c%20search_path%3D") + m_name;
}

PostgresSchema::~PostgresSchema()
{
    // An exception leaving a destructor would end the test program, so a failed drop is only
    // reported, with the name needed to remove the schema by hand.
    try {
        Database admin(DatabaseUrl::parse(qEnvironmentVariable("VANDRA_TEST_PG")),
                       Database::OpenMode::Existing);
        admin.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_name));
    } catch (const platform::core::Exception &e) {
        qWarning("schema %s left behind: %s", qPrintable(m_name), qPrintable(e.message()));
    }
}

ServerFixture::ServerFixture(Backend backend) : m_backend(backend)
{
    if (!m_dir.isValid())
        qFatal("no temporary directory");
    if (m_backend.postgres)
        m_schema = std::make_unique<PostgresSchema>();
    // m_schema stays null for SQLite, and the URL is then a plain file path in the temporary
    // directory.
    m_url = m_schema ? m_schema->url() : m_dir.filePath(QStringLiteral("servidor.sqlite"));
    m_db = std::make_unique<Database>(DatabaseUrl::parse(m_url), Database::OpenMode::Create);
    Schema::migrate(*m_db);
    Schema::grantClientReads(*m_db);
    Database &d = *m_db;
    // Company 3 exists but is granted to none of the accounts below. The tax number is the base
    // plus the code, 1790000000002 for company 1, which a double holds exactly.
    for (const auto &[code, name] :
         {std::pair{1, "Empresa Uno"}, {2, "Empresa Dos"}, {3, "Empresa Tres"}}) {
        d.exec(QStringLiteral(
                   "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) "
                   "VALUES (?, ?, ?, ?, 218)"),
               {code, QStringLiteral("E%1").arg(code), QString::fromUtf8(name),
                1790000000001.0 + code});
    }
    // Inserted without a column list, so the values follow the column order that migrate()
    // creates. Code 1 occurs under companies 1 and 2 with different names, which makes a mix-up of
    // companies visible.
    d.exec(QStringLiteral("INSERT INTO nm_conce VALUES (1, 1, 'Sueldo'), (1, 2, 'Horas extras'), "
                          "(2, 1, 'Sueldo dos')"));
    d.exec(QStringLiteral(
        "INSERT INTO nm_tprot VALUES (1, 1, 'Activos', 'P'), (1, 2, 'Liquidados', 'L')"));
    d.exec(QStringLiteral("INSERT INTO nm_bepro VALUES (1, 4, 'S', 'B', 'Excedente')"));
    d.exec(QStringLiteral("INSERT INTO nm_tnomi VALUES (1, 3, 'Complementaria')"));
    // The two rows differ in TIP_LIQU ('G' and 'E'), and the second leaves COD_PREX, COD_TNNO and
    // COD_PRIN null, so both filled and null codes can be read.
    d.exec(QStringLiteral(
        "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, "
        "POR_CARG, "
        "COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, NRO_HSEM, TOP_EMPL, "
        "TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) VALUES "
        "('INIT', '2025-01-02 08:00:00.000', 'A', 1, 2025, 10, 5, 1, 1000.5, 'G', 10, 8, 1.0, 2, "
        "40, 24, 1, 4, 3, 9, 0), "
        "('INIT', '2025-01-02 08:00:00.000', 'A', 2, 2025, 10, 5, 1, 500, 'E', 4, 3, 1.0, 1, 40, "
        "24, 0, NULL, NULL, NULL, 0)"));
    d.exec(QStringLiteral(
        "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 1, 2, 2025)"));

    Accounts accounts(d);
    const QString base = QStringLiteral("/opt/v/nomina/");
    for (const char *program : {"VNmConce", "VNmBepro", "VNmTnomi"})
        accounts.setProgramPath(QString::fromLatin1(program),
                                base + QString::fromLatin1(program) + ".qmdl");
    accounts.setProgramPath(QStringLiteral("VNmTprot"),
                            QStringLiteral("/opt/v/Programas de nómina/VNmTprot.qmdl"));

    // ANA has companies 1 and 2 but not the program VNmTprot; LUIS has that program but only
    // company 1. Tests of refused access can lean on these gaps, so keep them when adding grants.
    // The minimal hash cost keeps the set-up of each fixture short.
    accounts.add(QStringLiteral("ANA"), QStringLiteral("Ana Pérez"), QStringLiteral("U"), kPassword,
                 HashCost::Minimal);
    accounts.grantCompany(QStringLiteral("ANA"), 1);
    accounts.grantCompany(QStringLiteral("ANA"), 2);
    for (const char *program : {"VNmConce", "VNmBepro", "VNmTnomi"})
        accounts.grantProgram(QStringLiteral("ANA"), QString::fromLatin1(program));

    accounts.add(QStringLiteral("LUIS"), QStringLiteral("Luis Mora"), QStringLiteral("A"),
                 kPassword, HashCost::Minimal);
    accounts.grantCompany(QStringLiteral("LUIS"), 1);
    for (const char *program : {"VNmConce", "VNmBepro", "VNmTnomi", "VNmTprot"})
        accounts.grantProgram(QStringLiteral("LUIS"), QString::fromLatin1(program));

    accounts.add(QStringLiteral("BAJA"), QStringLiteral("Cuenta de baja"), QStringLiteral("U"),
                 kPassword, HashCost::Minimal);
    accounts.grantCompany(QStringLiteral("BAJA"), 1);
    // The account has a valid password and a company, so being disabled is what sets it apart at
    // sign-on.
    accounts.setDisabled(QStringLiteral("BAJA"), true);

    if (m_backend.http)
        startServer(QString(), QString());
}

// The server goes first, as its thread still uses the database. The test's connection closes
// before the schema is dropped, because a transaction left open on it could hold locks that block
// the DROP.
ServerFixture::~ServerFixture()
{
    stopServer();
    m_db.reset();
    m_schema.reset();
}

// Port 0 lets the system pick a free port, which httpAddress() reports afterwards. bind() runs
// before the thread starts, so the address is settled on return. Call stopServer() first if a
// server is running: assigning to a thread that has not been joined ends the program.
void ServerFixture::startServer(const QString &certificate, const QString &key)
{
    HttpServer::Options options;
    options.port = 0;
    options.workers = 2;
    options.connections = 64;
    // Tests sign on wrongly on purpose, and time it; throttling has
    // tests of its own.
    options.throttle.enabled = false;
    options.tlsCertificate = certificate;
    options.tlsKey = key;
    m_server = std::make_unique<HttpServer>(settings(), options);
    m_server->bind();
    m_serving = std::thread([this] { m_server->serve(); });
}

// The thread works on the object in m_server, so it must be joined before the reset. Without a
// server the call does nothing.
void ServerFixture::stopServer()
{
    if (m_server) {
        m_server->stop();
        m_serving.join();
        m_server.reset();
    }
}

// Replaces the running server by one with a certificate. The port is chosen anew, so fetch
// addresses, transports and clients again after this call.
void ServerFixture::serveTls()
{
    if (!m_backend.http)
        qFatal("serveTls() needs an HTTP backend");
    m_certificate = m_dir.filePath(QStringLiteral("servidor.pem"));
    const QString key = m_dir.filePath(QStringLiteral("servidor.key"));
    writeCertificate(m_certificate, key);
    stopServer();
    startServer(m_certificate, key);
}

QString ServerFixture::tlsCertificate() const
{
    return m_certificate;
}

QString ServerFixture::databaseUrl() const
{
    return m_url;
}

ServerSettings ServerFixture::settings() const
{
    ServerSettings s;
    s.database = m_url;
    return s;
}

QString ServerFixture::httpAddress() const
{
    return m_server ? m_server->address() : QString();
}

// Once serveTls() has run, the client trusts exactly the certificate the server presents. Without
// a server the calls are handled in this process on the same database.
std::shared_ptr<platform::remote::Transport> ServerFixture::transport() const
{
    if (m_server && !m_certificate.isEmpty()) {
        platform::remote::HttpTransport::Options trusting;
        trusting.caFile = m_certificate;
        return std::make_shared<platform::remote::HttpTransport>(m_server->address(), true,
                                                                 trusting);
    }
    if (m_server)
        return std::make_shared<platform::remote::HttpTransport>(m_server->address(), false);
    return makeLocalTransport(settings());
}

platform::remote::Client ServerFixture::login(const QString &user) const
{
    platform::remote::Client client(transport());
    client.login(QStringLiteral("prueba"), user, kPassword);
    return client;
}

// For SQLite only, since m_url is used as a file name. The target must not exist yet:
// QFile::copy() does not overwrite, and the test run would abort.
void ServerFixture::readOnlyCopy(const QString &path)
{
    // Rows still in the write-ahead log would not be in a copy of the file.
    m_db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!QFile::copy(m_url, path))
        qFatal("cannot copy the test database");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

Database &ServerFixture::db()
{
    return *m_db;
}

// First column of the first row; an invalid QVariant if there is no row.
QVariant ServerFixture::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = m_db->exec(sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

// One string per row, with "-" for null: the values 1, null, "A  " and 1000.5 become
// "1|-|A|1000.5".
QStringList ServerFixture::rows(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = m_db->exec(sql, binds);
    QStringList result;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            QString text;
            if (v.isNull())
                text = QStringLiteral("-");
            else if (v.typeId() == QMetaType::Double)
                text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            else if (v.typeId() == QMetaType::QDateTime)
                text = v.toDateTime().toString(Qt::ISODateWithMs);
            else
                text = v.toString();
            // PostgreSQL pads CHAR columns with blanks and SQLite does not; cutting them lets one
            // expected text serve both.
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            values.append(text);
        }
        result.append(values.join(QLatin1Char('|')));
    }
    return result;
}

// Ignores case because PostgreSQL folds unquoted column names to lower case. Returns -1 if the
// field is missing.
int fieldIndex(const platform::remote::DataPacket &packet, const QString &name)
{
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Index of the first matching row. An unknown column also gives -1, as the loop condition then
// fails before any row is indexed with it.
int rowWhere(const platform::remote::DataPacket &packet, const QString &column,
             const QVariant &value)
{
    const int f = fieldIndex(packet, column);
    for (qsizetype r = 0; f >= 0 && r < packet.rows.size(); ++r) {
        if (packet.rows[r][f] == value)
            return int(r);
    }
    return -1;
}
