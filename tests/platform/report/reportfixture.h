#pragma once

// The parameters report's template over datasets in memory: what the
// preview and designer tests prepare, with the time fixed so that two
// preparations give the same pages.

#include "../db/memoryprovider.h"

#include "platform/report/engine/report.h"

#include <QStringList>

#include <memory>

namespace platform::report {
class Document;
}

struct ReportFixture
{
    // `rows` parameter rows, every other one settled per group with two
    // associated companies.
    explicit ReportFixture(int rows = 3);

    MemoryProvider parametersRows, companiesRows, companyRows;
    MemoryDataSet parameters{&parametersRows};
    MemoryDataSet companies{&companiesRows};
    MemoryDataSet company{&companyRows};
    platform::report::Report report;

    static QString templatePath(); // the template file in the source tree
};

// A document as data, one line per primitive: page, kind, element, place and
// size in hundredths of a millimetre, font, text.
QStringList describe(const platform::report::Document &document);
