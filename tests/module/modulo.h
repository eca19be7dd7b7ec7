/*
 * Loads a shared library at run time and fills one typed function pointer per export, so tests
 * call the built module through its exported names and not through linked symbols. abrir must
 * succeed before any pointer is called, since all of them start out null.
 */
#pragma once

// The built module opened with dlopen and its exports looked up by name, as a
// host does it.

#include "module/DOrAruzo.h"

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <dlfcn.h>

struct Modulo
{
    void *biblioteca = nullptr;
    // decltype takes the signature from the module's header without linking to the function, so a
    // changed declaration changes the pointer type too. The leading :: is needed because the
    // member has the same name.
    decltype(&::VOpLoadDll) VOpLoadDll = nullptr;
    decltype(&::VOpLoadDllW) VOpLoadDllW = nullptr;
    decltype(&::VOpUnLoadDll) VOpUnLoadDll = nullptr;
    decltype(&::getServerGuidNet) getServerGuidNet = nullptr;
    decltype(&::getServerNameNet) getServerNameNet = nullptr;
    decltype(&::getServerPublicT) getServerPublicT = nullptr;
    decltype(&::getServerGuidNetW) getServerGuidNetW = nullptr;
    decltype(&::getServerNameNetW) getServerNameNetW = nullptr;
    decltype(&::getServerPublicTW) getServerPublicTW = nullptr;
    decltype(&::CambiarAltura) CambiarAltura = nullptr;
    decltype(&::CambiarTamano) CambiarTamano = nullptr;
    decltype(&::CambiarTamanoW) CambiarTamanoW = nullptr;

    // Opens the module and resolves every export; false (with a test failure
    // message in `error`) when the file or a name is missing.
    bool abrir(const char *ruta, QString *error)
    {
        // RTLD_NOW makes unresolved function references fail here and not at a later call;
        // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
        // afterwards.
        biblioteca = dlopen(ruta, RTLD_NOW | RTLD_LOCAL);
        if (!biblioteca) {
            *error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        // The chain stops at the first missing name, so the error names that one and the pointers
        // after it stay null.
        return resolver(VOpLoadDll, "VOpLoadDll", error) &&
               resolver(VOpLoadDllW, "VOpLoadDllW", error) &&
               resolver(VOpUnLoadDll, "VOpUnLoadDll", error) &&
               resolver(getServerGuidNet, "getServerGuidNet", error) &&
               resolver(getServerNameNet, "getServerNameNet", error) &&
               resolver(getServerPublicT, "getServerPublicT", error) &&
               resolver(getServerGuidNetW, "getServerGuidNetW", error) &&
               resolver(getServerNameNetW, "getServerNameNetW", error) &&
               resolver(getServerPublicTW, "getServerPublicTW", error) &&
               resolver(CambiarAltura, "CambiarAltura", error) &&
               resolver(CambiarTamano, "CambiarTamano", error) &&
               resolver(CambiarTamanoW, "CambiarTamanoW", error);
    }

private:
    // F is deduced from the member passed by reference, which gives the cast its type. The name
    // must match the exported symbol exactly, as dlsym does no C++ name mangling.
    template <class F> bool resolver(F &funcion, const char *nombre, QString *error)
    {
        funcion = reinterpret_cast<F>(dlsym(biblioteca, nombre));
        if (!funcion)
            *error = QStringLiteral("export %1 missing").arg(QLatin1String(nombre));
        return funcion != nullptr;
    }
};
