#pragma once

#include "platform/core/export.h"

#include "platform/remote/transport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Transports found by protocol name. A protocol that nobody has registered is
// looked for as a plug-in, the way Qt finds its SQL drivers: a shared library
// "libvandratransport-<protocol>.so" in a "transports" folder (see
// transportPluginPaths), loaded once and kept for the life of the process. Its
// entry point kTransportPluginEntry registers the protocols it serves. So a
// program links no transport it does not use: the in-process ("local")
// transport, which holds a whole application server, is such a plug-in.
namespace platform::remote {

// Makes a transport to `address`; what the address means is the protocol's
// (the database of an in-process server, the host and port of a remote one).
using TransportFactory = std::function<std::shared_ptr<Transport>(const QString &address)>;

// The entry point every transport plug-in exports:
//   extern "C" bool vandraRegisterTransports(quint32 interfaceVersion);
// It registers its protocols and answers true, or answers false when it was
// built for another interface version (and registers nothing).
inline constexpr char kTransportPluginEntry[] = "vandraRegisterTransports";
// 2: Transport::fetchPacket.
inline constexpr quint32 kTransportPluginInterface = 2;
using TransportPluginEntry = bool (*)(quint32 interfaceVersion);

// Registers (or replaces) the factory of `protocol` (lower case, letters and
// digits).
VANDRA_EXPORT void registerTransport(const QString &protocol, TransportFactory factory);

// The transport of `protocol` to `address`. A protocol not registered yet is
// looked for as a plug-in. RemoteError (code Transport) with a Spanish message
// when the name is not a protocol name, when no plug-in serves it (the message
// names the folders searched), or when the plug-in cannot be loaded.
VANDRA_EXPORT std::shared_ptr<Transport> createTransport(const QString &protocol,
                                                         const QString &address);

// The file name of the plug-in of `protocol`.
VANDRA_EXPORT QString transportPluginFileName(const QString &protocol);

// Where plug-ins are looked for, in order: the folders listed in
// VANDRA_TRANSPORT_PATH (separated by ':'), then "transports" beside the
// platform's own library, then "transports" beside the program.
VANDRA_EXPORT QStringList transportPluginPaths();

} // namespace platform::remote
