/*
 * Adds up one answer's rows and estimated text bytes and throws Refused once either passes its
 * limit. expect() only tests a row's raw size, while take() does the counting, so a row goes
 * through take() exactly once. The counts are not reset, so each answer needs a budget of its own.
 */
#include "appserver/db/answerlimits.h"

#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// About the length of a value in the answer's JSON text, with its
// separator. Read in place: an answer holds many values.
qint64 valueSize(const QVariant &value)
{
    // Each cast relies on the type id of its case. A text of 3 characters counts 3 + 4 = 7, and 30
    // bytes count 30 * 4 / 3 + 5 = 45.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return AnswerBudget::kNullSize;
    case QMetaType::QString:
        return AnswerBudget::textSize(static_cast<const QString *>(value.constData())->size());
    case QMetaType::QByteArray:
        return AnswerBudget::bytesSize(static_cast<const QByteArray *>(value.constData())->size());
    default:
        return AnswerBudget::kNumberSize;
    }
}

} // namespace

void AnswerBudget::expect(qint64 rawBytes)
{
    // Nothing is added here. With 10 bytes left, a raw size of 10 passes and 11 is refused.
    if (m_bytes + rawBytes > m_limits.maxBytes)
        refuseBytes();
}

void AnswerBudget::refuseBytes() const
{
    throw RemoteError(ErrorCode::Refused,
                      QStringLiteral("Consulta rechazada: su respuesta ocupa más de %1 MB, el "
                                     "máximo de una respuesta del servidor; restrinja la "
                                     "consulta.")
                          .arg(double(m_limits.maxBytes) / (1024.0 * 1024.0), 0, 'f', 1));
}

QString statementTimedOut(std::chrono::milliseconds limit)
{
    // Divided as a double, so 1500 ms is passed on as 1.5 and not cut to 1.
    return QStringLiteral("La consulta tardó más de %1 y se canceló.")
        .arg(platform::core::counted(double(limit.count()) / 1000.0, QStringLiteral("segundo"),
                                     QStringLiteral("segundos")));
}

void AnswerBudget::take(const QVariantList &row)
{
    qint64 size = 0;
    for (const QVariant &value : row)
        size += valueSize(value);
    take(size);
}

void AnswerBudget::take(qint64 size)
{
    // Counted before the test: with a limit of 100000, row 100000 passes and row 100001 throws.
    if (++m_rows > m_limits.maxRows) {
        throw RemoteError(ErrorCode::Refused,
                          QStringLiteral("Consulta rechazada: devuelve más de %1, el máximo de "
                                         "una respuesta del servidor; restrinja la consulta.")
                              .arg(platform::core::counted(m_limits.maxRows, QStringLiteral("fila"),
                                                           QStringLiteral("filas"))));
    }
    m_bytes += size;
    if (m_bytes > m_limits.maxBytes)
        refuseBytes();
}

} // namespace appserver
