/*
 * Tells whether an archive's members already sit unchanged in a target directory. It walks the
 * central directory as UnzipArchive does, stopping at the member where that walk stops, and checks
 * each member it would extract. A directory must exist, and a file must match the recorded size
 * and CRC-32. A member whose name gives no output path is passed over, as extraction passes it
 * over. Any mismatch, an unreadable archive or a read error gives false.
 */
#include <array>
#include <memory>

#include "crc32.h"
#include "member_path.h"
#include "platform/directories.h"
#include "platform/os_path.h"
#include "platform/read_only_file.h"
#include "unzip/unzip_archive.h"
#include "zip_directory.h"
#include "zip_format.h"

namespace unzip {
namespace {

using namespace zip_format;

// Whether the file at path holds exactly size bytes whose CRC-32 is crc.
bool fileMatches(const std::filesystem::path& path, std::uint32_t size, std::uint32_t crc)
{
    platform::ReadOnlyFile file;
    // Checking the size first spares reading a file that cannot match; a size that cannot be told
    // counts as a mismatch.
    if (!file.open(path) || file.size() != std::optional<std::int64_t>(size))
        return false;
    constexpr std::size_t kPiece = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
    std::uint32_t actual = 0;
    std::uint64_t total = 0;
    for (;;) {
        const platform::ReadOnlyFile::ReadResult got = file.read(buffer.get(), kPiece);
        if (got.error)
            return false;
        if (got.count == 0)
            break;
        actual = crc32Update(actual, buffer.get(), got.count);
        total += got.count;
    }
    // The byte total is checked again, since what was read need not equal what size() reported.
    return total == size && actual == crc;
}

// Whether UnzipArchive's walk ends at this member without extracting it: a method it does not
// decode, or encryption.
bool endsTheWalk(const ZipDirEntry& entry)
{
    const bool decoded = entry.method == method::kStored || entry.method == method::kShrunk ||
                         entry.method == method::kImploded || entry.method == method::kDeflated;
    return !decoded || (entry.flags & flag::kEncrypted) != 0;
}

bool walkMatches(std::string_view archivePath, const std::filesystem::path& target)
{
    if (!IsZipFile(archivePath))
        return false;
    ZipDirEntry directory;
    if (OpenZipDirectory(archivePath, directory) != 0)
        return false;
    do {
        if (endsTheWalk(directory))
            break;
        const bool utf8 = (directory.flags & flag::kUtf8Name) != 0;
        const std::optional<std::filesystem::path> path =
            memberOutputPath(target, directory.name, utf8);
        if (!path)
            continue; // never extracted
        // An empty name, or one ending in a backslash, is a directory entry; UnzipArchive applies
        // the same test.
        const bool isDirectory = directory.name.empty() || directory.name.back() == '\\';
        const bool matches =
            isDirectory ? platform::isDirectory(*path)
                        : fileMatches(*path, static_cast<std::uint32_t>(directory.uncompressedSize),
                                      directory.crc32);
        if (!matches) {
            CloseZipDirectory(directory);
            return false;
        }
    } while (NextZipEntry(directory) == 0);
    CloseZipDirectory(directory);
    return true;
}

} // namespace

bool MembersInPlace(std::string_view archivePath, std::string_view targetDirectory)
{
    // Each path is cut at its first NUL, as UnzipArchive cuts it, so both judge the same paths.
    archivePath = archivePath.substr(0, archivePath.find('\0'));
    targetDirectory = targetDirectory.substr(0, targetDirectory.find('\0'));
    if (archivePath.empty() || targetDirectory.empty())
        return false;
    try {
        return walkMatches(archivePath, platform::toOsPath(targetDirectory));
    } catch (const UnzipIoError&) {
        return false; // unpacking it will say what is wrong
    }
}

} // namespace unzip
