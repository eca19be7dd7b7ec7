#include "host/general/Ugnnorma.h"

#include "host/core/Usdcomconnection.h"

namespace Ugnnorma {

quint32 gHandleTareas = 0;

QString gStProtocolo;
QString gStAliasCnx;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStVersionCliente;
QString gStFechaCliente;

QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;

QStringList *gSlParams = nullptr;

QString gStNombProg;

QString gStCodiUsua;
QString gStTipoUsuario;
QString gStPassUsua;
QString gStCodiEmpr;

namespace {

// The package's connections sign on with the host's sign-on context, read when
// each one opens (the load writes it before any dataset can open).
[[maybe_unused]] const bool gSignOnRegistered = [] {
    Usdcomconnection::SDCOMConnection::setSignOnSource([] {
        return Usdcomconnection::TSignOn{gStProtocolo, gStAliasCnx, gStParSrv, gStParUsu,
                                         gStParPas};
    });
    return true;
}();

} // namespace

} // namespace Ugnnorma
