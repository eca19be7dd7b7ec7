#include "appserver/http/requestdecoder.h"

#include "platform/core/jsonerror.h"
#include "platform/core/plural.h"
#include "platform/remote/protocol.h"

#include <QJsonDocument>

#include <boost/asio/buffer.hpp>

#include <algorithm>

namespace appserver::requestdecoder {

namespace http = boost::beast::http;
namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

void limit(Parser &parser, const Limits &limits)
{
    parser.header_limit(std::uint32_t(std::max(1, limits.maxHeaderBytes)));
    parser.body_limit(std::uint64_t(std::max<qint64>(0, limits.maxBodyBytes)));
}

bool isParseError(const boost::system::error_code &error)
{
    return &error.category() == &http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

Refusal refusal(const boost::system::error_code &error, const Limits &limits)
{
    if (error == http::error::header_limit) {
        return {431, ErrorCode::BadRequest,
                QStringLiteral("Las cabeceras de la solicitud superan el máximo de %1 bytes.")
                    .arg(limits.maxHeaderBytes)};
    }
    if (error == http::error::body_limit) {
        return {413, ErrorCode::BadRequest,
                QStringLiteral("La solicitud supera el tamaño máximo de %1 bytes.")
                    .arg(limits.maxBodyBytes)};
    }
    if (error == http::error::bad_content_length) {
        return {400, ErrorCode::BadRequest,
                QStringLiteral("La longitud declarada de la solicitud (Content-Length) no es "
                               "válida.")};
    }
    return {400, ErrorCode::BadRequest, QStringLiteral("La solicitud HTTP no es válida.")};
}

Refusal late(std::chrono::milliseconds timeout)
{
    return {
        408, ErrorCode::BadRequest,
        QStringLiteral("La solicitud no llegó completa en %1.")
            .arg(platform::core::counted(double(timeout.count()) / 1000.0,
                                         QStringLiteral("segundo"), QStringLiteral("segundos")))};
}

bool decodeBody(std::string &body, QJsonObject &request, QJsonObject &error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(body.data(), qsizetype(body.size())), &parse);
    std::fill(body.begin(), body.end(), '\0');
    if (parse.error != QJsonParseError::NoError) {
        error = protocol::errorAnswer(ErrorCode::BadRequest,
                                      QStringLiteral("La solicitud no es JSON válido: %1 "
                                                     "(posición %2).")
                                          .arg(platform::core::jsonErrorText(parse.error))
                                          .arg(parse.offset));
        return false;
    }
    if (!doc.isObject()) {
        error = protocol::errorAnswer(ErrorCode::BadRequest,
                                      QStringLiteral("La solicitud debe ser un objeto JSON."));
        return false;
    }
    request = doc.object();
    return true;
}

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void decodeBytes(const char *data, size_t size, const Limits &limits)
{
    // A connection may carry several requests one after another.
    while (size > 0) {
        Parser parser;
        limit(parser, limits);
        parser.eager(true);
        boost::system::error_code error;
        while (size > 0 && !parser.is_done()) {
            const size_t used = parser.put(boost::asio::buffer(data, size), error);
            data += used;
            size -= used;
            if (used == 0 && (!error || error == http::error::need_more))
                return; // the rest of the request never came
            if (error && error != http::error::need_more) {
                (void)refusal(error, limits);
                return;
            }
        }
        if (!parser.is_done()) {
            parser.put_eof(error);
            if (!parser.is_done())
                return;
        }
        http::request<http::string_body> message = parser.release();
        QJsonObject request, answer;
        if (!decodeBody(message.body(), request, answer))
            continue;
        try {
            const QString name = protocol::requestName(request);
            if (name == QLatin1String("login"))
                protocol::decodeLoginRequest(request);
            else if (name == QLatin1String("fetch"))
                protocol::decodeFetchRequest(request);
            else if (name == QLatin1String("apply"))
                protocol::decodeApplyRequest(request);
            else if (name == QLatin1String("call"))
                protocol::decodeCallRequest(request);
            protocol::sessionToken(request);
        } catch (const RemoteError &) {
            // refused: what the server answers too
        }
    }
}

} // namespace appserver::requestdecoder
