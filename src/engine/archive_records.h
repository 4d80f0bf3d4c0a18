#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"

namespace engine {

// What the program knows about the archives of an archive directory beyond the files
// themselves: for each archive it fetched whole, what the server said about it (its validators,
// so that the next request can ask whether it changed) and the state of the file then; for each
// download cut short, what its partial file holds the beginning of. Kept in kFileName in the
// archive directory, one record a line (see the README), written whole to a temporary file and
// renamed into place, and only when something changed. Reading is tolerant: a missing or
// damaged file, and every damaged line, count as no record, which only costs a full download.
// One run at a time (the directory's lock guards it).
class ArchiveRecords
{
public:
    static constexpr const char* kFileName = "kavor-updater.state";
    // A validator longer than this, or holding a tab or a control character, is not kept: it
    // cannot be sent back as it came, and real ones are a few dozen bytes.
    static constexpr std::size_t kMaxValidatorBytes = 1024;
    // Of the file only this much is read: a record takes about a hundred bytes.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    // The validators of one version of a file, exactly as the server sent them.
    struct Validators
    {
        std::string etag;
        std::string lastModified;

        bool any() const { return !etag.empty() || !lastModified.empty(); }
        bool operator==(const Validators&) const = default;
    };
    // An archive as it was when fetched whole.
    struct Whole
    {
        platform::FileStamp stamp;
        Validators validators;

        bool operator==(const Whole&) const = default;
    };
    // The version whose first bytes a partial file holds, and the validator that asks for the
    // rest of that version only (If-Range).
    struct Part
    {
        std::int64_t total = 0;
        Validators validators;
        std::string ifRange;

        bool operator==(const Part&) const = default;
    };

    // The records of directory's file.
    static ArchiveRecords load(const std::filesystem::path& directory);

    // Whether text can be kept as a validator (see kMaxValidatorBytes).
    static bool keepable(std::string_view text);

    // name is the archive's name (CP1251) as the download list has it.
    const Whole* whole(const std::string& name) const;
    const Part* part(const std::string& name) const;
    // Sets or (with none) drops a record. Validators that are not keepable are dropped; a
    // record left without a validator is dropped.
    void setWhole(const std::string& name, std::optional<Whole> whole);
    void setPart(const std::string& name, std::optional<Part> part);

    // The names with a partial record.
    std::vector<std::string> namesWithPart() const;
    // The names with a record of an archive fetched whole.
    std::vector<std::string> namesWithWhole() const;

    // Writes the file when the records differ from what it holds (as last read or written), and
    // removes it when there are none; nothing otherwise. False when it cannot be written (the
    // records are then kept in memory only, and the next run downloads in full).
    bool save();

private:
    struct Record
    {
        std::optional<Whole> whole;
        std::optional<Part> part;
    };

    std::string serialize() const;
    void parse(std::string_view contents);
    // Sets one side of name's record, or drops it; a record left with neither side goes.
    template <typename Side>
    void set(const std::string& name, std::optional<Side> Record::*side, std::optional<Side> value);
    template <typename Side>
    std::vector<std::string> namesWith(std::optional<Side> Record::*side) const;

    std::filesystem::path m_path;
    std::map<std::string, Record> m_records;
    std::optional<std::string> m_onDisk; // what the file holds; none when there is none
};

} // namespace engine
