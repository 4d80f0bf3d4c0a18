#include <algorithm>
#include <functional>
#include <limits>

#include "http/id_custom_http.h"
#include "http/id_exception.h"
#include "platform/code_page.h"
#include "text_util.h"

namespace http {

using ProgressHook = std::function<void(std::int64_t, std::int64_t)>;

namespace {

// A body that breaks the client's bounds or its framing. The rest of the connection's bytes
// can no longer be told apart from the next answer, so the connection is closed.
class EBodyOutOfBounds : public EIdException
{
public:
    using EIdException::EIdException;
};

EBodyOutOfBounds bodyTooLarge(std::int64_t limit)
{
    return EBodyOutOfBounds("Response body exceeds " + std::to_string(limit) + " bytes");
}

// Passes the bytes of a body on to its target up to a limit; what happens beyond it is the
// subclass's to say.
class LimitedStream : public TIdStream
{
public:
    LimitedStream(TIdStream& target, std::int64_t limit) : m_target(target), m_limit(limit) {}
    std::int64_t Size() const override { return m_target.Size(); }
    void Truncate(std::int64_t size) override { m_target.Truncate(size); }
    // Room beyond the limit would never be filled, whatever the answer announces. (Written so
    // that a limit as large as the type allows does not overflow.)
    void Reserve(std::int64_t size) override
    {
        const std::int64_t room = m_limit - m_written;
        m_target.Reserve(size - m_target.Size() > room ? m_target.Size() + room : size);
    }

protected:
    TIdStream& m_target;
    std::int64_t m_limit;
    std::int64_t m_written = 0;
};

// Stops a body that outgrows the client's bound, and tells the progress hook (when given one)
// how far the body has come.
class BoundedStream : public LimitedStream
{
public:
    BoundedStream(TIdStream& target, std::int64_t limit, const ProgressHook* progress,
                  std::int64_t total)
        : LimitedStream(target, limit), m_progress(progress), m_total(total)
    {
        if (m_progress)
            (*m_progress)(0, m_total);
    }
    void Write(const char* data, std::size_t size) override
    {
        if (static_cast<std::int64_t>(size) > m_limit - m_written)
            throw bodyTooLarge(m_limit);
        m_target.Write(data, size);
        m_written += static_cast<std::int64_t>(size);
        if (m_progress)
            (*m_progress)(m_written, m_total);
    }

private:
    const ProgressHook* m_progress;
    std::int64_t m_total;
};

// Ends the read of a body of which only a prefix is wanted, once the prefix is there.
struct PrefixComplete
{};

// Keeps the first limit bytes of a body and stops the read at the first byte beyond them.
class PrefixStream : public LimitedStream
{
public:
    using LimitedStream::LimitedStream;
    void Write(const char* data, std::size_t size) override
    {
        const auto taken = static_cast<std::size_t>(
            std::min<std::int64_t>(m_limit - m_written, static_cast<std::int64_t>(size)));
        m_target.Write(data, taken);
        m_written += static_cast<std::int64_t>(taken);
        if (taken < size)
            throw PrefixComplete();
    }
};

// Transfer codings are named without regard to case.
bool isChunked(const std::string& transferEncoding)
{
    return platform::asciiUpper(transferEncoding).find("CHUNKED") != std::string::npos;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

TIdBodyEnd TIdCustomHTTP::ReadBody(TIdStream* target, std::int64_t maxBytes,
                                   const ProgressHook* progress)
{
    if (!target)
        return TIdBodyEnd::NotRead;
    const bool chunked = isChunked(m_response.TransferEncoding);
    // A length decides the framing before chunks do; chunks and close announce no total.
    const std::int64_t length = m_response.ContentLength;
    const std::int64_t total = length >= 1 ? length : (chunked || length < 0 ? -1 : 0);
    BoundedStream bounded(*target, maxBytes, progress, total);
    const std::int64_t before = target->Size();
    try {
        if (m_response.ContentLength >= 1) {
            if (m_response.ContentLength > maxBytes)
                throw bodyTooLarge(maxBytes);
            try {
                ReadToStream(bounded, m_response.ContentLength, false);
            } catch (const EIdConnClosedGracefully&) {
                // Delivered as far as it came; the caller learns that it is not whole.
            }
            return target->Size() - before == m_response.ContentLength ? TIdBodyEnd::Complete
                                                                       : TIdBodyEnd::CutShort;
        }
        if (chunked) {
            ReadChunkedBody(bounded, maxBytes);
            return TIdBodyEnd::Complete;
        }
        if (!m_response.HasContentLength()) {
            ReadToStream(bounded, -1, true);
            return TIdBodyEnd::ServerClose;
        }
        return TIdBodyEnd::Complete;
    } catch (const EBodyOutOfBounds&) {
        CloseConnection();
        throw;
    }
}

void TIdCustomHTTP::ReadBodyPrefix(TIdStringStream& kept, std::int32_t timeoutMs)
{
    const std::int32_t limit = ReadTimeout() > 0 ? std::min(timeoutMs, ReadTimeout()) : timeoutMs;
    SetReadDeadline(Clock::now() + std::chrono::milliseconds(limit));
    PrefixStream prefix(kept, kMaxKeptBodyBytes);
    try {
        // Whatever length the answer announces, no more than the prefix is ever held.
        ReadBody(&prefix, std::numeric_limits<std::int64_t>::max(), nullptr);
    } catch (const PrefixComplete&) {
        // The rest could be any size and come at any pace; a new connection costs less.
        CloseConnection();
    } catch (...) {
        SetReadDeadline(std::nullopt);
        throw;
    }
    SetReadDeadline(std::nullopt);
}

// Chunked framing: a size line (hexadecimal, optionally followed by an extension after a
// blank or ";"), that many bytes, a line end; a size of 0 ends the chunks, and trailer lines
// follow up to an empty line.
void TIdCustomHTTP::ReadChunkedBody(TIdStream& target, std::int64_t maxBytes)
{
    DoStatus(TIdStatus::hsStatusText, "Chunk Started");
    for (std::int64_t size = ReadChunkSize(maxBytes); size > 0; size = ReadChunkSize(maxBytes)) {
        const std::int64_t before = target.Size();
        ReadToStream(target, size, false);
        // A close noticed before the chunk was complete ends the read quietly; the body is
        // not whole then, whatever follows.
        if (target.Size() - before != size)
            throw EIdConnClosedGracefully();
        ReadLine();
    }
    for (std::size_t trailers = 0; !ReadLine().empty(); ++trailers) {
        if (trailers == kMaxHeaderLines)
            throw EBodyOutOfBounds("Response trailer exceeds " + std::to_string(kMaxHeaderLines) +
                                   " lines");
    }
}

std::int64_t TIdCustomHTTP::ReadChunkSize(std::int64_t maxBytes)
{
    const std::string line = ReadLine();
    if (ReadLnTimedOut())
        throw EIdConnClosedGracefully();
    const std::string_view digits = std::string_view(line).substr(0, line.find_first_of(" \t;"));
    if (digits.empty())
        throw EBodyOutOfBounds("Invalid chunk size in response body");
    const std::int64_t limit = std::min(maxBytes, kMaxBodyBytes); // keeps size * 16 in range
    std::int64_t size = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            throw EBodyOutOfBounds("Invalid chunk size in response body");
        size = size * 16 + digit;
        if (size > limit)
            throw bodyTooLarge(limit);
    }
    return size;
}

} // namespace http
