#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The host's globals. The module's load writes the sign-on context into them;
// the host and its general package read them. They keep their values after
// the module unloads.
namespace Ugnnorma {

// Window handle of the host's task window.
extern VANDRA_EXPORT quint32 gHandleTareas;

// Sign-on context, copied as the host passed it.
extern VANDRA_EXPORT QString gStProtocolo;
extern VANDRA_EXPORT QString gStAliasCnx;
extern VANDRA_EXPORT QString gStParSrv;
extern VANDRA_EXPORT QString gStParUsu;
extern VANDRA_EXPORT QString gStParPas;
extern VANDRA_EXPORT QString gStParEmp;
// Launch-parameter text; after the split, the last entry that is an "AND" condition.
extern VANDRA_EXPORT QString gStParHpv;
extern VANDRA_EXPORT QString gStVersionCliente;
extern VANDRA_EXPORT QString gStFechaCliente;

// Identity of the application server the module's datasets talk to.
extern VANDRA_EXPORT QString gStServerGUID;
extern VANDRA_EXPORT QString gStServerName;
extern VANDRA_EXPORT QString gStServerGUIDNet;
extern VANDRA_EXPORT QString gStServerNameNet;
extern VANDRA_EXPORT QString gStPublicKeyToken;

// Launch-parameter list. Created with new by the split; the module never
// frees a list it replaces, the host's unit keeps it.
extern VANDRA_EXPORT QStringList *gSlParams;

// Program code of the module's window, set when the window is created.
extern VANDRA_EXPORT QString gStNombProg;

// Current user and company, as the host signed on.
extern VANDRA_EXPORT QString gStCodiUsua;
extern VANDRA_EXPORT QString gStTipoUsuario;
extern VANDRA_EXPORT QString gStPassUsua;
extern VANDRA_EXPORT QString gStCodiEmpr;

} // namespace Ugnnorma
