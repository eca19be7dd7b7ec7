#include "host/general/Ugnnorma.h"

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

} // namespace Ugnnorma
