/*
 * Buffers a TCP connection over a handler that is either owned or borrowed. Reads go through
 * FillInputBuffer into the input buffer, from which ReadLine, ReadExact and ReadToStream take
 * their bytes. Writes go to the handler at once or, between BeginBufferedWrite and
 * EndBufferedWrite, into a write buffer flushed at a threshold. m_closedGracefully, set by a
 * zero-byte transfer or any CloseSocket, lets CheckDisconnect close the socket once and raise the
 * disconnect events. Waits are bounded by the read timeout, a read deadline and an optional
 * minimum pace.
 */
#include "http/id_tcp_connection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "http/id_exception.h"
#include "platform/socket.h"

namespace http {
namespace {

// Ends a work bracket however the work ends.
class WorkScope
{
public:
    explicit WorkScope(std::function<void()> end) : m_end(std::move(end)) {}
    ~WorkScope() { m_end(); }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    std::function<void()> m_end;
};

} // namespace

TIdTCPConnection::TIdTCPConnection() = default;

TIdTCPConnection::~TIdTCPConnection()
{
    if (m_ioHandler)
        m_ioHandler->Close();
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* handler)
{
    // Only an owned handler that is being replaced is closed and freed; passing the owned one
    // again keeps it owned.
    if (m_ownedHandler && m_ownedHandler.get() != handler) {
        m_ownedHandler->Close();
        m_ownedHandler.reset();
    }
    m_ioHandler = handler;
}

void TIdTCPConnection::AdoptIOHandler(std::unique_ptr<TIdIOHandler> handler)
{
    m_ownedHandler = std::move(handler);
    m_ioHandler = m_ownedHandler.get();
}

bool TIdTCPConnection::IsConnected()
{
    CheckDisconnect(false, false);
    return m_ioHandler && m_ioHandler->Connected();
}

// A graceful close with the handler still connected is acted on here once: the socket closes and
// the disconnect events fire. The exception then needs raiseIfClosed and an empty input buffer,
// unless ignoreBuffer lets it raise regardless.
void TIdTCPConnection::CheckDisconnect(bool raiseIfClosed, bool ignoreBuffer)
{
    bool disconnected = false;
    if (m_closedGracefully || !m_ioHandler) {
        // Without a handler there is nothing to have been disconnected.
        if (m_ioHandler) {
            disconnected = true;
            if (m_ioHandler->Connected()) {
                CloseSocket();
                DoStatus(TIdStatus::hsDisconnected);
                DoDisconnected();
            }
        }
    } else {
        disconnected = !m_ioHandler->Connected();
    }
    if (disconnected && (m_inputBuffer.Size() == 0 || ignoreBuffer) && raiseIfClosed)
        throw EIdConnClosedGracefully();
}

std::int32_t TIdTCPConnection::FillInputBuffer(bool raiseIfClosed, std::int32_t timeoutMs,
                                               bool raiseOnTimeout)
{
    if (timeoutMs == -1)
        timeoutMs = m_readTimeout;
    // Here 0 means no limit, the -1 that Readable takes; -1 first stands for m_readTimeout, so a
    // read timeout of 0 waits without a bound.
    const std::int32_t wait = timeoutMs == 0 ? -1 : timeoutMs;

    CheckDisconnect(raiseIfClosed, false);
    if (!IsConnected()) {
        if (raiseIfClosed)
            throw EIdNotConnected();
        return 0;
    }

    std::int32_t n = 0;
    do {
        if (!m_ioHandler->Connected())
            throw EIdConnClosedGracefully();
        if (WaitReadable(wait) != 1) {
            if (raiseOnTimeout)
                throw EIdReadTimeout();
            return -1;
        }
        char* room = m_inputBuffer.Prepare(static_cast<std::size_t>(m_recvBufferSize));
        n = m_ioHandler->Recv(room, m_recvBufferSize);
        // A zero-byte receive is the peer's close; the CheckDisconnect below then shuts the
        // socket.
        m_closedGracefully = n == 0;
        if (n > 0 && m_pace)
            m_pace->Record(n, Clock::now());
        if (n < 0) {
            const int code = m_ioHandler->LastError();
            // Only a shutdown or an abort counts as an end of stream; every other code is raised
            // at once.
            if (code != platform::wsa::kShutDown && code != platform::wsa::kConnectionAborted)
                RaiseSocketError(code);
            // An aborted connection with unread bytes still lets the caller read them first.
            CloseSocket();
            if (m_inputBuffer.Size() == 0)
                RaiseSocketError(code);
            n = 0;
        } else if (n > 0) {
            m_inputBuffer.Commit(static_cast<std::size_t>(n));
        }
        CheckDisconnect(raiseIfClosed, false);
    } while (n == 0 && IsConnected());
    return n;
}

int TIdTCPConnection::WaitReadable(std::int32_t timeoutMs)
{
    // Platforms round a wait down to whole milliseconds, so one cut short by a bound may end a
    // moment before it; a transport that answers at once (the scripted one) ends far before it.
    constexpr auto kEarlyWake = std::chrono::milliseconds(5);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (m_readDeadline && now >= *m_readDeadline)
            throw EIdReadTimeout();
        if (m_pace && now >= m_pace->Deadline())
            RaisePaceFailure(now);

        // The wait ends at the first of its own limit, the deadline and the pace's next
        // deadline.
        std::optional<Clock::time_point> bound = m_readDeadline;
        if (m_pace && (!bound || m_pace->Deadline() < *bound))
            bound = m_pace->Deadline();
        std::int32_t limit = timeoutMs;
        if (bound) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*bound - now).count();
            if (limit < 0 || left < limit)
                limit = static_cast<std::int32_t>(left);
        }

        const int ready = m_ioHandler->Readable(limit);
        // A wait that stopped within 5 ms of the bound counts as the bound reached, and the loop
        // goes round so the checks above decide; a wait ended by its own shorter limit returns 0.
        if (ready != 0 || !bound || *bound - Clock::now() > kEarlyWake)
            return ready;
    }
}

