#pragma once

#include "platform/core/export.h"

// The bracket-expression language of report texts: "[PAGE#]", "[DATE]",
// "[COUNT(band)]", "[dataset."FIELD"]" and variables, and the texts of the
// system fields; plus the text an element shows for a value.

#include "platform/report/engine/model.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::report {

class DataCursor;

// The text an element shows for a value: numbers in general format (up to 15
// significant digits, the locale's decimal separator, no thousands
// separator, no exponent below 1e15), dates in the short date format, the
// rest as text.
VANDRA_EXPORT QString valueText(const QVariant &value);

// The report's datasets by name, with the run's messages for a name or a
// field the report does not have.
class CursorLookup
{
public:
    explicit CursorLookup(std::function<DataCursor *(const QString &name)> find)
        : m_find(std::move(find))
    {
    }
    // Raises ReportError naming `user` (the band or element that asked).
    DataCursor *cursor(const QString &name, const QString &user) const;
    DataCursor *cursorWith(const QString &name, const QString &field, const QString &user) const;

private:
    std::function<DataCursor *(const QString &name)> m_find;
};

// What an expression may read while the pages are built.
struct ExpressionSources
{
    const ReportModel *run = nullptr; // variables, bands and title of the run
    const CursorLookup *cursors = nullptr;
    // Value of a variable from the caller: receives the name and the slot.
    std::function<void(const QString &name, QVariant &value)> getValue;
    std::function<int()> page;                       // number of the page being built
    std::function<int(const QString &band)> printed; // prints of a band so far
    QString firstMaster;                             // the band [DetailCount] counts
    QDateTime now;
};

class Expressions
{
public:
    explicit Expressions(ExpressionSources sources) : m_s(std::move(sources)) {}

    // `text` with each bracketed expression replaced by its value; raises
    // ReportError naming `elementName` for an unknown one. Page totals come
    // out as cTotalPagesMark.
    QString evaluate(const QString &text, const QString &elementName);
    // The text of a system-data element.
    QString systemText(const Element &element) const;
    const QString &firstMaster() const { return m_s.firstMaster; }

private:
    QString evaluateOne(const QString &expression, const QString &elementName, int depth);
    QString variable(const QString &name, const QString &elementName, int depth, bool &known);

    ExpressionSources m_s;
};

} // namespace platform::report
