#pragma once

#include "appserver/database.h"
#include "appserver/requesthandler.h"
#include "platform/remote/client.h"

#include <QTemporaryDir>

#include <memory>

// A small server database in a temporary directory:
//   companies 1 "Empresa Uno", 2 "Empresa Dos", 3 "Empresa Tres";
//   concepts 1 "Sueldo", 2 "Horas extras" (company 1), 1 "Sueldo dos" (company 2);
//   prototypes 1 "Activos" (P), 2 "Liquidados" (L) of company 1;
//   parameter rows (1, 2025, "G") with associated company 2, and (2, 2025, "E");
//   programs VNmConce, VNmBepro, VNmTnomi, VNmTprot (its path has blanks);
//   accounts ANA (type U; companies 1 and 2; every program but VNmTprot),
//   LUIS (type A; company 1; every program) and BAJA (disabled), all with
//   the password kPassword.
class ServerFixture final
{
public:
    static inline const QString kPassword = QStringLiteral("clave de prueba");

    ServerFixture();

    QString databasePath() const;
    appserver::ServerSettings settings() const;
    // A transport over a handler of its own, as another server process would be.
    std::shared_ptr<platform::remote::Transport> transport() const;
    // A client logged in as `user` through a transport of its own.
    platform::remote::Client login(const QString &user) const;

    // Direct access to the file, for checks behind the server's back.
    appserver::Database &db();
    QVariant scalar(const QString &sql, const QVariantList &binds = {});

private:
    QTemporaryDir m_dir;
    std::unique_ptr<appserver::Database> m_db;
};

// The row of `packet` whose `column` equals `value`, or -1.
int rowWhere(const platform::remote::DataPacket &packet, const QString &column,
             const QVariant &value);
int fieldIndex(const platform::remote::DataPacket &packet, const QString &name);