// With a read timeout of 30000 and the last arrival 31 s back, the timeout wins; otherwise the
// pace failure names its minimum bytes and window in milliseconds.
void TIdTCPConnection::RaisePaceFailure(Clock::time_point now)
{
    // A server that said nothing at all for the read limit is silent rather than slow.
    if (m_readTimeout > 0 &&
        now - m_pace->LastArrival() >= std::chrono::milliseconds(m_readTimeout))
        throw EIdReadTimeout();
    throw EIdTransferTooSlow(
        m_pace->MinBytes(),
        std::chrono::duration_cast<std::chrono::milliseconds>(m_pace->Window()).count());
}

void TIdTCPConnection::SetMinimumPace(std::int64_t minBytes, std::int32_t windowMs)
{
    // A non-positive byte count or window turns the pace check off; otherwise measuring starts
    // now.
    if (minBytes <= 0 || windowMs <= 0)
        m_pace.reset();
    else
        m_pace.emplace(minBytes, std::chrono::milliseconds(windowMs), Clock::now());
}

void TIdTCPConnection::ProbeForClose(bool raiseIfClosed)
{
    // A 1 ms wait without a timeout exception lets a pending close be read and acted on; any bytes
    // that arrive stay buffered.
    FillInputBuffer(raiseIfClosed, 1, false);
}

void TIdTCPConnection::CloseConnection()
{
    DoStatus(TIdStatus::hsDisconnecting);
    CloseSocket();
    // An owned handler is freed and forgotten; a borrowed one is closed but stays set.
    if (m_ownedHandler) {
        m_ownedHandler.reset();
        m_ioHandler = nullptr;
    }
    DoDisconnected();
    DoStatus(TIdStatus::hsDisconnected);
}

void TIdTCPConnection::CloseSocket()
{
    if (m_ioHandler) {
        // Marking the close makes the next CheckDisconnect treat the connection as ended.
        m_closedGracefully = true;
        m_ioHandler->Close();
    }
}

void TIdTCPConnection::ResetConnection()
{
    m_inputBuffer.Clear();
    m_closedGracefully = false;
}

void TIdTCPConnection::DoDisconnected()
{
    if (OnDisconnected)
        OnDisconnected();
}

