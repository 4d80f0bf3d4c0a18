#include "archive_download.h"

#include <exception>
#include <thread>

#include "failure_cause.h"
#include "log_texts.h"
#include "platform/file_stamp.h"
#include "run_paths.h"

namespace engine {
namespace {

// One request for the archive, and what it came to.
struct Attempt
{
    enum Kind
    {
        Done,      // fetched, unchanged, or failed for good
        Retryable, // cut short on the way, with the part that arrived kept for the rest
        StartOver, // the partial file was of no use: ask for the whole file
    };
    Kind kind = Done;
    ArchiveDownload download;
};

Attempt failed(std::string cause, Attempt::Kind kind = Attempt::Done)
{
    Attempt attempt;
    attempt.kind = kind;
    attempt.download.cause = std::move(cause);
    return attempt;
}

Attempt done(ArchiveDownload::Outcome outcome)
{
    Attempt attempt;
    attempt.download.outcome = outcome;
    return attempt;
}

// Whether a 206 brings exactly the rest of the recorded version: from the first byte the
// partial file lacks to its last byte.
bool bringsTheRest(const http::TIdGetResult& head, std::int64_t from, std::int64_t total)
{
    return head.ContentRange && head.ContentRange->First == from &&
           head.ContentRange->Total == total && head.ContentRange->Last == total - 1;
}

// What a partial file of this answer's body may later be resumed as; none when it may not (no
// validator that names this version alone, or no announced length to end at).
std::optional<ArchiveRecords::Part> partOf(const http::TIdGetResult& head)
{
    const std::string ifRange = http::IfRangeValidator(head);
    if (ifRange.empty() || head.AnnouncedLength <= 0)
        return std::nullopt;
    return ArchiveRecords::Part{head.AnnouncedLength, {head.ETag, head.LastModified}, ifRange};
}

class ArchiveDownloader
{
public:
    ArchiveDownloader(const ArchiveDownloadContext& context, const Tbasa& entry,
                      const std::filesystem::path& archive)
        : m_context(context), m_entry(entry), m_archive(archive),
          m_partial(partialFileOf(context.settings, entry.name))
    {}

    ArchiveDownload run()
    {
        for (std::size_t retries = 0;;) {
            const Attempt attempt = request();
            if (attempt.kind == Attempt::StartOver)
                continue; // the partial file is gone: the next request asks for the whole file
            if (attempt.kind == Attempt::Done || retries == m_context.pauses.size() ||
                !pause(m_context.pauses[retries]))
                return attempt.download;
            ++retries;
        }
    }

private:
    // Waits, unless the run is asked to stop meanwhile: false then.
    bool pause(std::chrono::milliseconds length) const
    {
        const auto end = std::chrono::steady_clock::now() + length;
        while (!m_context.stopRequested) {
            const auto left = end - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return true;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
        }
        return false;
    }

    void setPart(std::optional<ArchiveRecords::Part> part)
    {
        m_context.records.setPart(m_entry.name, std::move(part));
        m_context.records.save();
    }

    Attempt request()
    {
        ArchiveRecords& records = m_context.records;
        ArchiveFileStream file(m_archive, m_partial, m_context.reserve);
        const std::optional<ArchiveRecords::Part> part =
            records.part(m_entry.name) ? std::optional(*records.part(m_entry.name)) : std::nullopt;
        const bool resuming = part && file.resume();
        if (part && !resuming)
            setPart(std::nullopt); // its file is gone or empty
        const std::int64_t resumeFrom = resuming ? file.Size() : 0;

        http::TIdGetRequest request;
        request.URL = m_entry.url;
        request.Body = &file;
        if (resuming) {
            request.RangeFrom = resumeFrom;
            request.IfRange = part->ifRange;
            m_context.sink.appendLine(std::string(log_text::kResumingFile) + m_entry.name +
                                      std::string(log_text::kFromByte) +
                                      std::to_string(resumeFrom) +
                                      std::string(log_text::kEllipsis));
        } else if (const ArchiveRecords::Whole* whole = records.whole(m_entry.name);
                   whole && platform::fileStamp(m_archive) == whole->stamp) {
            request.IfNoneMatch = whole->validators.etag;
            request.IfModifiedSince = whole->validators.lastModified;
        }

        // The validators of the version the file will hold, once its body begins.
        ArchiveRecords::Validators version = part ? part->validators : ArchiveRecords::Validators{};
        std::int64_t offset = 0; // bytes of the file before this body
        request.OnBodyStart = [&](const http::TIdGetResult& head) {
            if (head.Status == 206) {
                if (!resuming || !bringsTheRest(head, resumeFrom, part->total))
                    return false;
                offset = resumeFrom;
                return true;
            }
            // The whole file, perhaps of another version: it starts over.
            if (resuming)
                file.Truncate(0);
            version = {head.ETag, head.LastModified};
            setPart(m_partial ? partOf(head) : std::nullopt);
            return true;
        };
        if (m_context.progress) {
            request.OnProgress = [&](std::int64_t received, std::int64_t total) {
                m_context.progress(offset + received, total < 0 ? -1 : offset + total);
            };
        }

        http::TIdGetResult result;
        try {
            result = m_context.client.Get(request);
        } catch (const std::exception& error) {
            // What arrived whole stays for a later request, whatever ended this one, unless the
            // disk lacks room for the rest; only a failure on the way is tried again now.
            const bool kept = !dynamic_cast<const DiskSpaceShortage*>(&error) &&
                              records.part(m_entry.name) && file.keep();
            if (!kept) {
                file.discard();
                setPart(std::nullopt);
            }
            return failed(failureCause(error),
                          kept && isTransportFailure(error) ? Attempt::Retryable : Attempt::Done);
        }

        if (result.Status == 304)
            return done(ArchiveDownload::Unchanged);
        if (result.Status == 416 || result.BodyEnd == http::TIdBodyEnd::Declined) {
            if (!resuming)
                return failed(statusCause(result.StatusLine)); // a 206 nobody asked for
            file.discard();
            setPart(std::nullopt);
            return Attempt{Attempt::StartOver, {}};
        }
        if (result.BodyEnd == http::TIdBodyEnd::CutShort) {
            const bool kept = records.part(m_entry.name) && file.keep();
            if (!kept) {
                file.discard();
                setPart(std::nullopt);
            }
            return failed(cutShortCause(result.BodyBytes, result.AnnouncedLength),
                          kept ? Attempt::Retryable : Attempt::Done);
        }
        if (file.Size() == 0) {
            setPart(std::nullopt);
            return failed(emptyBodyCause());
        }
        if (const std::optional<ArchiveFileFailure> failure = file.commit()) {
            setPart(std::nullopt);
            Attempt attempt = failed(std::string(platform::describe(failure->failure)));
            attempt.download.writeFailure = failure->failure;
            attempt.download.writeMessage = failure->message;
            return attempt;
        }
        const std::optional<platform::FileStamp> stamp = platform::fileStamp(m_archive);
        records.setWhole(m_entry.name, stamp ? std::optional(ArchiveRecords::Whole{*stamp, version})
                                             : std::nullopt);
        setPart(std::nullopt);
        return done(ArchiveDownload::Fetched);
    }

    const ArchiveDownloadContext& m_context;
    const Tbasa& m_entry;
    const std::filesystem::path& m_archive;
    const std::optional<std::filesystem::path> m_partial;
};

} // namespace

ArchiveDownload downloadArchive(const ArchiveDownloadContext& context, const Tbasa& entry,
                                const std::filesystem::path& archive)
{
    return ArchiveDownloader(context, entry, archive).run();
}

} // namespace engine
