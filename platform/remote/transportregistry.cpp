#include "platform/remote/transportregistry.h"

#include "platform/remote/remoteerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QRegularExpression>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform::remote {

namespace {

struct Registry
{
    // Recursive: a plug-in's entry point registers while its loading holds
    // the lock.
    std::recursive_mutex mutex;
    QHash<QString, TransportFactory> factories;
    // Loaded plug-ins, never unloaded: the transports they make run their
    // code until the process ends (a QLibrary deleted stays loaded).
    std::vector<std::unique_ptr<QLibrary>> plugins;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Only plain names: the protocol comes from a sign-on, and must never name a
// path of its own choosing.
bool isProtocolName(const QString &protocol)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9]{0,31}$"));
    return pattern.match(protocol).hasMatch();
}

QString ownLibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&transportPluginPaths), &info) == 0 ||
        !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

// Loads the plug-in of `protocol` and lets it register; the Spanish reason on
// failure. Called with the registry locked. A missing plug-in is looked for
// again on the next sign-on, so installing it needs no restart.
QString loadPlugin(Registry &r, const QString &protocol)
{
    const QString fileName = transportPluginFileName(protocol);
    const QStringList folders = transportPluginPaths();
    QString path;
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).filePath(fileName);
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        return QStringLiteral("No se encuentra el complemento del protocolo «%1» (%2). Se buscó "
                              "en: %3. Instálelo en la carpeta transports junto al programa, o "
                              "use otro protocolo.")
            .arg(protocol, fileName,
                 folders.isEmpty() ? QStringLiteral("ninguna carpeta")
                                   : folders.join(QStringLiteral(", ")));
    }

    auto library = std::make_unique<QLibrary>(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        // The loader's own text is English and technical: it goes to the
        // program's standard error, the user reads what to do.
        qWarning("%s", qPrintable(library->errorString()));
        return QStringLiteral("No se pudo cargar el complemento del protocolo «%1» (%2): el "
                              "archivo está dañado o le faltan bibliotecas; reinstale el "
                              "programa.")
            .arg(protocol, path);
    }
    auto entry = reinterpret_cast<TransportPluginEntry>(library->resolve(kTransportPluginEntry));
    if (!entry) {
        library->unload();
        return QStringLiteral("El archivo %1 no es un complemento de transporte (le falta la "
                              "función %2).")
            .arg(path, QLatin1String(kTransportPluginEntry));
    }
    r.plugins.push_back(std::move(library));
    if (!entry(kTransportPluginInterface)) {
        return QStringLiteral("El complemento %1 es de otra versión del programa; instale el que "
                              "acompaña a esta versión.")
            .arg(path);
    }
    if (!r.factories.contains(protocol)) {
        return QStringLiteral("El complemento %1 no ofrece el protocolo «%2».").arg(path, protocol);
    }
    return {};
}

} // namespace

void registerTransport(const QString &protocol, TransportFactory factory)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.factories.insert(protocol, std::move(factory));
}

std::shared_ptr<Transport> createTransport(const QString &protocol, const QString &address)
{
    if (!isProtocolName(protocol)) {
        throw RemoteError(
            ErrorCode::Transport,
            QStringLiteral("«%1» no es un nombre de protocolo de conexión.").arg(protocol));
    }
    TransportFactory factory;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        if (!r.factories.contains(protocol)) {
            const QString why = loadPlugin(r, protocol);
            if (!why.isEmpty())
                throw RemoteError(ErrorCode::Transport, why);
        }
        factory = r.factories.value(protocol);
    }
    // Outside the lock: making a transport may take its time (an embedded
    // server opens its database).
    return factory(address);
}

QString transportPluginFileName(const QString &protocol)
{
    return QStringLiteral("libvandratransport-%1.so").arg(protocol);
}

QStringList transportPluginPaths()
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        if (folder.isEmpty())
            return;
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (!folders.contains(clean))
            folders.append(clean);
    };
    for (const QString &folder :
         qEnvironmentVariable("VANDRA_TRANSPORT_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(folder);
    const QString own = ownLibraryFolder();
    if (!own.isEmpty())
        add(own + QStringLiteral("/transports"));
    if (QCoreApplication::instance())
        add(QCoreApplication::applicationDirPath() + QStringLiteral("/transports"));
    return folders;
}

} // namespace platform::remote
