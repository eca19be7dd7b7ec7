#pragma once

#include "platform/core/export.h"

#include "platform/core/exception.h"

namespace platform::report {

// Every failure of the report engine: a template that does not load, a script
// error, an unknown dataset or field, a file that cannot be written. The
// message is Spanish and names the element, band or line concerned.
class VANDRA_EXPORT ReportError : public core::Exception
{
public:
    using core::Exception::Exception;
};

} // namespace platform::report
