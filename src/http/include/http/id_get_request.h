#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "http/id_get_result.h"
#include "http/id_stream.h"

namespace http {

// What one GET asks for. Only URL and Body need a value; the rest asks for more than the body.
struct TIdGetRequest
{
    // Bodies are held whole in memory by some callers; beyond this size (the largest 32-bit
    // signed value, the largest size the client's callers were ever made for) the request fails.
    static constexpr std::int64_t kMaxBodyBytes = 2147483647;

    std::string URL;
    // Where the body goes; bytes are appended to what it holds.
    TIdStream* Body = nullptr;

    // The validators of a copy the caller holds, sent as If-None-Match and If-Modified-Since
    // exactly as given (empty: not sent). With either, a 304 answer is a result, not a failure.
    std::string IfNoneMatch;
    std::string IfModifiedSince;
    // The body from this byte on ("Range: bytes=N-"), with "If-Range" when IfRange is not empty;
    // -1 asks for all of it. With a range, 206 and 416 answers are results, not failures.
    std::int64_t RangeFrom = -1;
    std::string IfRange;

    // A body that announces or brings more bytes than this (at most kMaxBodyBytes) ends the
    // request with an EIdException and closes the connection.
    std::int64_t MaxBodyBytes = kMaxBodyBytes;
    // Called once the header block of the answer whose body goes to Body is there, before the
    // first byte of it: the result as far as it is known. False leaves the body unread (the
    // connection is closed unless the rest of it is short) and the result's BodyEnd Declined.
    std::function<bool(const TIdGetResult& head)> OnBodyStart;
    // Called as the body arrives: the bytes of this answer's body so far and its announced
    // length, -1 when it announces none. Runs after every receive, so it must be cheap.
    std::function<void(std::int64_t received, std::int64_t total)> OnProgress;
};

} // namespace http
