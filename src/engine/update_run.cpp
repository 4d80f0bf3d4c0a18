#include "update_run.h"

#include <chrono>
#include <exception>
#include <string>

#include "archive_download.h"
#include "archive_records.h"
#include "archive_upkeep.h"
#include "engine/archive_write_error.h"
#include "engine/file_selection.h"
#include "failure_cause.h"
#include "http/id_uri.h"
#include "link_resolution.h"
#include "log_texts.h"
#include "platform/atomic_file.h"
#include "platform/directory_lock.h"
#include "run_paths.h"
#include "unpack_step.h"

namespace engine {
namespace {

void setProxy(http::TIdHTTP& client, const Settings& s)
{
    auto& proxy = client.ProxyParams();
    proxy.SetBasicAuthentication(s.proxy);
    proxy.SetProxyUsername(s.proxy ? s.proxy_username : std::string());
    proxy.SetProxyServer(s.proxy ? s.proxy_server : std::string());
    proxy.SetProxyPassword(s.proxy ? s.proxy_pwd : std::string());
    proxy.SetProxyPort(s.proxy ? s.proxy_port : 0);
}

// The update page is held whole in memory to be scanned; real ones are a few kilobytes.
constexpr std::int64_t kMaxPageBytes = std::int64_t{16} << 20;
// Progress reaches the window no more often than this.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// The update page, and where it came from after its redirects.
struct Page
{
    enum Kind
    {
        Whole,  // the body ended the way its framing says, and is not empty
        Empty,  // an answer without a body
        Failed, // the request raised, or the body ended before its announced length
    };
    Kind kind = Failed;
    std::string cause; // why, unless Whole
    std::string text;
    std::string url;
};

// Whether the connection stays open afterwards does not matter; only a body that ended as its
// framing says counts.
Page fetchPage(http::TIdHTTP& client, const std::string& url)
{
    http::TIdStringStream body;
    http::TIdGetRequest request;
    request.URL = url;
    request.Body = &body;
    request.MaxBodyBytes = kMaxPageBytes;
    Page page;
    try {
        const http::TIdGetResult result = client.Get(request);
        page.url = result.URL;
        if (result.BodyEnd == http::TIdBodyEnd::CutShort) {
            page.cause = cutShortCause(result.BodyBytes, result.AnnouncedLength);
            return page;
        }
    } catch (const std::exception& error) {
        page.cause = failureCause(error);
        return page;
    }
    page.text = body.Release();
    if (page.text.empty()) {
        page.kind = Page::Empty;
        page.cause = emptyBodyCause();
    } else {
        page.kind = Page::Whole;
    }
    return page;
}

// Hands the progress of one file's download on to the sink, a few times a second and at the
// end of a body.
class ProgressRelay
{
public:
    ProgressRelay(UpdateSink& sink, std::size_t fileCount) : m_sink(sink), m_fileCount(fileCount) {}

