#include "unpack_step.h"

#include <string>

#include "engine/archive_write_error.h"
#include "failure_cause.h"
#include "log_texts.h"
#include "platform/os_path.h"
#include "run_paths.h"
#include "unzip/unzip_archive.h"

namespace engine {

std::string_view unpackResultText(std::int32_t result)
{
    if (result >= 0)
        return log_text::kUnpacked;
    switch (result) {
    case unzip::kNotAZipArchive:
        return log_text::kNotAZipArchive;
    case unzip::kBadCentralDirectory:
        return log_text::kBadStructure;
    // The archive could not be read on: it could not be opened again, or a member's data ended
    // before the member was complete.
    case unzip::kCannotReopenArchive:
    case unzip::kPrematureEnd:
        return log_text::kReadError;
    // A member's data are invalid, or a member could not be written (a full disk, a read-only
    // Kavor directory): the extractor gave up on the rest of the archive.
    default:
        return log_text::kUnpackingStopped;
    }
}

bool unpackDownloads(const DownloadList& downloads, const Settings& settings,
                     const DiskReserve& reserve, UpdateSink& sink,
                     const std::atomic<bool>& stopRequested)
{
    const std::filesystem::path kavor = settingDirectory(settings.kvopath);
    bool allUnpacked = true;
    for (auto entry = downloads.rbegin(); entry != downloads.rend(); ++entry) {
        if (stopRequested)
            return allUnpacked;
        if (!entry->ok)
            continue;
        const std::optional<std::filesystem::path> archive = archiveFileOf(settings, *entry);
        if (!archive)
            continue; // never fetched
        const std::string archivePath = platform::fromOsPath(*archive);
        // A current archive is unpacked only to mend: when a member is missing from the Kavor
        // directory or differs from it. Otherwise nothing is written.
        if (entry->unchanged && unzip::MembersInPlace(archivePath, platform::fromOsPath(kavor))) {
            sink.appendLine(entry->name + std::string(log_text::kAlreadyUnpacked));
            continue;
        }
        // Nothing of an archive that would fill the disk is written: its declared sizes bound
        // what it writes.
        if (const auto declared = unzip::DeclaredUnpackedSize(archivePath)) {
            if (const auto shortage = reserve.shortage(kavor, *declared)) {
                sink.appendLine(entry->name + std::string(log_text::kUnpackingStopped));
                appendCause(sink, *shortage);
                allUnpacked = false;
                continue;
            }
        }
        unzip::OutputFailure failure;
        const std::int32_t result =
            unzip::UnzipArchive(archivePath, platform::fromOsPath(kavor), "", &failure);
        sink.appendLine(entry->name + std::string(unpackResultText(result)));
        allUnpacked = allUnpacked && result >= 0;
        if (result != unzip::kOutputFailed)
            continue;
        const std::string_view why = platform::describe(failure.failure);
        appendCause(sink, failure.member + ": " + std::string(why));
        if (platform::failsEveryFile(failure.failure))
            throw ArchiveWriteError("Cannot write file " + platform::fromOsPath(failure.path) +
                                    ": " + std::string(why));
    }
    return allUnpacked;
}

} // namespace engine
