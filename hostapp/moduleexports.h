#pragma once

#include <QtGlobal>

// The exports of a module as the host calls them, declared by the host itself:
// it opens the module at run time and compiles against no header of it. The
// texts are NUL-terminated UTF-16 owned by the caller; a null pointer is the
// empty text. Errors come through as C++ exceptions derived from
// platform::core::Exception.
namespace moduleexports {

// VOpLoadDllW: hands over the sign-on and the launch parameters, creates the
// module's objects and returns the handle of its window. The arguments: the
// host's window, protocol, database alias, server, user, password, company,
// launch parameters, and the client version and date joined by a semicolon.
using LoadDllW = quint32 (*)(quint32 pHandle, const char16_t *pProtocolo, const char16_t *pAliasCnx,
                             const char16_t *pServidor, const char16_t *pUsuario,
                             const char16_t *pPassword, const char16_t *pEmpresa,
                             const char16_t *pParametros, const char16_t *pVersionFecha);
// VOpUnLoadDll: releases the module's objects.
using UnLoadDll = void (*)();
// CambiarTamano: the size of the host's area for the module's window.
using CambiarTamano = void (*)(qint32 AAncho, qint32 AAlto);

inline constexpr char kLoadDllW[] = "VOpLoadDllW";
inline constexpr char kUnLoadDll[] = "VOpUnLoadDll";
inline constexpr char kCambiarTamano[] = "CambiarTamano";

} // namespace moduleexports
