#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The host's globals. The module's load writes the sign-on context into them;
// the host and its general package read them. They keep their values after
// the module unloads.
namespace Ugnnorma {

// Window handle of the host's task window.
extern quint32 gHandleTareas;

// Sign-on context, copied as the host passed it.
extern QString gStProtocolo;
extern QString gStAliasCnx;
extern QString gStParSrv;
extern QString gStParUsu;
extern QString gStParPas;
extern QString gStParEmp;
// Launch-parameter text; after the split, the last entry that is an "AND" condition.
extern QString gStParHpv;
extern QString gStVersionCliente;
extern QString gStFechaCliente;

// Identity of the application server the module's datasets talk to.
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;

// Launch-parameter list. Created with new by the split; the module never
// frees a list it replaces, the host's unit keeps it.
extern QStringList *gSlParams;

// Program code of the module's window, set when the window is created.
extern QString gStNombProg;

// Current user and company, as the host signed on.
extern QString gStCodiUsua;
extern QString gStTipoUsuario;
extern QString gStPassUsua;
extern QString gStCodiEmpr;

} // namespace Ugnnorma
