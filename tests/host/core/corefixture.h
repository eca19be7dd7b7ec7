#pragma once

#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "tests/appserver/fixture.h"

#include <memory>

// The app server's test database (tests/appserver/fixture.h) reached the way
// the module reaches it: the host's sign-on globals name the "local"
// protocol and the file (or, for an HTTP backend, the "http" protocol and
// the fixture's server), and connections sign on with them. Adds the
// parameter row (1, 2024) without associated companies, for changes and
// deletes. Signs on as ANA.
class CoreFixture final
{
public:
    explicit CoreFixture(Backend backend = {});
    ~CoreFixture();

    // Sets the sign-on globals for `user` (the fixture password unless given).
    void signOnAs(const QString &user, const QString &password = ServerFixture::kPassword);

    // A connection naming the fixture server's identity.
    std::unique_ptr<Usdcomconnection::SDCOMConnection> connection(QObject *owner = nullptr) const;

    using ParamValues = QList<std::pair<QString, QVariant>>;

    // Sets a dataset on `provider` through `connection`, with a client
    // statement (empty: the provider's own) and its parameters as (name,
    // value) pairs; audit stamps when it has a main table.
    static void configure(Usclientdataset::SClientDataSet &dataSet,
                          Usdcomconnection::SDCOMConnection *connection, const QString &provider,
                          const QString &mainTable, const QString &commandText = {},
                          const ParamValues &params = {});
    static std::unique_ptr<Usclientdataset::SClientDataSet>
    dataSet(Usdcomconnection::SDCOMConnection *connection, const QString &provider,
            const QString &mainTable, const QString &commandText = {},
            const ParamValues &params = {});

    ServerFixture server;
    // A connection of the fixture, closed (datasets open it when needed).
    std::unique_ptr<Usdcomconnection::SDCOMConnection> conn;
};
