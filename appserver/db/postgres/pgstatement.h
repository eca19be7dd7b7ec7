#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QStringList>

namespace appserver {

// A statement in PostgreSQL's form. Clients name their parameters ":NAME";
// PostgreSQL numbers them ($1, $2, ...). Outside string literals (also E''
// and dollar-quoted ones), quoted names and comments, every ":NAME" becomes
// "$n", one number per name (names compared without regard to case) in order
// of first use; "::" is a cast and stays as it is.
struct VANDRA_EXPORT PgStatement
{
    QString sql;
    QStringList params;       // the names, index n-1 for $n, as first written
    bool moreThanOne = false; // something other than blanks or comments follows a ';'
};

VANDRA_EXPORT PgStatement toPgStatement(const QString &sql);

// The server's own statement with its positional "?" marks numbered ("$1",
// "$2", ...), outside literals, quoted names and comments.
VANDRA_EXPORT QString numberedPlaceholders(const QString &sql);

} // namespace appserver
