#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "directory_entries.h"
#include "platform/safe_file_name.h"
#include "temporary_name.h"

// What AtomicFile does alike on every system: the temporary names, their clean-up, and the
// buffered writing; atomic_file_<system>.cpp creates, commits and discards.
namespace platform {
namespace {

// Temporary names must never look like a database (*.vdb) or an archive (*.zip), since the
// engine lists those, so the marker goes at the end: <final name>.kavor-tmp-<digits>-<digits>.
constexpr std::string_view kTemporaryMarker = ".kavor-tmp-";

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a code unit continues a character begun before it: a UTF-8 continuation byte, or the
// second half of a UTF-16 surrogate pair.
[[maybe_unused]] bool continuesACharacter(char unit)
{
    return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
}
[[maybe_unused]] bool continuesACharacter(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::filesystem::path temporaryNameFor(const std::filesystem::path& finalPath, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string suffix = std::string(kTemporaryMarker) +
                               std::to_string(ticks % 1000000007ull) + "-" +
                               std::to_string(counter.fetch_add(1) + attempt);
    // A final name near the file system's limit is cut short, at the start of a character, so
    // that the marker still fits: a name the rules accept is never refused for its length here.
    // (Counted in the system's own units: UTF-8 bytes, or UTF-16 units on Windows.)
    using Native = std::filesystem::path::string_type;
    Native name = finalPath.filename().native();
    const std::size_t room = kMaxFileNameUnits - suffix.size();
    if (name.size() > room) {
        std::size_t keep = room;
        while (keep > 1 && continuesACharacter(name[keep]))
            --keep;
        name.resize(keep);
    }
    return finalPath.parent_path() / (name + Native(suffix.begin(), suffix.end()));
}

AtomicFile::AtomicFile(std::filesystem::path finalPath, Replacement replacement,
                       NewFileAccess newFileAccess)
    : m_finalPath(std::move(finalPath)), m_replacement(replacement), m_newFileAccess(newFileAccess)
{}

AtomicFile::~AtomicFile()
{
    // A partial file is the caller's to keep or remove; closed without a word, it keeps what
    // reached the disk, as it would after a crash.
    if (m_partial && m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    discard();
}

bool AtomicFile::keepPartial()
{
    if (!m_partial || !m_file)
        return false;
    if (!finishWriting())
        return false;
    m_tempPath.clear();
    m_partial = false;
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (!m_file || m_failed)
        return false;
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
        m_failure = fileFailureOf(std::error_code(errno, std::generic_category()), FileStep::Write);
    }
    return !m_failed;
}

void AtomicFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        removeFile(m_tempPath);
        m_tempPath.clear();
    }
    m_partial = false;
    m_keptBytes = 0;
}

void AtomicFile::bufferWrites()
{
    // Downloads and members arrive in pieces of a few tens of kilobytes; gathering them saves
    // most of the write calls (stdio's default would split each piece in two). (stdio takes a
    // size only with a buffer of the caller's.)
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kWriteBufferBytes);
}

bool AtomicFile::finishWriting()
{
    // stdio holds back up to a buffer's worth: a full disk may show only now.
    int error = 0;
    if (std::fflush(m_file) != 0)
        error = errno;
    if (std::fclose(m_file) != 0 && error == 0)
        error = errno;
    m_file = nullptr;
    if (!m_failed && error != 0)
        m_failure = fileFailureOf(std::error_code(error, std::generic_category()), FileStep::Write);
    if (m_failed || error != 0) {
        discard();
        return false;
    }
    return true;
}

bool AtomicFile::isTemporaryName(const std::filesystem::path& fileName)
{
    // As UTF-8, which holds every name (a narrow string on Windows holds only the ANSI code page).
    const std::u8string utf8 = fileName.filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    const auto marker = name.rfind(kTemporaryMarker);
    if (marker == std::string::npos || marker == 0)
        return false;
    const std::string_view suffix = std::string_view(name).substr(marker + kTemporaryMarker.size());
    const auto dash = suffix.find('-');
    return dash != std::string_view::npos && allDigits(suffix.substr(0, dash)) &&
           allDigits(suffix.substr(dash + 1));
}

void AtomicFile::removeAbandoned(const std::filesystem::path& directory, bool recursive)
{
    for (const DirectoryEntry& entry : directoryEntries(directory)) {
        if (entry.isRegularFile && isTemporaryName(entry.name))
            removeFile(directory / entry.name);
        else if (recursive && entry.isDirectory && !entry.isLink)
            removeAbandoned(directory / entry.name, true);
    }
}

} // namespace platform