    std::function<void(std::int64_t, std::int64_t)> forFile(std::size_t fileNumber)
    {
        return [this, fileNumber](std::int64_t received, std::int64_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (received != 0 && received != total && now - m_last < kProgressInterval)
                return;
            m_last = now;
            m_sink.reportProgress(fileNumber, m_fileCount, received, total);
        };
    }

private:
    UpdateSink& m_sink;
    std::size_t m_fileCount;
    std::chrono::steady_clock::time_point m_last{};
};

void failEntry(Tbasa& entry, UpdateSink& sink, std::string_view cause)
{
    sink.appendLine(log_text::kFailure);
    appendCause(sink, cause);
    entry.ok = false;
}

// True when every file came whole or was current; false when one failed. A stop request ends
// the loop early. Throws ArchiveWriteError when a file could not be written for a reason that
// every later one would meet too (a missing or unwritable archive directory, a full disk).
bool download(const UpdateRunContext& context, ArchiveRecords& records, UpdateSink& sink,
              const std::atomic<bool>& stopRequested)
{
    bool allFetched = true;
    ProgressRelay progress(sink, context.downloads.size());
    for (std::size_t i = 0; i < context.downloads.size(); ++i) {
        Tbasa& entry = context.downloads[i];
        if (stopRequested)
            return allFetched;
        sink.appendLine(std::string(log_text::kFetchingFile) + entry.name +
                        std::string(log_text::kEllipsis));
        // A name that is no single safe file name could lead out of the archive directory or
        // name a device: nothing is asked for it.
        const std::optional<std::filesystem::path> path = archiveFileOf(context.settings, entry);
        if (!path) {
            failEntry(entry, sink, unsafeNameCause());
            allFetched = false;
            continue;
        }
        // The body goes to disk as it arrives, under another name; only a whole one takes the
        // archive's name, so a failed request or a full disk never destroys the previous
        // archive.
        const ArchiveDownloadContext fetch{
            context.client, context.settings,    context.reserve, records,
            sink,           context.retryPauses, stopRequested,   progress.forFile(i + 1)};
        const ArchiveDownload got = downloadArchive(fetch, entry, *path);
        switch (got.outcome) {
        case ArchiveDownload::Fetched:
            sink.appendLine(entry.name + std::string(log_text::kSuccess));
            break;
        case ArchiveDownload::Unchanged:
            entry.unchanged = true;
            sink.appendLine(entry.name + std::string(log_text::kUnchanged));
            break;
        case ArchiveDownload::Failed:
            failEntry(entry, sink, got.cause);
            allFetched = false;
            if (platform::failsEveryFile(got.writeFailure))
                throw ArchiveWriteError(got.writeMessage);
            break;
        }
    }
    return allFetched;
}

// What a run killed mid-write left behind; only this program's own temporary names go. The
// Kavor directory's subdirectories hold members too, unless the directory is a whole drive.
void removeAbandonedFiles(const Settings& s)
{
    platform::AtomicFile::removeAbandoned(settingDirectory(s.archpath), false);
    const std::filesystem::path kavor = settingDirectory(s.kvopath);
    platform::AtomicFile::removeAbandoned(kavor, !kavor.relative_path().empty());
}

RunOutcome runSteps(const UpdateRunContext& context, UpdateSink& sink,
                    const std::atomic<bool>& stopRequested)
{
    const Settings& s = context.settings;
    sink.clearLog();

    // Held for the whole run. Without an archive directory there is nothing to guard, and the
    // run goes on to fail at its first write.
    const platform::DirectoryLock lock(settingDirectory(s.archpath));
    if (lock.state() == platform::DirectoryLock::State::HeldElsewhere) {
        sink.appendLine(log_text::kAlreadyRunning);
        return RunOutcome::AlreadyRunning;
    }
    ArchiveRecords records = ArchiveRecords::load(settingDirectory(s.archpath));
    if (lock.state() == platform::DirectoryLock::State::Held) {
        removeAbandonedFiles(s);
        tidyArchiveDirectory(s, records);
    }

    setProxy(context.client, s);
    // The log goes to journals and mail: a password in the page's URL must not.
    sink.appendLine(std::string(log_text::kTryingToConnect) + http::HidePassword(s.updatepath) +
                    std::string(log_text::kEllipsis));
    const Page page = fetchPage(context.client, s.updatepath);
    if (page.kind == Page::Failed) {
        sink.appendLine(log_text::kNotConnected);
        appendCause(sink, page.cause);
        return RunOutcome::PageFailed;
    }
    if (page.kind == Page::Empty) {
        sink.appendLine(log_text::kNotConnected);
        appendCause(sink, page.cause);
    } else {
        sink.appendLine(log_text::kConnected);
    }

    context.installed = scanInstalledDatabases(s.kvopath);
    context.downloads.clear();
    FileSelector(s.nasty, s.risk, context.installed).scanPage(page.text, context.downloads);
    resolveRelativeLinks(context.downloads, page.url);
    sink.appendLine(std::string(log_text::kFilesToUpdate) +
                    std::to_string(context.downloads.size()));

    bool complete = download(context, records, sink, stopRequested);
    if (stopRequested)
        return RunOutcome::Stopped;
    if (s.unpack)
        complete =
            unpackDownloads(context.downloads, s, context.reserve, sink, stopRequested) && complete;
    if (stopRequested)
        return RunOutcome::Stopped;
    if (page.kind == Page::Empty)
        return RunOutcome::PageFailed;
    return complete ? RunOutcome::Updated : RunOutcome::FilesFailed;
}

} // namespace

RunOutcome runUpdate(const UpdateRunContext& context, UpdateSink& sink,
                     const std::atomic<bool>& stopRequested)
{
    RunOutcome outcome{};
    try {
        outcome = runSteps(context, sink, stopRequested);
    } catch (...) {
        sink.setUpdateControls(false);
        throw;
    }
    sink.setUpdateControls(false);
    return outcome;
}

} // namespace engine
