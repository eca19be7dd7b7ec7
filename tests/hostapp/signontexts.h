#pragma once

#include "hostapp/signon.h"

// A password no output, log or settings file may ever contain.
inline constexpr char kSecret[] = "Zq7-secreto-no-visible";

// The texts a user states, in the order the sign-on dialog shows them.
inline SignOn signOnTexts(const QString &protocol, const QString &server, const QString &alias,
                          const QString &user, const QString &company)
{
    SignOn s;
    s.protocol = protocol;
    s.server = server;
    s.alias = alias;
    s.user = user;
    s.company = company;
    return s;
}
