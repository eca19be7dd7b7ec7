// The "local" protocol as a transport plug-in: an application server inside
// the client process, over the database the sign-on names. A program that
// never signs on locally never loads it, nor libappserver, libpq or libsodium.
#include "appserver/requesthandler.h"
#include "platform/remote/transportregistry.h"

extern "C" __attribute__((visibility("default"))) bool
vandraRegisterTransports(quint32 interfaceVersion)
{
    if (interfaceVersion != platform::remote::kTransportPluginInterface)
        return false;
    platform::remote::registerTransport(QStringLiteral("local"), [](const QString &database) {
        appserver::ServerSettings settings;
        settings.database = database;
        return appserver::makeLocalTransport(settings);
    });
    return true;
}
