/*
 * Brings the archive records and the archive directory's partial files into agreement, in three
 * passes: records of whole archives against the archives, partial records against their partial
 * files, then partial files that no record names; the records are saved last. The name lists are
 * copies, so records may be dropped while they are walked.
 */
#include "archive_upkeep.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/file_stamp.h"
#include "run_paths.h"

namespace engine {
namespace {

// A partial file not written for this long belongs to a version the server has long replaced.
constexpr auto kPartialFileLifetime = std::chrono::hours(7 * 24);

} // namespace

void tidyArchiveDirectory(const Settings& s, ArchiveRecords& records)
{
    for (const std::string& name : records.namesWithWhole()) {
        const std::optional<std::filesystem::path> archive = archiveFileOf(s, Tbasa{name, {}});
        // A missing archive, an unsafe name, or any change in the archive's stamp since its fetch
        // drops the record.
        if (!archive || platform::fileStamp(*archive) != records.whole(name)->stamp)
            records.setWhole(name, std::nullopt);
    }
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const std::string& name : records.namesWithPart()) {
        const std::optional<std::filesystem::path> partial = partialFileOf(s, name);
        const std::optional<platform::FileStamp> stamp =
            partial ? platform::fileStamp(*partial) : std::nullopt;
        // The file is kept only when it exists, is still short of its total and was written within
        // the lifetime; a file written 8 days ago, or one of 1000 bytes against a total of 1000,
        // goes with its record.
        if (stamp && stamp->size < records.part(name)->total &&
            now - stamp->modifiedNs <=
                std::chrono::duration_cast<std::chrono::nanoseconds>(kPartialFileLifetime).count())
            continue;
        if (stamp)
            platform::removeFile(*partial);
        records.setPart(name, std::nullopt);
    }
    for (const std::string& name :
         platform::listMatching(s.archpath + "\\*" + std::string(kPartialSuffix))) {
        if (!name.ends_with(kPartialSuffix))
            continue;
        const std::string archiveName = name.substr(0, name.size() - kPartialSuffix.size());
        // Any record still present survived the pass above, so its file is kept; names not ending
        // in ".ZIP" are left alone.
        if (!archiveName.ends_with(".ZIP") || records.part(archiveName))
            continue;
        if (const std::optional<std::filesystem::path> partial = partialFileOf(s, archiveName))
            platform::removeFile(*partial);
    }
    records.save();
}

} // namespace engine