void TIdTCPConnection::RaiseSocketError(int code)
{
    throw EIdSocketError(code);
}

std::string TIdTCPConnection::ReadLine(const std::string& terminator, std::int32_t maxLength)
{
    if (maxLength == -1)
        maxLength = m_maxLineLength;
    // An empty terminator means LF, and with LF a trailing CR is dropped too, so CRLF and LF lines
    // read alike; a negative maximum means no limit.
    const std::string_view term = terminator.empty() ? std::string_view("\n") : terminator;
    const auto limit = static_cast<std::size_t>(maxLength < 0 ? 0 : maxLength);
    m_readLnSplit = false;
    m_readLnTimedOut = false;

    // Only the bytes that arrived since the previous pass are searched (plus the few before
    // them a terminator could straddle), so a long line costs linear time.
    std::size_t searchFrom = 0;
    for (;;) {
        const std::string_view unread(m_inputBuffer.Data(), m_inputBuffer.Size());
        const std::size_t at = unread.find(term, searchFrom);
        const std::size_t before = at == std::string_view::npos ? unread.size() : at;
        // The limit applies before any terminator arrives: with limit 4 and "abcdefg" buffered,
        // "abcd" returns as a split line, or maException raises, and "efg" stays.
        if (limit != 0 && before > limit) {
            if (m_maxLineAction == maException)
                throw EIdReadLnMaxLineLengthExceeded();
            m_readLnSplit = true;
            std::string piece(unread.substr(0, limit));
            m_inputBuffer.Consume(limit);
            DoWork(TIdWorkMode::wmRead, static_cast<std::int64_t>(limit));
            return piece;
        }
        if (at != std::string_view::npos) {
            std::string line(unread.substr(0, at));
            m_inputBuffer.Consume(at + term.size());
            DoWork(TIdWorkMode::wmRead, static_cast<std::int64_t>(at + term.size()));
            if (term == "\n" && !line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        // With a two-byte terminator and 10 bytes unread, the next search starts at index 9, so a
        // terminator split across two receives is still found.
        searchFrom = unread.size() >= term.size() ? unread.size() - term.size() + 1 : 0;

        CheckDisconnect(true, true);
        // 0 means the connection ended with bytes still buffered: the call returns an empty
        // string, flags m_readLnTimedOut and leaves those bytes unread.
        if (FillInputBuffer(true, -1, true) == 0) {
            m_readLnTimedOut = true;
            return std::string();
        }
    }
}

void TIdTCPConnection::ReadExact(char* buffer, std::int32_t count)
{
    if (count <= 0)
        return;
    const auto needed = static_cast<std::size_t>(count);
    while (m_inputBuffer.Size() < needed) {
        FillInputBuffer(true, -1, true);
        CheckDisconnect(true, true);
    }
    std::memcpy(buffer, m_inputBuffer.Data(), needed);
    m_inputBuffer.Consume(needed);
    DoWork(TIdWorkMode::wmRead, count);
}

std::size_t TIdTCPConnection::MoveToStream(TIdStream& stream, std::int64_t count)
{
    // Moves no more than is buffered and returns how much it took, so the caller can track what is
    // still owed.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(m_inputBuffer.Size())));
    if (n > 0) {
        stream.Write(m_inputBuffer.Data(), n);
        m_inputBuffer.Consume(n);
        DoWork(TIdWorkMode::wmRead, static_cast<std::int64_t>(n));
    }
    return n;
}

void TIdTCPConnection::ReadToStream(TIdStream& stream, std::int64_t count, bool untilClose)
{
    if (count >= 0 && !untilClose)
        stream.Reserve(stream.Size() + count);
    // Reading until close takes the largest count as its bound, and BeginWork is told 0 because
    // the size is unknown.
    std::int64_t remaining = untilClose ? std::numeric_limits<std::int64_t>::max() : count;

    BeginWork(TIdWorkMode::wmRead, untilClose ? 0 : count);
    // EndWork runs even when a read throws.
    const WorkScope work([this] { EndWork(TIdWorkMode::wmRead); });

    // Every byte goes to the stream as soon as it has arrived, so a body cut short by a close
    // or a reset keeps all that was received.
    remaining -= static_cast<std::int64_t>(MoveToStream(stream, remaining));
    while (remaining > 0 && IsConnected()) {
        try {
            // A close ends an until-close read normally, since IsConnected then stops the loop; a
            // sized read cut short passes the exception on, with the received bytes already in the
            // stream.
            FillInputBuffer(true, -1, true);
        } catch (const EIdConnClosedGracefully&) {
            if (!untilClose)
                throw;
        }
        remaining -= static_cast<std::int64_t>(MoveToStream(stream, remaining));
    }
}

void TIdTCPConnection::WriteBytes(const char* data, std::size_t size, bool sendNow)
{
    if (size == 0)
        return;
    CheckDisconnect(true, true);
    if (!IsConnected())
        throw EIdNotConnected();
    if (sendNow || !m_writeBuffer) {
        SendNow(data, size);
        return;
    }
    m_writeBuffer->append(data, size);
    // Reaching the threshold sends exactly that many bytes: with threshold 1000 and 1500 buffered,
    // 1000 go out and 500 stay.
    if (m_writeThreshold > 0 && m_writeBuffer->size() >= static_cast<std::size_t>(m_writeThreshold))
        FlushWrites(m_writeThreshold);
}

void TIdTCPConnection::SendNow(const char* data, std::size_t size)
{
    BeginWork(TIdWorkMode::wmWrite, static_cast<std::int64_t>(size));
    const WorkScope work([this] { EndWork(TIdWorkMode::wmWrite); });
    std::size_t sent = 0;
    while (sent < size) {
        // Send takes a 32-bit count, so a larger block goes out in pieces of at most INT32_MAX
        // bytes.
        const auto chunk = static_cast<std::int32_t>(
            std::min<std::size_t>(size - sent, std::numeric_limits<std::int32_t>::max()));
        const std::int32_t n = m_ioHandler->Send(data + sent, chunk);
        if (n < 0) {
            const int code = m_ioHandler->LastError();
            // A shutdown, abort or reset closes the socket before raising, so IsConnected reports
            // false afterwards.
            if (code == platform::wsa::kShutDown || code == platform::wsa::kConnectionAborted ||
                code == platform::wsa::kConnectionReset)
                CloseSocket();
            RaiseSocketError(code);
        }
        // A zero-byte send counts as a close, which the check below raises while no input is
        // buffered.
        m_closedGracefully = n == 0;
        CheckDisconnect(true, false);
        DoWork(TIdWorkMode::wmWrite, n);
        sent += static_cast<std::size_t>(n);
    }
}

void TIdTCPConnection::WriteText(const std::string& text)
{
    WriteBytes(text.data(), text.size());
}

void TIdTCPConnection::WriteLine(const std::string& text)
{
    WriteText(text + "\r\n");
}

void TIdTCPConnection::BeginBufferedWrite(std::int32_t threshold)
{
    m_writeBuffer.emplace();
    m_writeThreshold = threshold;
}

void TIdTCPConnection::FlushWrites(std::int32_t count)
{
    if (!m_writeBuffer || m_writeBuffer->empty())
        return;
    // A non-negative count within the buffered size sends just that prefix, with sendNow so it is
    // not buffered again; any other count sends everything.
    if (count != -1 && count >= 0 && m_writeBuffer->size() >= static_cast<std::size_t>(count)) {
        const std::string head = m_writeBuffer->substr(0, static_cast<std::size_t>(count));
        m_writeBuffer->erase(0, static_cast<std::size_t>(count));
        WriteBytes(head.data(), head.size(), true);
        return;
    }
    std::string all;
    all.swap(*m_writeBuffer);
    WriteBytes(all.data(), all.size(), true);
}

void TIdTCPConnection::EndBufferedWrite()
{
    // Buffering ends even when the final flush throws, so later writes go straight out.
    try {
        FlushWrites(-1);
    } catch (...) {
        m_writeBuffer.reset();
        throw;
    }
    m_writeBuffer.reset();
}

} // namespace http
