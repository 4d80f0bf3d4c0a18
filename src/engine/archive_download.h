#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "archive_file_stream.h"
#include "archive_records.h"
#include "disk_reserve.h"
#include "engine/download_list.h"
#include "engine/settings.h"
#include "engine/update_sink.h"
#include "http/id_http.h"

namespace engine {

// The pauses before the requests that resume a download cut short within one run: one pause per
// further request.
using RetryPauses = std::array<std::chrono::milliseconds, 2>;
inline constexpr RetryPauses kRetryPauses = {std::chrono::seconds(1), std::chrono::seconds(4)};

// What fetching one archive works with.
struct ArchiveDownloadContext
{
    http::TIdHTTP& client;
    const Settings& settings;
    const DiskReserve& reserve;
    ArchiveRecords& records;
    UpdateSink& sink;
    const RetryPauses& pauses;
    const std::atomic<bool>& stopRequested;
    // How far the file has come: bytes of the whole file so far, and its size (-1: unknown).
    std::function<void(std::int64_t received, std::int64_t total)> progress;
};

// How fetching one archive ended.
struct ArchiveDownload
{
    enum Outcome
    {
        Fetched,   // a new archive is in place
        Unchanged, // the server said the archive on disk is current; nothing was written
        Failed,
    };
    Outcome outcome = Failed;
    std::string cause; // why, when Failed
    // When Failed because the archive could not be written: which class of failure.
    platform::FileFailure writeFailure = platform::FileFailure::None;
    std::string writeMessage; // "Cannot write file <path>: <why>"
};

// Fetches entry's archive to archive, the path its name gives in the archive directory:
//  - with a partial file of a download cut short (and its record), the rest of it: a request
//    "Range: bytes=N-" with "If-Range"; a 206 for exactly that rest completes the file, a 200
//    starts it over, any other 206 and a 416 drop the partial file and ask for the whole file;
//  - otherwise, when the archive is on disk as recorded, a conditional request with the
//    validators the server gave for it (If-None-Match, If-Modified-Since); a 304 leaves it as
//    it is (Unchanged);
//  - otherwise the whole file.
// A body cut short on the way (reset, close, silence) is kept in the partial file when the
// answer named a validator that can ask for the rest of the same version, and is asked for again
// after each of the pauses, logging "Докачиваем файл NAME с байта N ..." before each request
// that resumes. Nothing else is retried; what the partial file holds stays for the next run
// whatever ended a request for the rest (an error status too), unless the disk lacks room for
// the rest or a write failed. The records follow what happens, and are saved as soon
// as they change, so a run that is killed leaves a partial file that the next run resumes.
ArchiveDownload downloadArchive(const ArchiveDownloadContext& context, const Tbasa& entry,
                                const std::filesystem::path& archive);

} // namespace engine
