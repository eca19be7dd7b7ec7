#pragma once

#include "platform/remote/packet.h"

namespace appserver {

// The parameter of that name, compared without regard to case; none when absent.
inline const platform::remote::Param *findParam(const platform::remote::ParamList &params,
                                                const QString &name)
{
    for (const platform::remote::Param &p : params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

} // namespace appserver
