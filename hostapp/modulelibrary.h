#pragma once

#include "hostapp/moduleexports.h"
#include "hostapp/signon.h"

#include <QString>

// One module opened at run time and its exports. Errors raised by the module
// come through unchanged; opening failures throw platform::core::Exception.
class ModuleLibrary final
{
public:
    explicit ModuleLibrary(const QString &path);
    // The library stays mapped: Qt keeps pointers into it (meta-objects,
    // registered types) until the process ends.
    ~ModuleLibrary() = default;
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    // Calls VOpLoadDllW; returns the handle of the module's window.
    quint32 load(quint32 taskWindow, const SignOn &signOn);
    // Calls VOpUnLoadDll once after a load (also after a failed one); later
    // calls do nothing.
    void unload();
    // Hands the size of the host's area to the module's window.
    void resize(int width, int height);

private:
    void *m_library = nullptr;
    bool m_loaded = false;
    moduleexports::LoadDllW m_load = nullptr;
    moduleexports::UnLoadDll m_unload = nullptr;
    moduleexports::CambiarTamano m_resize = nullptr;
};
