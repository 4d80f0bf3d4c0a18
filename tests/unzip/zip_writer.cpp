/*
 * Builds ZIP archive bytes for tests. The entry helpers fill a CraftedEntry, taking its sizes and
 * CRC-32 from the given content. The record functions write an entry's local header, its
 * central-directory entry or the end record, with every field little-endian. buildZip writes each
 * local header followed by its data, and meanwhile collects the central entries with the offset
 * where each header began. It then appends that directory and an end record that points to it.
 */
#include "zip_writer.h"

#include "crc32.h"

namespace unzip_test {
namespace {

// Only the low 16 bits are written; for example 0x12345 becomes 45 23.
void put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so 0x04034B50 is written as 50 4B 03 04.
void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putText(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::uint32_t crcOf(std::string_view content)
{
    // The running CRC starts at 0 and takes the whole content in one call.
    return unzip::crc32Update(0, reinterpret_cast<const std::uint8_t*>(content.data()),
                              content.size());
}

CraftedEntry rawEntry(std::string name, std::uint16_t method, Bytes data, std::string_view content)
{
    CraftedEntry entry;
    entry.name = std::move(name);
    entry.method = method;
    // compressedSize counts the stored data, while uncompressedSize and crc come from content.
    // Nothing checks that data actually expands to content.
    entry.compressedSize = static_cast<std::uint32_t>(data.size());
    entry.uncompressedSize = static_cast<std::uint32_t>(content.size());
    entry.crc = crcOf(content);
    entry.data = std::move(data);
    return entry;
}

CraftedEntry storedEntry(std::string name, std::string_view content)
{
    // Method 0 is stored, so the archive holds the content bytes unchanged.
    return rawEntry(std::move(name), 0, bytesOf(content), content);
}

CraftedEntry deflatedEntry(std::string name, std::string_view content)
{
    return rawEntry(std::move(name), 8, deflate::literalStream(content), content);
}

CraftedEntry compressedEntry(std::string name, std::string_view content)
{
    return rawEntry(std::move(name), 8, deflate::compressedStream(content), content);
}

CraftedEntry directoryEntry(std::string name)
{
    CraftedEntry entry = storedEntry(std::move(name), "");
    // 0x10 is the MS-DOS directory attribute, which matches the default hostSystem of 0.
    entry.externalAttributes = 0x10;
    return entry;
}

Bytes localHeader(const CraftedEntry& entry)
{
    Bytes out;
    put32(out, 0x04034B50);
    put16(out, 20);
    // An optional local override wins; otherwise the central value is used, so the two headers
    // agree by default.
    put16(out, entry.localFlags.value_or(entry.flags));
    put16(out, entry.method);
    put32(out, 0x52645283); // a fixed time stamp
    put32(out, entry.crc);
    put32(out, entry.localCompressedSize.value_or(entry.compressedSize));
    put32(out, entry.localUncompressedSize.value_or(entry.uncompressedSize));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    // The extra-field length is zero, so the data begins right after the name.
    put16(out, 0);
    putText(out, entry.name);
    return out;
}

Bytes centralEntry(const CraftedEntry& entry, std::uint32_t localHeaderOffset)
{
    Bytes out;
    put32(out, 0x02014B50);
    // The "version made by" field is 20 in its low byte and the host system in its high byte.
    out.push_back(20);
    out.push_back(entry.hostSystem);
    put16(out, 20);
    put16(out, entry.flags);
    put16(out, entry.method);
    put32(out, 0x52645283);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.uncompressedSize);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, static_cast<std::uint32_t>(entry.centralExtra.size()));
    put16(out, static_cast<std::uint32_t>(entry.centralComment.size()));
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    put32(out, entry.externalAttributes);
    put32(out, localHeaderOffset);
    putText(out, entry.name);
    append(out, entry.centralExtra);
    putText(out, entry.centralComment);
    return out;
}

Bytes endRecord(std::uint16_t entries, std::uint32_t directorySize, std::uint32_t directoryOffset,
                std::string_view comment)
{
    Bytes out;
    put32(out, 0x06054B50);
    // Disk numbers are zero, which describes a single-disk archive.
    put16(out, 0);
    put16(out, 0);
    put16(out, entries);
    put16(out, entries);
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, static_cast<std::uint32_t>(comment.size()));
    putText(out, comment);
    return out;
}

Bytes buildZip(const std::vector<CraftedEntry>& entries, std::string_view comment)
{
    Bytes archive;
    Bytes directory;
    for (const CraftedEntry& entry : entries) {
        // The offset is taken before this entry's header is appended, so it points at that
        // header's signature.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        append(archive, localHeader(entry));
        append(archive, entry.data);
        append(directory, centralEntry(entry, offset));
    }
    // The directory begins straight after the last entry's data.
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    append(archive, directory);
    append(archive,
           endRecord(static_cast<std::uint16_t>(entries.size()),
                     static_cast<std::uint32_t>(directory.size()), directoryOffset, comment));
    return archive;
}

void append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace unzip_test
