#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "disk_reserve.h"
#include "http/id_stream.h"
#include "platform/atomic_file.h"

namespace engine {

// Why a downloaded archive could not be kept.
struct ArchiveFileFailure
{
    platform::FileFailure failure = platform::FileFailure::None;
    std::string message; // "Cannot create file <path>: <why>" or "Cannot write file <path>: ..."
};

// Where a downloaded archive's body goes as it arrives: a temporary file in the archive
// directory that takes the archive's name only on commit. The file is created with the first
// byte, so an empty answer creates nothing. A file that cannot be created or written no longer
// takes bytes, but still counts them, so the download can end as its framing says and commit
// tells what failed; nothing partial stays. A body that would leave less than the disk reserve
// free, counted against the disk's free space when the body began, is refused before its bytes
// are written (DiskSpaceShortage): by its announced length, before the first byte; without one,
// at the piece that would cross the reserve. One object per download.
class ArchiveFileStream final : public http::TIdStream
{
public:
    ArchiveFileStream(std::filesystem::path path, const DiskReserve& reserve);

    std::int64_t Size() const override { return m_size; }
    // Throws DiskSpaceShortage.
    void Write(const char* data, std::size_t size) override;
    // Only back to nothing (a request that starts over); the temporary file goes.
    void Truncate(std::int64_t size) override;
    // The announced length of the body. Throws DiskSpaceShortage.
    void Reserve(std::int64_t size) override;

    // Gives the file its final name. None when it has it; otherwise why not, and nothing of the
    // file stays (an earlier archive of that name keeps what it had).
    std::optional<ArchiveFileFailure> commit();
    // Drops whatever was written; the final name keeps what it had.
    void discard();

private:
    void requireSpaceFor(std::int64_t total);
    void fail(const char* what);

    std::filesystem::path m_path;
    const DiskReserve& m_reserve;
    platform::AtomicFile m_file;
    std::int64_t m_size = 0;
    bool m_freeAsked = false;                    // once per body
    std::optional<std::uintmax_t> m_freeAtStart; // none when the disk cannot tell
    bool m_opened = false;
    std::optional<ArchiveFileFailure> m_failure; // the first failure
};

} // namespace engine
