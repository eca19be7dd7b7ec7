// The local time zone, named once for the whole process.
//
// Rows carry many dates, and every conversion of a local date asks the C
// library for the zone; without TZ it stats /etc/localtime again each time
// (a quarter of an open of 10,000 rows). Naming the file when the library
// loads lets it read the zone once, for every program and test that links
// the platform, before any thread of theirs can be looking at the
// environment. A TZ the user set is left as it is.
#include "platform/core/formatsettings.h"

namespace {

[[maybe_unused]] const bool zoneNamed = [] {
    platform::core::cacheLocalTimeZone();
    return true;
}();

} // namespace
