#include "http/id_custom_http.h"
#include "http/id_exception.h"
#include "platform/convert_error.h"
#include "text_util.h"

namespace http {
namespace {

// The status code is the second word of the status line; -1 when it is no decimal number.
int statusCodeOf(const std::string& statusLine)
{
    const auto space = statusLine.find(' ');
    if (space == std::string::npos)
        return -1;
    const std::string rest = trimBlanks(std::string_view(statusLine).substr(space + 1));
    return parseDecimal32(std::string_view(rest).substr(0, rest.find(' '))).value_or(-1);
}

// A byte position of a Content-Range; a text that is no number fails the request as the
// conversion error it is.
std::int64_t bytePosition(const std::string& text)
{
    const std::optional<std::int64_t> value = parseDecimal64(trimBlanks(text));
    if (!value || *value < 0)
        throw platform::EConvertError("'" + text + "' is not a valid integer value");
    return *value;
}

// "bytes 0-99/200", or "bytes */200" beside a 416. The total may be "*" (unknown).
TIdContentRange parseContentRange(std::string range)
{
    range.erase(0, range.find(' ') == std::string::npos ? range.size() : range.find(' ') + 1);
    const auto slash = range.find('/');
    const std::string span = range.substr(0, slash);
    TIdContentRange parsed;
    if (slash != std::string::npos)
        parsed.Total = parseDecimal64(trimBlanks(range.substr(slash + 1))).value_or(-1);
    if (trimBlanks(span) == "*")
        return parsed;
    const auto dash = span.find('-');
    parsed.First = bytePosition(span.substr(0, dash));
    parsed.Last = bytePosition(dash == std::string::npos ? std::string() : span.substr(dash + 1));
    return parsed;
}

} // namespace

void TIdCustomHTTP::ReadResponseHead(bool storeCookies)
{
    // Interim 100 answers are skipped, though the cookies they set are kept. The first status
    // line has been read already.
    for (std::size_t interim = 0;; ++interim) {
        if (interim == kMaxInterimResponses) {
            CloseConnection();
            throw EIdException("More than " + std::to_string(kMaxInterimResponses) +
                               " interim responses");
        }
        if (interim > 0)
            m_response.ResponseText = ReadLine();
        m_response.ResponseCode = statusCodeOf(m_response.ResponseText);
        ReadHeaderBlock();
        if (storeCookies)
            StoreCookies();
        if (m_response.ResponseCode != 100)
            return;
    }
}

void TIdCustomHTTP::StoreCookies()
{
    if (!m_cookieManager && AllowCookies)
        m_cookieManager = std::make_unique<TIdCookieManager>();
    if (m_cookieManager)
        m_cookieManager->StoreResponseCookies(m_response.RawHeaders, m_url.host);
}

void TIdCustomHTTP::ReadHeaderBlock()
{
    TIdHeaderList& lines = m_response.RawHeaders;
    lines.Clear();
    // A close on the first header line means no answer at all and propagates; a close on a
    // later one ends the block with what arrived.
    std::string line = ReadLine();
    while (!line.empty()) {
        if (lines.Count() == kMaxHeaderLines) {
            CloseConnection();
            throw EIdException("Response header block exceeds " + std::to_string(kMaxHeaderLines) +
                               " lines");
        }
        lines.Add(std::move(line));
        try {
            line = ReadLine();
        } catch (const EIdConnClosedGracefully&) {
            CloseConnection();
            break;
        }
    }
    TakeResponseFields();
}

void TIdCustomHTTP::TakeResponseFields()
{
    const TIdHeaderList& lines = m_response.RawHeaders;
    m_response.Location = lines.Values("Location");
    m_response.Connection = lines.Values("Connection");
    m_response.ProxyConnection = lines.Values("Proxy-Connection");
    m_response.TransferEncoding = lines.Values("Transfer-Encoding");
    m_response.ContentType = lines.Values("Content-Type");
    m_response.ContentEncoding = lines.Values("Content-Encoding");
    m_response.ContentLanguage = lines.Values("Content-Language");
    m_response.CacheControl = lines.Values("Cache-Control");
    m_response.Pragma = lines.Values("Pragma");
    m_response.Server = lines.Values("Server");
    m_response.WWWAuthenticate = lines.Extract("WWW-Authenticate");
    m_response.ProxyAuthenticate = lines.Extract("Proxy-Authenticate");

    m_response.ContentLength = -1;
    if (lines.Has("Content-Length"))
        m_response.ContentLength =
            parseDecimal64(trimBlanks(lines.Values("Content-Length"))).value_or(-1);
    if (m_response.ContentLength < 0)
        m_response.ContentLength = -1;

    m_response.Date = lines.Values("Date");
    m_response.ETag = lines.Values("ETag");
    m_response.LastModified = lines.Values("Last-Modified");
    m_response.ContentRange.reset();
    if (lines.Has("Content-Range"))
        m_response.ContentRange = parseContentRange(lines.Values("Content-Range"));
}

} // namespace http
