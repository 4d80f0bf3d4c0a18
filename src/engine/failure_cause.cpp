/*
 * Turns failures into one-line cause texts for the log: exceptions by their type, HTTP status
 * lines without their version, and fixed phrases; appendCause writes them indented under the
 * failure line.
 */
#include "failure_cause.h"

#include "http/id_exception.h"
#include "log_texts.h"

namespace engine {
namespace {

// Messages may span lines ("Socket Error # 10061\r\nConnection refused."); a log line may not.
std::string oneLine(const std::string& text)
{
    // CR is dropped, each LF becomes one space unless the line is empty or already ends in one,
    // and trailing spaces go: "a\r\nb" gives "a b".
    std::string line;
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            continue;
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

std::string statusCause(const std::string& statusLine)
{
    // "HTTP/1.1 404 Not Found": the version says nothing to the reader.
    const auto space = statusLine.find(' ');
    // Without the "HTTP/" prefix, or without any space, the line is kept whole.
    if (statusLine.starts_with("HTTP/") && space != std::string::npos)
        return oneLine(statusLine.substr(space + 1));
    return oneLine(statusLine);
}

bool isTransportFailure(const std::exception& error)
{
    // A subclass of any of these types counts too, since dynamic_cast matches derived types.
    return dynamic_cast<const http::EIdSocketError*>(&error) ||
           dynamic_cast<const http::EIdConnClosedGracefully*>(&error) ||
           dynamic_cast<const http::EIdReadTimeout*>(&error) ||
           dynamic_cast<const http::EIdTransferTooSlow*>(&error) ||
           dynamic_cast<const http::EIdConnectTimeout*>(&error) ||
           dynamic_cast<const http::EIdConnectException*>(&error);
}

std::string failureCause(const std::exception& error)
{
    // The protocol exception's message is handled as a status line, so its version is dropped.
    if (const auto* status = dynamic_cast<const http::EIdHTTPProtocolException*>(&error))
        return statusCause(status->Message());
    if (dynamic_cast<const http::EIdUnknownProtocol*>(&error))
        return "Unknown protocol"; // the client raises it without a message
    return oneLine(error.what());
}

std::string cutShortCause(std::int64_t received, std::int64_t announced)
{
    return "Body cut short: " + std::to_string(received) + " of " + std::to_string(announced) +
           " bytes received";
}

std::string emptyBodyCause()
{
    return "Empty body";
}

std::string unsafeNameCause()
{
    return "Unsafe file name";
}

void appendCause(UpdateSink& sink, std::string_view cause)
{
    // The indent comes from log_text, so the cause lines up with the text of kFailure.
    sink.appendLine(std::string(log_text::kCauseIndent) + std::string(cause));
}

} // namespace engine
