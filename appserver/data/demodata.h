#pragma once

#include "platform/core/export.h"

#include "appserver/db/database.h"

#include <QByteArray>

namespace appserver {

// The demo data of `vandra-appserver init --demo`: companies with logos,
// their concepts, provisions, payroll classes and prototypes, parameter rows
// with associated companies, program paths and the demo account. The data
// live in demo/demo.json (compiled in as :/appserver/demo/demo.json); the
// account's password is there only as an argon2id hash.
class VANDRA_EXPORT DemoData final
{
public:
    struct Summary
    {
        int companies = 0;
        int concepts = 0;
        int provisions = 0;
        int payrollClasses = 0;
        int prototypes = 0;
        int parameterRows = 0;
        int associatedCompanies = 0;
        int programs = 0;
        int accounts = 0;
    };

    // Loads the built-in file into an initialized, empty database (no
    // company yet), in one transaction. A company's "logo" names a PNG of
    // demo/ (compiled in beside demo.json).
    static Summary loadBuiltIn(Database &db);
    static Summary load(Database &db, const QByteArray &json);
};

} // namespace appserver
