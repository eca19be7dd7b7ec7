#pragma once

#include "host/general/Ugnservidor.h"

#include <QtGlobal>

// The exported functions of DOrAruzo.qmdl: what a host calls after loading it.
//
// Texts arrive either as length-prefixed wide strings (platform/core/widestring.h)
// or as NUL-terminated UTF-16 texts; in both forms a null pointer is the empty
// text. Errors are C++ exceptions derived from platform::core::Exception; none is
// caught here, the host's error display shows them.

#define DORARUZO_EXPORT __attribute__((visibility("default")))

extern "C" {

// Load: stores the sign-on context in the host globals, splits the launch
// parameters, fixes the server identity, creates the module's objects and
// returns the handle of its window. `pVersionFecha` is the client version and
// date joined by a semicolon. The texts are length-prefixed wide strings.
DORARUZO_EXPORT quint32 VOpLoadDll(quint32 pHandle, const char16_t *pProtocolo,
                                   const char16_t *pAliasCnx, const char16_t *pServidor,
                                   const char16_t *pUsuario, const char16_t *pPassword,
                                   const char16_t *pEmpresa, const char16_t *pParametros,
                                   const char16_t *pVersionFecha);
// The same with NUL-terminated texts owned by the caller.
DORARUZO_EXPORT quint32 VOpLoadDllW(quint32 pHandle, const char16_t *pProtocolo,
                                    const char16_t *pAliasCnx, const char16_t *pServidor,
                                    const char16_t *pUsuario, const char16_t *pPassword,
                                    const char16_t *pEmpresa, const char16_t *pParametros,
                                    const char16_t *pVersionFecha);
// Releases the module's objects; safe before a load and when called twice.
DORARUZO_EXPORT void VOpUnLoadDll();

// Identity of the module's .NET application server. These forms release the
// length-prefixed string the caller's variable holds and store a new copy,
// which the caller then owns.
DORARUZO_EXPORT void getServerGuidNet(char16_t **Result);
DORARUZO_EXPORT void getServerNameNet(char16_t **Result);
DORARUZO_EXPORT void getServerPublicT(char16_t **Result);
// These write into the caller's variable, and return, a NUL-terminated text
// that belongs to the module and stays valid while it is loaded.
DORARUZO_EXPORT const char16_t *getServerGuidNetW(const char16_t **Result);
DORARUZO_EXPORT const char16_t *getServerNameNetW(const char16_t **Result);
DORARUZO_EXPORT const char16_t *getServerPublicTW(const char16_t **Result);

// Sizing of the embedded window; without a window (before a load, after an
// unload) they do nothing. CambiarTamanoW takes length-prefixed decimal texts
// and throws platform::core::EConvertError for one that is not an integer.
DORARUZO_EXPORT void CambiarAltura(qint32 AAltura);
DORARUZO_EXPORT void CambiarTamano(qint32 AAncho, qint32 AAlto);
DORARUZO_EXPORT void CambiarTamanoW(const char16_t *AAncho, const char16_t *AAlto);
}

namespace DOrAruzo {

// Fixed identity of the application server, assigned on every load.
// The COM identity is the host's (the master form's connection names it too).
using Ugnservidor::cServerGUID;
using Ugnservidor::cServerName;
inline constexpr char16_t cServerGUIDNet[] = u"{C2F95D18-4E7A-4B36-9D01-7A8E6C3F2B95}";
inline constexpr char16_t cServerNameNet[] = u"ZUdIzodiBD.ZUdIzodi";
inline constexpr char16_t cPublicKeyToken[] = u"a7c3e29d0f4b6c82";

} // namespace DOrAruzo
