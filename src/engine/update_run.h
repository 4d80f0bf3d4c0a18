#pragma once

#include <atomic>

#include "archive_download.h"
#include "disk_reserve.h"
#include "engine/download_list.h"
#include "engine/run_outcome.h"
#include "engine/settings.h"
#include "engine/update_sink.h"
#include "http/id_http.h"

namespace engine {

// What one update run works on; the lists are rebuilt by the run.
struct UpdateRunContext
{
    const Settings& settings;
    http::TIdHTTP& client;
    DownloadList& downloads;
    InstalledDatabases& installed;
    const DiskReserve& reserve;
    const RetryPauses& retryPauses;
};

// The update run from clearing the log to giving the controls back. Throws ArchiveWriteError
// when a file cannot be written for a reason every later one would meet too.
RunOutcome runUpdate(const UpdateRunContext& context, UpdateSink& sink,
                     const std::atomic<bool>& stopRequested);

} // namespace engine
