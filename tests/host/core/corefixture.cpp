/*
 * Prepares a test database and the sign-on globals, then builds the connections and datasets that
 * depend on them. The constructor inserts the parameter row, sets the protocol, alias and server
 * address, signs on, and creates the shared connection last. `dataSet` delegates to `configure`,
 * so a test with its own dataset subclass gets the same setup.
 */
#include "tests/host/core/corefixture.h"

#include "host/general/Ugnnorma.h"

using Usclientdataset::SClientDataSet;
using Usdcomconnection::SDCOMConnection;

CoreFixture::CoreFixture(Backend backend) : server(backend)
{
    server.db().exec(QStringLiteral(
        "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, "
        "POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, "
        "NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) VALUES "
        "('INIT', '2024-01-02 08:00:00.000', 'A', 1, 2024, 8, 4, 1, 900, 'E', 9, 7, 1.0, 2, 40, "
        "24, 1, 4, 3, 1, 0)"));
    // These globals are shared by the whole process, so two fixtures alive at once would overwrite
    // each other's target.
    Ugnnorma::gStProtocolo = backend.http ? QStringLiteral("http") : QStringLiteral("local");
    Ugnnorma::gStAliasCnx = backend.http ? QStringLiteral("prueba") : server.databasePath();
    Ugnnorma::gStParSrv = server.httpAddress();
    signOnAs(QStringLiteral("ANA"));
    conn = connection();
}

CoreFixture::~CoreFixture()
{
    // The connection goes while the password global is still set; `server` is a member destroyed
    // after this body, so it outlives the connection.
    conn.reset();
    Ugnnorma::gStParPas.clear();
}

void CoreFixture::signOnAs(const QString &user, const QString &password)
{
    Ugnnorma::gStParUsu = user;
    Ugnnorma::gStParPas = password;
}

std::unique_ptr<SDCOMConnection> CoreFixture::connection(QObject *owner) const
{
    auto c = std::make_unique<SDCOMConnection>(owner);
    c->setObjectName(QStringLiteral("DCOMCnction"));
    const appserver::ServerSettings settings = server.settings();
    c->ServerGUID = settings.serverGuid;
    c->ServerName = settings.serverName;
    return c;
}

void CoreFixture::configure(SClientDataSet &d, SDCOMConnection *connection, const QString &provider,
                            const QString &mainTable, const QString &commandText,
                            const ParamValues &params)
{
    // DtsPNmConse becomes QryDtsPNmConse, the name tests expect inside error messages.
    d.setObjectName(QStringLiteral("Qry") + provider);
    d.setRemoteServer(connection);
    d.ProviderName = provider;
    d.SMainTable = mainTable;
    d.SAuditFields = !mainTable.isEmpty();
    d.setCommandText(commandText);
    for (const auto &[name, value] : params)
        d.params().add(name)->setValue(value);
}

std::unique_ptr<SClientDataSet>
CoreFixture::dataSet(SDCOMConnection *connection, const QString &provider, const QString &mainTable,
                     const QString &commandText, const ParamValues &params)
{
    auto d = std::make_unique<SClientDataSet>();
    configure(*d, connection, provider, mainTable, commandText, params);
    return d;
}
