/*
 * Turns the plain C entry points into work on the module's C++ objects. Both load variants convert
 * their texts to QString and meet in Cargar, which fills the host globals first and then creates
 * the objects, returning the window's handle. The identity getters only read constants, so they
 * need no earlier load. The sizing calls act on the window that CrearPrograma sets and
 * VOpUnLoadDll clears.
 */
#include "module/DOrAruzo.h"

#include "host/general/Ugnnorma.h"
#include "module/UCrearPrograma.h"
#include "module/UParametros.h"
#include "platform/core/convert.h"
#include "platform/core/widestring.h"
#include "platform/ui/app/application.h"

#include <QString>

using namespace Ugnnorma;

namespace {

QString texto(const char16_t *constante)
{
    return QString::fromUtf16(constante);
}

// The load, once both variants have turned their texts into QString.
quint32 Cargar(quint32 pHandle, const QString &pProtocolo, const QString &pAliasCnx,
               const QString &pServidor, const QString &pUsuario, const QString &pPassword,
               const QString &pEmpresa, const QString &pParametros, const QString &pVersionFecha)
{
    // Set before CrearPrograma, so that code run while the forms are being created already finds
    // the host's handle and the sign-on values.
    gHandleTareas = pHandle;
    platform::ui::application().Handle = gHandleTareas;

    gStParSrv = pServidor;
    gStParUsu = pUsuario;
    gStParPas = pPassword;
    gStParEmp = pEmpresa;
    gStParHpv = pParametros;
    gStAliasCnx = pAliasCnx;

    // SepararParametros takes no argument, so gStParHpv must be filled before this call; a text of
    // blanks alone skips the split.
    if (!platform::core::trimText(gStParHpv).isEmpty())
        UParametros::SepararParametros();

    gStProtocolo = pProtocolo;

    gStServerGUID = texto(DOrAruzo::cServerGUID);
    gStServerName = texto(DOrAruzo::cServerName);
    gStServerGUIDNet = texto(DOrAruzo::cServerGUIDNet);
    gStServerNameNet = texto(DOrAruzo::cServerNameNet);
    gStPublicKeyToken = texto(DOrAruzo::cPublicKeyToken);

    // At most two pieces: without a semicolon the date is empty; after the
    // first semicolon everything, further semicolons included, is the date.
    const qsizetype separador = pVersionFecha.indexOf(u';');
    // "5.1;a;b" has its first semicolon at index 3, giving version "5.1" and date "a;b".
    if (separador < 0) {
        gStVersionCliente = pVersionFecha;
        gStFechaCliente = QString();
    } else {
        gStVersionCliente = pVersionFecha.left(separador);
        gStFechaCliente = pVersionFecha.mid(separador + 1);
    }

    // FrmVentana is assigned last in there, so a normal return guarantees the window used below;
    // an exception leaves the globals above already changed.
    UCrearPrograma::CrearPrograma();

    return quint32(UCrearPrograma::FrmVentana->winId());
}

// The copy is made before the old string is released, so a failed allocation leaves the caller's
// variable intact. That variable must hold null or a length-prefixed string on entry, because its
// value goes to VWideStrFree.
void copiarIdentidad(char16_t **Result, const char16_t *valor)
{
    if (!Result)
        return;
    char16_t *copia = platform::core::allocWideString(texto(valor));
    VWideStrFree(*Result);
    *Result = copia;
}

// Nothing is copied, so the caller must not free the text; with a null Result the return value
// alone delivers it.
const char16_t *darIdentidad(const char16_t **Result, const char16_t *valor)
{
    if (Result)
        *Result = valor;
    return valor;
}

} // namespace

extern "C" {

quint32 VOpLoadDll(quint32 pHandle, const char16_t *pProtocolo, const char16_t *pAliasCnx,
                   const char16_t *pServidor, const char16_t *pUsuario, const char16_t *pPassword,
                   const char16_t *pEmpresa, const char16_t *pParametros,
                   const char16_t *pVersionFecha)
{
    using platform::core::fromWideString;
    return Cargar(pHandle, fromWideString(pProtocolo), fromWideString(pAliasCnx),
                  fromWideString(pServidor), fromWideString(pUsuario), fromWideString(pPassword),
                  fromWideString(pEmpresa), fromWideString(pParametros),
                  fromWideString(pVersionFecha));
}

quint32 VOpLoadDllW(quint32 pHandle, const char16_t *pProtocolo, const char16_t *pAliasCnx,
                    const char16_t *pServidor, const char16_t *pUsuario, const char16_t *pPassword,
                    const char16_t *pEmpresa, const char16_t *pParametros,
                    const char16_t *pVersionFecha)
{
    using platform::core::fromNulTerminated;
    // Each text ends at its first NUL here, whereas VOpLoadDll relies on the length prefix; the
    // two forms are not interchangeable.
    return Cargar(pHandle, fromNulTerminated(pProtocolo), fromNulTerminated(pAliasCnx),
                  fromNulTerminated(pServidor), fromNulTerminated(pUsuario),
                  fromNulTerminated(pPassword), fromNulTerminated(pEmpresa),
                  fromNulTerminated(pParametros), fromNulTerminated(pVersionFecha));
}

void VOpUnLoadDll()
{
    UCrearPrograma::LiberarPrograma();
}

void getServerGuidNet(char16_t **Result)
{
    copiarIdentidad(Result, DOrAruzo::cServerGUIDNet);
}

void getServerNameNet(char16_t **Result)
{
    copiarIdentidad(Result, DOrAruzo::cServerNameNet);
}

void getServerPublicT(char16_t **Result)
{
    copiarIdentidad(Result, DOrAruzo::cPublicKeyToken);
}

const char16_t *getServerGuidNetW(const char16_t **Result)
{
    return darIdentidad(Result, DOrAruzo::cServerGUIDNet);
}

const char16_t *getServerNameNetW(const char16_t **Result)
{
    return darIdentidad(Result, DOrAruzo::cServerNameNet);
}

const char16_t *getServerPublicTW(const char16_t **Result)
{
    return darIdentidad(Result, DOrAruzo::cPublicKeyToken);
}

void CambiarAltura(qint32 AAltura)
{
    if (UCrearPrograma::FrmVentana)
        UCrearPrograma::FrmVentana->CambiarAltura(AAltura);
}

void CambiarTamano(qint32 AAncho, qint32 AAlto)
{
    if (UCrearPrograma::FrmVentana)
        UCrearPrograma::FrmVentana->CambiarTamano(AAncho, AAlto);
}

void CambiarTamanoW(const char16_t *AAncho, const char16_t *AAlto)
{
    // Both texts are converted before the window is touched, so a bad height cannot leave only the
    // width applied, and a bad text throws even without a window.
    const int ancho = platform::core::toInt32(platform::core::fromWideString(AAncho));
    const int alto = platform::core::toInt32(platform::core::fromWideString(AAlto));
    CambiarTamano(ancho, alto);
}

} // extern "C"
