#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace http {

// How the body of an answer ended. Only a body that ended the way its framing says is whole;
// whether the connection stays open afterwards says nothing about that.
enum class TIdBodyEnd
{
    NotRead,     // no body was read: the request failed first, or the answer has none (304, 416)
    Complete,    // every Content-Length byte, the last chunk, or no body by its framing (0, 204)
    ServerClose, // neither length nor chunks: the server's close ended it
    CutShort,    // the connection ended before the announced Content-Length
    Declined,    // the request's OnBodyStart refused it: none of it was read
};

// A Content-Range header: "bytes First-Last/Total", or "bytes */Total" (First and Last -1), a
// Total of "*" being -1.
struct TIdContentRange
{
    std::int64_t First = -1;
    std::int64_t Last = -1;
    std::int64_t Total = -1;
};

// What a GET came to. Before the body (as OnBodyStart sees it) everything but the body's end
// and byte count is known already.
struct TIdGetResult
{
    int Status = -1;        // from the status line; -1 when it has none
    std::string StatusLine; // as received, without its line end
    TIdBodyEnd BodyEnd = TIdBodyEnd::NotRead;
    std::int64_t BodyBytes = 0;        // how many bytes of the body reached the request's Body
    std::int64_t AnnouncedLength = -1; // Content-Length; -1 without one
    // The validators of what the answer describes, exactly as the server sent them (empty when
    // it sent none), and its Date header, which tells how far a Last-Modified can be trusted.
    std::string ETag;
    std::string LastModified;
    std::string Date;
    std::optional<TIdContentRange> ContentRange;
    std::string URL; // where the answer came from: the request's URL after its redirects
};

// The validator with which a later request may ask for the rest of this answer's body, and
// only of this version of it (If-Range): the ETag when it is a strong one, else the
// Last-Modified date when the answer's Date shows it strong; empty when neither will do, and the
// body cannot safely be resumed.
std::string IfRangeValidator(const TIdGetResult& answer);

} // namespace http
