/*
 * Turns the bytes of an HTTP request into a JSON object, or into the answer that refuses it. A
 * parser goes through limit() before it sees any bytes; a failed read becomes a status and message
 * through refusal() or late(), while decodeBody() fills in a complete error answer itself.
 * decodeBytes() runs these steps in order over one buffer. The functions share no state: all they
 * work on comes in as arguments.
 */
#include "appserver/http/requestdecoder.h"

#include "platform/core/jsonerror.h"
#include "platform/core/plural.h"
#include "platform/remote/protocol.h"
#include "platform/remote/wire.h"

#include <QJsonDocument>

#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cctype>

namespace appserver::requestdecoder {

namespace http = boost::beast::http;
namespace protocol = platform::remote::protocol;
using platform::remote::ErrorCode;
using platform::remote::RemoteError;

void limit(Parser &parser, const Limits &limits)
{
    // The limits are signed, the parser's are not: converted as it stands, -1 would become
    // 4294967295, so both are raised to a floor first.
    parser.header_limit(std::uint32_t(std::max(1, limits.maxHeaderBytes)));
    parser.body_limit(std::uint64_t(std::max<qint64>(0, limits.maxBodyBytes)));
}

bool isParseError(const boost::system::error_code &error)
{
    // Any http::error leads to the same category object; bad_target is just one at hand. The two
    // codes excluded belong to that category too, but tell of a peer that stopped sending.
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
    // Every other code ends here, even one from the connection; isParseError() tells those apart.
    return {400, ErrorCode::BadRequest, QStringLiteral("La solicitud HTTP no es válida.")};
}

Refusal late(std::chrono::milliseconds timeout)
{
    // Divided as a double to keep fractions: 1500 ms reads 1.5, not 1.
    return {
        408, ErrorCode::BadRequest,
        QStringLiteral("La solicitud no llegó completa en %1.")
            .arg(platform::core::counted(double(timeout.count()) / 1000.0,
                                         QStringLiteral("segundo"), QStringLiteral("segundos")))};
}

bool decodeBody(std::string &body, QJsonObject &request, QJsonObject &error)
{
    QJsonParseError parse;
    // fromRawData() wraps the body without copying it, so the wipe below leaves no second raw text
    // behind.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(body.data(), qsizetype(body.size())), &parse);
    // After the parse, which reads this memory, and before the first return, so that refused
    // bodies are wiped too. The size stays as it was.
    std::fill(body.begin(), body.end(), '\0');
    if (parse.error != QJsonParseError::NoError) {
        error = protocol::errorAnswer(ErrorCode::BadRequest,
                                      QStringLiteral("La solicitud no es JSON válido: %1 "
                                                     "(posición %2).")
                                          .arg(platform::core::jsonErrorText(parse.error))
                                          .arg(parse.offset));
        return false;
    }
    // Valid JSON such as [1,2] gets this far.
    if (!doc.isObject()) {
        error = protocol::errorAnswer(ErrorCode::BadRequest,
                                      QStringLiteral("La solicitud debe ser un objeto JSON."));
        return false;
    }
    request = doc.object();
    return true;
}

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The part of `text` before `separator`, taken off `text`.
std::string_view nextPart(std::string_view &text, char separator)
{
    const size_t at = text.find(separator);
    const std::string_view part = text.substr(0, at);
    // Without a separator the whole text is the part and nothing remains, which ends the callers'
    // loops. "a; q=0" split at ';' gives "a" and leaves " q=0".
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return trimmed(part);
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower() is undefined for negative values, which a plain char may hold.
        return std::tolower(uchar(x)) == std::tolower(uchar(y));
    });
}

} // namespace

bool acceptsRows(std::string_view accept)
{
    while (!accept.empty()) {
        std::string_view range = nextPart(accept, ',');
        if (!sameLetters(nextPart(range, ';'), platform::remote::wire::kRowsMediaType))
            continue;
        // A weight of zero says "not this".
        bool refused = false;
        while (!range.empty()) {
            const std::string_view parameter = nextPart(range, ';');
            // Only zeros and dots mean refusal: "q=0.000" refuses, "q=0.5" does not. The size
            // check keeps a bare "q=" from counting as zero.
            if (parameter.size() > 2 && sameLetters(parameter.substr(0, 2), "q="))
                refused = parameter.substr(2).find_first_not_of("0.") == std::string_view::npos;
        }
        // A refused range does not end the search; a later one may still accept.
        if (!refused)
            return true;
    }
    return false;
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
        // Lets one put() go on from the head into the body.
        parser.eager(true);
        boost::system::error_code error;
        while (size > 0 && !parser.is_done()) {
            const size_t used = parser.put(boost::asio::buffer(data, size), error);
            data += used;
            size -= used;
            // Nothing was consumed, so another put() of the same bytes would loop forever.
            if (used == 0 && (!error || error == http::error::need_more))
                return; // the rest of the request never came
            // After a malformed request, where the next one starts is unknown.
            if (error && error != http::error::need_more) {
                (void)refusal(error, limits);
                return;
            }
        }
        if (!parser.is_done()) {
            // The parser may be waiting only for the end of input; a request cut short stays
            // unfinished and is dropped.
            parser.put_eof(error);
            if (!parser.is_done())
                return;
        }
        http::request<http::string_body> message = parser.release();
        const boost::beast::string_view accept = message[http::field::accept];
        (void)acceptsRows(std::string_view(accept.data(), accept.size()));
        QJsonObject request, answer;
        // The request was framed correctly, so the next one can still be read.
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
