#pragma once

#include <QString>
#include <QStringList>

class GeneralFixture;
class ServerFixture;

// The actions a clerk takes in the maintenance window, each run against a
// server fixture with the requests it sent and the time it took: for the
// test that keeps their requests few and for the benchmark that times them
// over a slow link.
enum class WindowAction {
    // Sign on, as the window does when it opens: the requests before it
    // reads its own rows (the login, the account's companies, the company,
    // the programs' paths, the concept list).
    SignOn,
    OpenCompany1, // sign on and open the window on company 1
    OpenCompany2,
    NextRow,
    EditAndPost, // one keystroke in a field, then post
    Delete,      // a row without associated companies
    LookupList,  // F3 on a code
    Report,      // the report of company 1, prepared
};

struct ActionRun
{
    QStringList requests; // as platform::remote::RequestTally lists them
    double seconds = 0;
    QString failure; // what went wrong; empty when nothing did
};

// Rows of company 1 beyond the fixture's, each with two associated
// companies and codes that repeat (as a company's few provisions, payroll
// classes and prototypes do), and the row 2100 without associated companies.
inline constexpr int kMoreRows = 1000;
void addManyRows(ServerFixture &server);

// Runs `action` (after opening the window, for the actions in it) and
// closes everything it opened.
ActionRun runWindowAction(GeneralFixture &fixture, WindowAction action);

// The requests in the order they first went, a repeated one with its
// number ("fetch DtsPNmBepro x3, login").
QString requestSummary(const QStringList &requests);
