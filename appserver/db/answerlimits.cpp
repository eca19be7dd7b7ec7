#include "appserver/db/answerlimits.h"

#include "platform/core/plural.h"
#include "platform/remote/remoteerror.h"

namespace appserver {

using platform::remote::ErrorCode;
using platform::remote::RemoteError;

namespace {

// About the length of a value in the answer's JSON text. Read in place: an
// answer holds many values.
qint64 textSize(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 5;
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->size() + 3;
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->size() * 4 / 3 + 4;
    default:
        return 12;
    }
}

} // namespace

void AnswerBudget::expect(qint64 rawBytes)
{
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
    return QStringLiteral("La consulta tardó más de %1 y se canceló.")
        .arg(platform::core::counted(double(limit.count()) / 1000.0, QStringLiteral("segundo"),
                                     QStringLiteral("segundos")));
}

void AnswerBudget::take(const QVariantList &row)
{
    if (++m_rows > m_limits.maxRows) {
        throw RemoteError(ErrorCode::Refused,
                          QStringLiteral("Consulta rechazada: devuelve más de %1, el máximo de "
                                         "una respuesta del servidor; restrinja la consulta.")
                              .arg(platform::core::counted(m_limits.maxRows, QStringLiteral("fila"),
                                                           QStringLiteral("filas"))));
    }
    for (const QVariant &value : row)
        m_bytes += textSize(value) + 1;
    if (m_bytes > m_limits.maxBytes)
        refuseBytes();
}

} // namespace appserver
