/*
 * Keeps, per archive name, a record of the whole archive on disk (size, modification stamp and the
 * server's validators) and of a partial download (total length, validators and If-Range value).
 * They live in a tab-separated text file under a header line. load parses leniently and skips any
 * malformed line. setWhole and setPart apply the same filters as parsing. save writes only when
 * the text differs from what was last read or written, and removes the file once no record
 * remains.
 */
#include "archive_records.h"

#include <charconv>
#include <memory>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/directories.h"
#include "platform/read_only_file.h"
#include "platform/safe_file_name.h"

namespace engine {
namespace {

// The first line names the format, so that a file of another kind (or a later format) is never
// read as records.
constexpr std::string_view kHeader = "kavor-updater.state 1";
constexpr std::string_view kWholeKind = "whole";
constexpr std::string_view kPartKind = "part";
// A line longer than this is damaged: its fields could not all be keepable.
constexpr std::size_t kMaxLineBytes = 8 * 1024;

// Always returns at least one piece. An empty text gives one empty piece, and "a\tb\t" gives "a",
// "b" and "".
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// Accepts only a field made wholly of decimal digits, with a leading minus only when allowed.
// from_chars rejects a plus sign, spaces and values beyond int64, and "12x" or "" give none.
std::optional<std::int64_t> number(std::string_view text, bool mayBeNegative)
{
    std::int64_t value = 0;
    if (text.empty() || (!mayBeNegative && text.front() == '-'))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Names as the download list has them: one safe file name of an archive.
bool recordableName(std::string_view name)
{
    return name.ends_with(".ZIP") && platform::SafeFileName::fromCp1251(name).has_value();
}

// None when either field is not keepable, or when any() finds no validator in the pair. parse then
// drops the line.
std::optional<ArchiveRecords::Validators> validators(std::string_view etag,
                                                     std::string_view lastModified)
{
    if (!ArchiveRecords::keepable(etag) || !ArchiveRecords::keepable(lastModified))
        return std::nullopt;
    ArchiveRecords::Validators result{std::string(etag), std::string(lastModified)};
    if (!result.any())
        return std::nullopt;
    return result;
}

// Unlike validators(), this clears only the field that cannot be kept and leaves the other, so an
// overlong ETag does not cost the Last-Modified.
ArchiveRecords::Validators keptOnly(ArchiveRecords::Validators v)
{
    if (!ArchiveRecords::keepable(v.etag))
        v.etag.clear();
    if (!ArchiveRecords::keepable(v.lastModified))
        v.lastModified.clear();
    return v;
}

// None only when the file cannot be opened, which counts as no file. A read error gives an empty
// text, which parse rejects for lacking the header. At most kMaxFileBytes are read.
std::optional<std::string> readBounded(const std::filesystem::path& path)
{
    platform::ReadOnlyFile file;
    if (!file.open(path))
        return std::nullopt;
    std::string contents(ArchiveRecords::kMaxFileBytes, '\0');
    const platform::ReadOnlyFile::ReadResult got = file.read(contents.data(), contents.size());
    if (got.error)
        return std::string(); // unreadable: as good as damaged
    contents.resize(got.count);
    return contents;
}

} // namespace

// Rejects text longer than kMaxValidatorBytes or holding a control byte (below 0x20, or 0x7F),
// which keeps tabs and newlines out of the line format. Bytes of 0x80 and above pass.
bool ArchiveRecords::keepable(std::string_view text)
{
    if (text.size() > kMaxValidatorBytes)
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

ArchiveRecords ArchiveRecords::load(const std::filesystem::path& directory)
{
    ArchiveRecords records;
    records.m_path = directory / kFileName;
    records.m_onDisk = readBounded(records.m_path);
    if (records.m_onDisk)
        records.parse(*records.m_onDisk);
    return records;
}

void ArchiveRecords::parse(std::string_view contents)
{
    std::vector<std::string_view> lines = split(contents, '\n');
    // A missing or different header leaves no records. m_onDisk still holds the text, so the next
    // save with records overwrites the file and one without records removes it.
    if (lines.empty() || lines.front() != kHeader)
        return;
    lines.erase(lines.begin());
    for (std::string_view line : lines) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > kMaxLineBytes)
            continue;
        const std::vector<std::string_view> fields = split(line, '\t');
        if (fields.size() < 2 || !recordableName(fields[1]) ||
            m_records.contains(std::string(fields[1])))
            continue;
        // A whole line holds the name, the size, the modification time in nanoseconds (which may
        // be negative), the ETag and the Last-Modified. Any bad field drops the line.
        if (fields[0] == kWholeKind && fields.size() == 6) {
            const auto size = number(fields[2], false);
            const auto modified = number(fields[3], true);
            const auto v = validators(fields[4], fields[5]);
            if (size && modified && v)
                m_records[std::string(fields[1])].whole = Whole{{*size, *modified}, *v};
        } else if (fields[0] == kPartKind && fields.size() == 6) {
            const auto total = number(fields[2], false);
            const auto v = validators(fields[3], fields[4]);
            if (total && *total > 0 && v && !fields[5].empty() && keepable(fields[5]))
                m_records[std::string(fields[1])].part = Part{*total, *v, std::string(fields[5])};
        }
    }
}

// Writes each name's whole line before its part line. Every field was filtered on the way in, so
// none holds a tab or newline.
std::string ArchiveRecords::serialize() const
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [name, record] : m_records) {
        if (record.whole) {
            const Whole& w = *record.whole;
            text += std::string(kWholeKind) + "\t" + name + "\t" + std::to_string(w.stamp.size) +
                    "\t" + std::to_string(w.stamp.modifiedNs) + "\t" + w.validators.etag + "\t" +
                    w.validators.lastModified + "\n";
        }
        if (record.part) {
            const Part& p = *record.part;
            text += std::string(kPartKind) + "\t" + name + "\t" + std::to_string(p.total) + "\t" +
                    p.validators.etag + "\t" + p.validators.lastModified + "\t" + p.ifRange + "\n";
        }
    }
    return text;
}

