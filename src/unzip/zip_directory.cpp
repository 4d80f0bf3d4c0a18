/*
 * Walks a ZIP archive's central directory one entry at a time through a bounded window.
 * OpenZipDirectory finds the end record by scanning backwards, derives where the directory starts
 * and how long it is, fills the first window and parses the first entry. NextZipEntry then parses
 * each following entry into the ZipDirEntry fields and advances position, and windowHolds refills
 * the window whenever the next entry is not wholly inside it. The walk closes itself at the end
 * record's signature, a malformed or short entry, or a read error; a walk stopped earlier stays
 * open until CloseZipDirectory.
 */
#include "zip_directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os_path.h"
#include "unzip/unzip_archive.h"
#include "zip_format.h"

namespace unzip {
namespace {

using namespace zip_format;

// The end record is searched in windows of this size, from the end of the file backwards.
constexpr std::int64_t kSearchWindow = 4096;
// A directory is taken to be no longer than a signed 32-bit length can hold with room to spare;
// the walk ends where a longer one passes that.
constexpr std::int64_t kMaxDirectoryLength = 2147483631;
// Backs the claim that one refill always holds a whole entry: cdh::kSize plus three lengths of at
// most 0xFFFF each.
static_assert(kDirectoryWindow >= zip_format::cdh::kSize + 3 * 0xFFFF,
              "the largest legal directory entry fits in the window");

std::string withoutTrailingNul(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

// The offset of the end record nearest to the end of the file, or -1 when there is none. Windows
// overlap by the record's size, so a signature straddling two windows is still found.
std::int64_t findEndRecord(platform::ReadOnlyFile& file, std::int64_t fileSize,
                           std::uint32_t& directoryOffset)
{
    // A file shorter than one window is read whole, once. A file shorter than an end record gives
    // no candidate position and ends at -1 after that first pass.
    const std::int64_t length = std::min(fileSize, kSearchWindow);
    std::vector<std::uint8_t> window(static_cast<std::size_t>(length));
    std::int64_t start = fileSize - length;
    for (;;) {
        if (!file.seek(start))
            return -1;
        const auto got = file.read(window.data(), window.size());
        if (got.error || got.count != window.size())
            return -1;
        // Scanning from the window's last possible record start downwards returns the record
        // closest to the end of the file first; a match rests on the signature alone.
        for (std::int64_t at = length - static_cast<std::int64_t>(eocd::kSize); at >= 0; --at) {
            const std::uint8_t* p = window.data() + at;
            if (hasSignature(p, eocd::kSignature[0], eocd::kSignature[1])) {
                directoryOffset = le32(p + eocd::kDirectoryOffset);
                return start + at;
            }
        }
        if (start == 0)
            return -1;
        // Steps back by the window length less one record size, so consecutive windows share
        // eocd::kSize bytes; clamping at 0 only makes the last pass repeat positions already seen.
        start =
            std::max<std::int64_t>(0, start - (length - static_cast<std::int64_t>(eocd::kSize)));
    }
}

// Whether the window holds the length directory bytes from the walk's position on. When it does
// not, it is refilled from the position with as much of the directory as it takes; false when
// the archive gives fewer bytes than length. Throws UnzipIoError, with the walk closed, when the
// OS reports a read error.
bool windowHolds(ZipDirEntry& entry, std::int64_t length)
{
    const std::int64_t windowEnd =
        entry.windowStart + static_cast<std::int64_t>(entry.window.size());
    if (entry.position >= entry.windowStart && entry.position + length <= windowEnd)
        return true;
    // Reads as much as the window and the rest of the directory allow, not just length. For
    // example, directoryLength 300000 at position 200000 reads 100000 bytes.
    const std::int64_t count = std::min(static_cast<std::int64_t>(kDirectoryWindow),
                                        entry.directoryLength - entry.position);
    entry.window.resize(static_cast<std::size_t>(count));
    entry.windowStart = entry.position;
    if (!entry.archiveFile.seek(entry.directoryOffset + entry.position)) {
        entry.window.clear();
        return false;
    }
    const auto got = entry.archiveFile.read(entry.window.data(), entry.window.size());
    if (got.error) {
        CloseZipDirectory(entry);
        throw UnzipIoError("cannot read the central directory");
    }
    entry.window.resize(got.count);
    return static_cast<std::int64_t>(got.count) >= length;
}

} // namespace

bool IsZipFile(std::string_view archivePath)
{
    const std::string path = withoutTrailingNul(archivePath);
    // The name checks come before any file access; the ".exe" test is case-sensitive, so a name
    // with ".EXE" passes it.
    if (path.find('.') == std::string::npos || path.find(".exe") != std::string::npos)
        return false;
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '/', '\\');
    if (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    const std::filesystem::path osPath = platform::toOsPath(copy);
    std::error_code ec;
    if (std::filesystem::is_directory(osPath, ec))
        return false;
    platform::ReadOnlyFile file;
    if (!file.open(osPath))
        return false;
    std::uint8_t head[4] = {};
    const auto got = file.read(head, sizeof head);
    return !got.error && got.count == sizeof head &&
           hasSignature(head, lfh::kSignature[0], lfh::kSignature[1]);
}

std::int32_t OpenZipDirectory(std::string_view archivePath, ZipDirEntry& entry)
{
    CloseZipDirectory(entry);
    platform::ReadOnlyFile& file = entry.archiveFile;
    const auto fail = [&](std::int32_t result) {
        entry.window = {};
        file.close();
        return result;
    };
    if (!file.open(platform::toOsPath(withoutTrailingNul(archivePath))))
        return kArchiveUnreadable;
    const auto fileSize = file.size();
    if (!fileSize) {
        fail(0);
        throw UnzipIoError("cannot take the size of the archive");
    }
    if (*fileSize == 0)
        return fail(kArchiveUnreadable);

    std::uint32_t directoryOffset = 0;
    const std::int64_t endRecord = findEndRecord(file, *fileSize, directoryOffset);
    if (endRecord < 0)
        return fail(kArchiveUnreadable);
    // The end record must leave room for at least one directory entry before it, and the directory
    // must start no later than the record.
    if (endRecord < static_cast<std::int64_t>(cdh::kSize) || directoryOffset > endRecord)
        return fail(kEndRecordTooEarly);

    entry.isOpen = true;
    entry.directoryOffset = directoryOffset;
    // The +4 takes in the end record's signature, which is how NextZipEntry recognises the end. A
    // directory at 1000 with its end record at 1460 gives length 464, whose last four bytes are
    // that signature.
    entry.directoryLength = std::min(endRecord - directoryOffset + 4, kMaxDirectoryLength);
    entry.position = 0;
    entry.windowStart = 0;
    const std::int64_t firstWindow =
        std::min(static_cast<std::int64_t>(kDirectoryWindow), entry.directoryLength);
    entry.window.clear();
    entry.window.reserve(static_cast<std::size_t>(firstWindow)); // every refill fits in it
    if (!windowHolds(entry, firstWindow)) {
        CloseZipDirectory(entry);
        return kArchiveUnreadable;
    }
    return NextZipEntry(entry);
}

std::int32_t NextZipEntry(ZipDirEntry& entry)
{
    if (!entry.isOpen)
        return kNoFurtherEntry;
    const auto finish = [&entry] {
        CloseZipDirectory(entry);
        return kNoFurtherEntry;
    };
    const std::int64_t left = entry.directoryLength - entry.position;
    // Only the fixed header is required at first, or the remaining bytes when fewer are left, so
    // the 4-byte end signature can still be read at the directory's tail.
    if (!windowHolds(entry, std::min(left, static_cast<std::int64_t>(cdh::kSize))))
        return finish();
    const auto current = [&entry] {
        return entry.window.data() + (entry.position - entry.windowStart);
    };
    const std::uint8_t* p = current();
    if (left >= 4 && hasSignature(p, eocd::kSignature[0], eocd::kSignature[1]))
        return finish();
    if (left < static_cast<std::int64_t>(cdh::kSize) ||
        !hasSignature(p, cdh::kSignature[0], cdh::kSignature[1]))
        return finish();
    const std::size_t nameLength = le16(p + cdh::kNameLength);
    const std::size_t total =
        cdh::kSize + nameLength + le16(p + cdh::kExtraLength) + le16(p + cdh::kCommentLength);
    if (left < static_cast<std::int64_t>(total))
        return finish();
    // This second check covers the variable-length parts and may refill the window from position,
    // so p is taken again afterwards.
    if (!windowHolds(entry, static_cast<std::int64_t>(total)))
        return finish();
    p = current();

    entry.uncompressedSize = static_cast<std::int32_t>(le32(p + cdh::kUncompressedSize));
    entry.compressedSize = static_cast<std::int32_t>(le32(p + cdh::kCompressedSize));
    // The attribute byte is read only from MS-DOS hosts; members from other hosts get 0, so no
    // read-only bit is applied to them.
    entry.attributes =
        p[cdh::kHostSystem] == cdh::kHostMsDos ? p[cdh::kExternalAttributes] : std::uint8_t{0};
    entry.dateTime = le32(p + cdh::kDateTime);
    entry.localHeaderOffset = le32(p + cdh::kLocalHeaderOffset);
    entry.method = le16(p + cdh::kMethod);
    entry.flags = le16(p + cdh::kFlags);
    entry.crc32 = le32(p + cdh::kCrc32);

    std::string_view rawName(reinterpret_cast<const char*>(p + cdh::kSize), nameLength);
    // The name is cut at its first NUL, then at kMaxMemberName bytes, before "/" becomes "\", so a
    // longer name loses its tail without an error.
    rawName = rawName.substr(0, rawName.find('\0')).substr(0, kMaxMemberName);
    entry.name.assign(rawName);
    std::replace(entry.name.begin(), entry.name.end(), '/', '\\');

    entry.position += static_cast<std::int64_t>(total);
    return 0;
}

void CloseZipDirectory(ZipDirEntry& entry)
{
    if (!entry.isOpen)
        return;
    entry.archiveFile.close();
    entry.window = {};
    entry.isOpen = false;
}

} // namespace unzip
