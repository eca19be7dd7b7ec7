#pragma once

#include "platform/core/export.h"

#include <QString>
#include <QVariantList>

#include <chrono>

namespace appserver {

// How much one answer may hold: its rows, and about how many bytes they take
// as the answer's text. A statement that would return more is refused while
// its rows are read, so that it never costs more server memory than this.
struct VANDRA_EXPORT AnswerLimits
{
    qint64 maxRows = 100000;
    qint64 maxBytes = 64 * 1024 * 1024;
};

// Counts the rows of one answer against the limits as they are read.
class VANDRA_EXPORT AnswerBudget final
{
public:
    explicit AnswerBudget(const AnswerLimits &limits) : m_limits(limits) {}

    // Throws RemoteError (Refused) with a Spanish message naming the limit
    // once the row would pass it.
    void take(const QVariantList &row);
    // The same for a row whose values' sizes (below) add up to `size`.
    void take(qint64 size);
    // About the length of one value in the answer's JSON text, with its
    // separator: a null, a number or date-time, a text, bytes (base64).
    static constexpr qint64 kNullSize = 6;
    static constexpr qint64 kNumberSize = 13;
    static constexpr qint64 textSize(qsizetype length) { return length + 4; }
    static constexpr qint64 bytesSize(qsizetype length) { return length * 4 / 3 + 5; }
    // Before a row is converted: refuses it when its raw size alone would
    // pass the limit of bytes.
    void expect(qint64 rawBytes);

private:
    [[noreturn]] void refuseBytes() const;

    AnswerLimits m_limits;
    qint64 m_rows = 0;
    qint64 m_bytes = 0;
};

// The refusal of a client statement stopped at its time limit ("La consulta
// tardó más de 30 segundos y se canceló.").
VANDRA_EXPORT QString statementTimedOut(std::chrono::milliseconds limit);

} // namespace appserver
