#pragma once

#include "host/core/Usdcomconnection.h"

class QSettings;
struct HostOptions;

// How long `vandra` waits for each application server, each wait from the
// first of: the command line (--connect-timeout, --call-timeout), the
// environment (VANDRA_CONNECT_TIMEOUT, VANDRA_CALL_TIMEOUT), vandra.conf
// (connect_timeout, call_timeout), the defaults. A bad value throws a
// platform::core::Exception whose message names where it came from.
Usdcomconnection::TServerTimeouts chosenServerTimeouts(const HostOptions &options,
                                                       const QSettings &settings);
