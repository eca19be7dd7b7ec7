#pragma once

#include "platform/core/export.h"

#include "platform/report/engine/prepare.h"

#include <QVariant>

#include <functional>
#include <memory>

namespace platform::report {

// A report script in JavaScript, run by QJSEngine; one engine per run.
//
// Names the script sees: every element and band of the report by its name,
// with the properties Text, Visible, Left, Top, Width, Height (mm); every
// dataset by its report name, its fields read as properties of the current
// row (QryX.FIELD or QryX["FIELD"]; null when empty); Get("name") for a
// variable; FloatToStr(x) writes a number in general format (15 significant
// digits, the locale's decimal separator, no thousands separator).
//
// Errors (a syntax error in start(), an exception in a procedure, a procedure
// that does not exist) raise ReportError naming the procedure and the line.
class VANDRA_EXPORT ReportScript final : public ScriptHost
{
public:
    ReportScript(std::function<DataCursor *(const QString &name)> cursor, QStringList dataSetNames,
                 std::function<void(const QString &name, QVariant &value)> getValue);
    ~ReportScript() override;

    void start(ReportModel &run) override;
    void call(const QString &procedure, const QString &senderName) override;
    void setBudget(std::function<qint64()> bytesLeft) override;
    void interrupt() override;

    // How long one procedure (or the main block) may run before it is
    // interrupted as a runaway; 10 seconds unless set.
    static void setTimeLimit(int milliseconds);
    static int timeLimit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::report
