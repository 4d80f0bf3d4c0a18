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

// Where a downloaded archive's body goes as it arrives: a file in the archive directory that
// takes the archive's name only on commit. That file is the archive's partial file when it has
// one (a body cut short may then be kept there and resumed later), otherwise a temporary file of
// its own. It is created with the first byte, so an empty answer creates nothing. A file that
// cannot be created or written no longer takes bytes, but still counts them, so the download can
// end as its framing says and commit tells what failed; nothing partial stays. A body that would
// leave less than the disk reserve free, counted against the disk's free space when the body
// began, is refused before its bytes are written (DiskSpaceShortage): by its announced length,
// before the first byte; without one, at the piece that would cross the reserve. Only the bytes
// still to come count: those a resumed partial file holds are on the disk already. One object
// per download.
class ArchiveFileStream final : public http::TIdStream
{
public:
    ArchiveFileStream(std::filesystem::path path, std::optional<std::filesystem::path> partial,
                      const DiskReserve& reserve);

    std::int64_t Size() const override { return m_size; }
    // Throws DiskSpaceShortage.
    void Write(const char* data, std::size_t size) override;
    // Only back to nothing (a request that starts over); the file written so far goes, a
    // partial file included.
    void Truncate(std::int64_t size) override;
    // The announced length of the body. Throws DiskSpaceShortage.
    void Reserve(std::int64_t size) override;

    // Goes on with what the partial file holds: Size() becomes its length, and the body follows
    // it. False when there is no partial file or it holds nothing; the stream is empty then.
    bool resume();
    // Leaves what arrived in the partial file for a later download. False when there is none to
    // keep (no partial file, nothing arrived, or a write failed); nothing of it stays then.
    bool keep();
    // Gives the file its final name. None when it has it; otherwise why not, and nothing of the
    // file stays (an earlier archive of that name keeps what it had).
    std::optional<ArchiveFileFailure> commit();
    // Drops whatever was written, a partial file included; the final name keeps what it had.
    void discard();

private:
    bool open();
    void requireSpaceFor(std::int64_t total);
    void fail(const char* what);

    std::filesystem::path m_path;
    std::optional<std::filesystem::path> m_partial;
    const DiskReserve& m_reserve;
    platform::AtomicFile m_file;
    std::int64_t m_size = 0;
    std::int64_t m_resumedFrom = 0;              // what the partial file held when resumed
    bool m_freeAsked = false;                    // once per body
    std::optional<std::uintmax_t> m_freeAtStart; // none when the disk cannot tell
    bool m_opened = false;
    std::optional<ArchiveFileFailure> m_failure; // the first failure
};

} // namespace engine
