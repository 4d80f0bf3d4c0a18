#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "disk_reserve.h"
#include "engine/download_list.h"
#include "engine/settings.h"
#include "engine/update_sink.h"

namespace engine {

// The log text that follows an archive's name for a result of UnzipArchive.
std::string_view unpackResultText(std::int32_t result);

// Unpacks every downloaded archive (entries still ok), last to first, from archpath into
// kvopath, one log line each. An archive the server said is current (unchanged) whose members
// are all in kvopath as it declares them is passed over with " - уже распакован.". Stops early on a
// stop request. True when every archive it reached was unpacked.
//
// What fails one archive is logged under its line and the next archive is unpacked: an archive
// whose declared size would leave less than the reserve free on the Kavor directory's disk (not
// unpacked at all), bad data, and a member that cannot be placed for a reason of its own (a name
// too long, another file or directory in the way, an old file that refuses to be replaced).
// What every archive would meet ends the run: a member that cannot be placed because the disk
// is full, a directory cannot be written or the device fails (ArchiveWriteError, after the
// archive's lines), and an archive that cannot be read (unzip::UnzipIoError).
bool unpackDownloads(const DownloadList& downloads, const Settings& settings,
                     const DiskReserve& reserve, UpdateSink& sink,
                     const std::atomic<bool>& stopRequested);

} // namespace engine
