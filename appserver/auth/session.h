#pragma once

#include "platform/core/export.h"

#include "platform/remote/protocol.h"

namespace appserver {

// The authenticated caller of one request, as the session store found it.
struct VANDRA_EXPORT Session
{
    QString tokenHash;
    platform::remote::AccountInfo account;
    QList<platform::remote::CompanyRef> companies;

    bool mayUseCompany(int code) const
    {
        for (const auto &company : companies) {
            if (company.code == code)
                return true;
        }
        return false;
    }
};

} // namespace appserver
