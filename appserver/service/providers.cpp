/*
 * Keeps a fixed list of named providers and answers a client's fetch from the one it names. A
 * provider either has its own statement, run with only the parameters it declares, or takes the
 * client's statement, with a default for some when the client sends none. fetch() first scopes the
 * database to the session's companies, then takes one of these two paths and tells db.select() by
 * a trust value where the statement came from.
 */
#include "appserver/service/providers.h"

#include "appserver/db/paramlookup.h"
#include "platform/remote/remoteerror.h"

namespace appserver {

using platform::remote::DataPacket;
using platform::remote::ErrorCode;
using platform::remote::FieldType;
using platform::remote::Param;
using platform::remote::ParamDirection;
using platform::remote::ParamList;
using platform::remote::RemoteError;

namespace {

// Shared by DtsGnEmpre and DtsEmpresas, so both give the same columns in the same order.
const QString kCompanyColumns =
    QStringLiteral("COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR");

QList<ProviderDef> buildProviders()
{
    QList<ProviderDef> list;
    // Leaves the own statement empty, which is what sends fetch() down the path for client
    // statements. With no default either, a fetch without text is refused.
    auto clientStatements = [&list](const char *name, const char *mainTable = "",
                                    const char *defaultStatement = "") {
        list.append(ProviderDef{QString::fromLatin1(name),
                                QString::fromLatin1(mainTable),
                                {},
                                QString::fromLatin1(defaultStatement),
                                {},
                                false});
    };
    clientStatements("DtsPNmParpu", "NM_PARPU", "SELECT * FROM NM_PARPU");
    clientStatements("DtsPNmConse");
    clientStatements("DtsPNmBepro");
    clientStatements("DtsPNmTnomi");
    clientStatements("DtsPNmTprot");
    clientStatements("DtsPTemporal");
    clientStatements("DtsPEmpresa");

    // The name P_COD_EMPR matters: fetch() looks for it among the declared parameters to empty the
    // answer for a company the session may not use.
    list.append(ProviderDef{
        QStringLiteral("DtsPNmDpapu"),
        QStringLiteral("NM_DPAPU"),
        QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, EMP_ASOC, ANO_PROC "
                       "FROM NM_DPAPU WHERE COD_EMPR = :P_COD_EMPR AND ANO_PROC = :P_ANO_PROC "
                       "ORDER BY EMP_ASOC"),
        {},
        {QStringLiteral("P_COD_EMPR"), QStringLiteral("P_ANO_PROC")},
        false});
    list.append(ProviderDef{QStringLiteral("DtsGnEmpre"),
                            {},
                            QStringLiteral("SELECT %1 FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR")
                                .arg(kCompanyColumns),
                            {},
                            {QStringLiteral("PSM_COD_EMPR")},
                            false});
    list.append(ProviderDef{
        QStringLiteral("DtsEmpresas"),
        {},
        QStringLiteral("SELECT %1 FROM GN_EMPRE ORDER BY COD_EMPR").arg(kCompanyColumns),
        {},
        {},
        false});
    // The history of one parameter row (its company and key text, as
    // "1|2025"), newest first; nothing writes it through a provider.
    list.append(ProviderDef{
        QStringLiteral("DtsPHistorial"),
        {},
        QStringLiteral("SELECT seq, stamp, account, table_name, kind, change_id, entry FROM "
                       "app_history WHERE cod_empr = :P_COD_EMPR AND row_key = :P_LLAVE "
                       "ORDER BY seq DESC"),
        {},
        {QStringLiteral("P_COD_EMPR"), QStringLiteral("P_LLAVE")},
        false});
    // The final `true` makes fetch() bind :account to the session's account. It is not among the
    // declared parameters, so a value the client sends under that name is dropped.
    list.append(ProviderDef{
        QStringLiteral("DtsGnUempr"),
        {},
        QStringLiteral("SELECT E.COD_EMPR, E.INI_EMPR, E.NOM_EMPR FROM app_account_company A "
                       "JOIN GN_EMPRE E ON E.COD_EMPR = A.cod_empr WHERE A.account = :account "
                       "ORDER BY E.COD_EMPR"),
        {},
        {},
        true});
    return list;
}

} // namespace

// Built on the first call and then kept unchanged for the life of the program, so the references
// that require() gives out stay valid.
const QList<ProviderDef> &Providers::all()
{
    static const QList<ProviderDef> list = buildProviders();
    return list;
}

const ProviderDef &Providers::require(const QString &name)
{
    // Clients name a provider as it is spelled: that match is the cheap one.
    for (const ProviderDef &p : all()) {
        if (p.name == name)
            return p;
    }
    // Runs only when no name matched exactly, so an exact match wins wherever it stands in the
    // list; "dtsempresas" is found here.
    for (const ProviderDef &p : all()) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    throw RemoteError(
        ErrorCode::NotFound,
        QStringLiteral("El servidor de aplicaciones no tiene el proveedor «%1».").arg(name));
}

DataPacket Providers::fetch(Database &db, const Session &session,
                            const platform::remote::protocol::FetchRequest &request)
{
    const ProviderDef &provider = require(request.provider);
    QList<int> companies;
    for (const auto &company : session.companies)
        companies.append(company.code);
    // Set before either path reads. A session without companies passes an empty list.
    db.scopeReads(companies);
    if (!provider.ownStatement.isEmpty()) {
        if (!request.commandText.trimmed().isEmpty()) {
            throw RemoteError(ErrorCode::Refused,
                              QStringLiteral("El proveedor «%1» usa su propia consulta y no "
                                             "admite instrucciones del cliente.")
                                  .arg(provider.name));
        }
        ParamList params;
        // Copies only declared parameters: others the client sent are dropped without an error,
        // and a declared one that is missing is not added.
        for (const QString &name : provider.ownParams) {
            if (const Param *p = findParam(request.params, name))
                params.append(*p);
        }
        // The server's own statements read past the scope: the rows of a
        // company the account may not use are left out here, as the scope
        // leaves them out of client statements.
        bool outOfScope = false;
        // For an account that may use only company 1, a value of 7 sets `outOfScope`. The
        // statement still runs, and its rows are cleared afterwards, so the client gets an empty
        // answer rather than a refusal.
        if (const Param *company = findParam(params, QStringLiteral("P_COD_EMPR"))) {
            bool ok = false;
            const int code = company->value.toInt(&ok);
            outOfScope = ok && !session.mayUseCompany(code);
        }
        if (provider.accountParam) {
            params.append(Param{QStringLiteral("account"), FieldType::String, ParamDirection::Input,
                                session.account.code});
        }
        DataPacket packet = db.select(provider.ownStatement, params, ReadOnlyReader::Trust::Server);
        if (outOfScope)
            packet.rows.clear();
        return packet;
    }
    QString text = request.commandText;
    ReadOnlyReader::Trust trust = ReadOnlyReader::Trust::Client;
    // The trust follows the text: it changes only when the provider's default replaces a blank
    // request. The second blank test catches providers that have no default.
    if (text.trimmed().isEmpty()) {
        text = provider.defaultStatement;
        trust = ReadOnlyReader::Trust::Provider;
    }
    if (text.trimmed().isEmpty()) {
        throw RemoteError(ErrorCode::Refused,
                          QStringLiteral("Consulta rechazada: el proveedor «%1» necesita una "
                                         "consulta SELECT.")
                              .arg(provider.name));
    }
    // Unlike the path above, this one passes on all the client's parameters, and the request's
    // form too.
    return db.select(text, request.params, trust, request.form);
}

} // namespace appserver
