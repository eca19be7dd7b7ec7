#pragma once

#include "platform/core/export.h"

#include "platform/remote/remoteerror.h"

#include <QJsonObject>
#include <QString>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace appserver {

// What the server makes of the bytes of one HTTP request before a worker
// sees it: the head and body read within limits, the body read as a JSON
// object. Kept apart from the connection so that it can be fed any bytes
// (tests/appserver/fuzz).
namespace requestdecoder {

using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

struct VANDRA_EXPORT Limits
{
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    int maxHeaderBytes = 16 * 1024; // request line and headers together
};

// An answer given instead of reading a request further.
struct VANDRA_EXPORT Refusal
{
    unsigned status = 400;
    platform::remote::ErrorCode code = platform::remote::ErrorCode::BadRequest;
    QString message;
};

// A parser for one request, held to the limits: a declared body above the
// limit is refused as soon as the head is read, a chunked one as soon as it
// passes the limit.
VANDRA_EXPORT void limit(Parser &parser, const Limits &limits);

// The refusal for a request the parser could not read (431, 413 or 400).
VANDRA_EXPORT Refusal refusal(const boost::system::error_code &error, const Limits &limits);
// The refusal for a request that did not arrive in `timeout` (408).
VANDRA_EXPORT Refusal late(std::chrono::milliseconds timeout);
// Whether `error` is the parser's (the request is malformed or too large)
// rather than the connection's.
VANDRA_EXPORT bool isParseError(const boost::system::error_code &error);

// The body of POST /rpc as a request object; false and `error` (an error
// answer) when it is not one. The body is wiped once read: a login's holds a
// password.
VANDRA_EXPORT bool decodeBody(std::string &body, QJsonObject &request, QJsonObject &error);

// Whether an Accept header asks for the binary rows of a fetch
// (wire::kRowsMediaType named, without q=0); "*/*" does not.
VANDRA_EXPORT bool acceptsRows(std::string_view accept);

// The JSON text of an answer object.
VANDRA_EXPORT std::string json(const QJsonObject &object);

// Every step above and the protocol decoding of the request, on the bytes
// of one connection; never throws. For fuzzing.
VANDRA_EXPORT void decodeBytes(const char *data, size_t size, const Limits &limits);

} // namespace requestdecoder

} // namespace appserver
