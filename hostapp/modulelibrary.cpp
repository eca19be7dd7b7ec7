/*
 * Opens a module with dlopen and turns its exported names into typed function pointers, through
 * which load, resize and unload forward their calls. The m_loaded flag decides whether resize and
 * unload reach the module.
 */
#include "hostapp/modulelibrary.h"

#include "platform/core/exception.h"

#include <QFile>

#include <dlfcn.h>

namespace {

template <class F> F resolve(void *library, const char *name, const QString &path)
{
    // dlsym returns an untyped address, so F has to match the export's real signature; nothing
    // checks it here.
    auto function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        throw platform::core::Exception(
            QStringLiteral("El módulo %1 no ofrece la función %2.").arg(path, QLatin1String(name)));
    return function;
}

const char16_t *text(const QString &value)
{
    // The pointer leads into the QString's own buffer, so `value` must outlive the module's call.
    return reinterpret_cast<const char16_t *>(value.utf16());
}

} // namespace

ModuleLibrary::ModuleLibrary(const QString &path)
{
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    m_library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw platform::core::Exception(QStringLiteral("No se pudo cargar el módulo %1: %2")
                                            .arg(path, QString::fromLocal8Bit(dlerror())));
    m_load = resolve<moduleexports::LoadDllW>(m_library, moduleexports::kLoadDllW, path);
    m_unload = resolve<moduleexports::UnLoadDll>(m_library, moduleexports::kUnLoadDll, path);
    m_resize =
        resolve<moduleexports::CambiarTamano>(m_library, moduleexports::kCambiarTamano, path);
}

quint32 ModuleLibrary::load(quint32 taskWindow, const SignOn &s)
{
    m_loaded = true; // a failed load may have left objects for the unload to free
    return m_load(taskWindow, text(s.protocol), text(s.alias), text(s.server), text(s.user),
                  text(s.password), text(s.company), text(s.params), text(s.versionDate));
}

void ModuleLibrary::unload()
{
    if (!m_loaded)
        return;
    // Cleared before the call, so an unload that throws is not repeated.
    m_loaded = false;
    m_unload();
}

void ModuleLibrary::resize(int width, int height)
{
    if (m_loaded)
        m_resize(width, height);
}