const ArchiveRecords::Whole* ArchiveRecords::whole(const std::string& name) const
{
    const auto found = m_records.find(name);
    return found != m_records.end() && found->second.whole ? &*found->second.whole : nullptr;
}

const ArchiveRecords::Part* ArchiveRecords::part(const std::string& name) const
{
    const auto found = m_records.find(name);
    return found != m_records.end() && found->second.part ? &*found->second.part : nullptr;
}

// Setting a value creates the record if needed. Clearing a side erases the record once neither
// side remains, so namesWith and serialize never meet an empty record.
template <typename Side>
void ArchiveRecords::set(const std::string& name, std::optional<Side> Record::*side,
                         std::optional<Side> value)
{
    if (value) {
        m_records[name].*side = std::move(value);
        return;
    }
    if (const auto found = m_records.find(name); found != m_records.end()) {
        (found->second.*side).reset();
        if (!found->second.whole && !found->second.part)
            m_records.erase(found);
    }
}

template <typename Side>
std::vector<std::string> ArchiveRecords::namesWith(std::optional<Side> Record::*side) const
{
    std::vector<std::string> names;
    for (const auto& [name, record] : m_records) {
        if (record.*side)
            names.push_back(name);
    }
    return names;
}

void ArchiveRecords::setWhole(const std::string& name, std::optional<Whole> whole)
{
    if (whole)
        whole->validators = keptOnly(whole->validators);
    // A whole record with no validator left, or under a name that is not recordable, becomes a
    // clear, removing any earlier one.
    if (whole && (!whole->validators.any() || !recordableName(name)))
        whole.reset();
    set(name, &Record::whole, std::move(whole));
}

void ArchiveRecords::setPart(const std::string& name, std::optional<Part> part)
{
    if (part)
        part->validators = keptOnly(part->validators);
    // The same checks as parsing a part line, so no part is held that the file could not carry.
    if (part && (!part->validators.any() || part->total <= 0 || part->ifRange.empty() ||
                 !keepable(part->ifRange) || !recordableName(name)))
        part.reset();
    set(name, &Record::part, std::move(part));
}

std::vector<std::string> ArchiveRecords::namesWithPart() const
{
    return namesWith(&Record::part);
}

std::vector<std::string> ArchiveRecords::namesWithWhole() const
{
    return namesWith(&Record::whole);
}

bool ArchiveRecords::save()
{
    // No records, no file: a directory whose downloads named no validator holds nothing of ours
    // but the lock.
    if (m_records.empty()) {
        // A file that was read or written must be removed. If removal fails, m_onDisk stays, so a
        // later save tries again.
        if (m_onDisk && !platform::removeFile(m_path))
            return false;
        m_onDisk.reset();
        return true;
    }
    const std::string text = serialize();
    // Unchanged text is not rewritten, which keeps the save after every record change cheap.
    if (m_onDisk == text)
        return true;
    // m_path is set only by load; without it there is nowhere to write.
    if (m_path.empty())
        return false;
    platform::AtomicFile file(m_path);
    if (!file.open() || !file.write(text.data(), text.size()) || !file.commit())
        return false;
    m_onDisk = text;
    return true;
}

} // namespace engine
