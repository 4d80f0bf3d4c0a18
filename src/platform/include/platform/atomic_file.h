#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/file_failure.h"

namespace platform {

// Who may read the file an AtomicFile creates where there was none, or (with Replacement::Fresh)
// in place of the old one.
enum class NewFileAccess
{
    Default,   // as the process's file creation mask allows
    OwnerOnly, // read and write for its owner only: for files that hold secrets
};

// What the replacement keeps of the file it replaces.
enum class Replacement
{
    Fresh,        // nothing: a new file as newFileAccess says, in place of a link too
    KeepsTheFile, // its permissions and, where the process may set them, owner and group; and a
                  // link at the final name, whose target is replaced instead
};

// A file that appears under its final name only once it has been written completely: the bytes
// go to a temporary file in the same directory, and commit() renames it over the final name.
// The temporary name is the final name with a marker and digits after it, the final name cut
// short where both would not fit into one name of the file system.
// Until then an older file of that name stays as it was; a failed or abandoned write leaves
// nothing behind. A write that may go on later takes a partial file of the caller's naming
// instead (openPartial), which stays until it is committed or removed. One object per file; not
// shared between threads.
class AtomicFile
{
public:
    explicit AtomicFile(std::filesystem::path finalPath,
                        Replacement replacement = Replacement::Fresh,
                        NewFileAccess newFileAccess = NewFileAccess::Default);
    ~AtomicFile(); // discards the temporary file unless committed; a partial file stays
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False when the directory does not exist or cannot be written;
    // with Replacement::KeepsTheFile also for a chain of links that does not end, and for a
    // final name that leads to something other than a regular file (a device, a directory).
    bool open();

    // Like open(), but the temporary file is partialPath, a name of the caller's beside the final
    // name: with keepContents the bytes it holds stay and new ones follow them (it is created
    // when missing), otherwise it starts empty. It is neither removed when the object ends
    // without a commit nor taken for an abandoned temporary file: keepPartial() closes it for a
    // later object, discard() removes it, commit() renames it over the final name. The final
    // file is new, as with Replacement::Fresh. False when the file cannot be opened or created,
    // or is no regular file.
    bool openPartial(const std::filesystem::path& partialPath, bool keepContents);
    // The bytes the partial file held when openPartial kept them.
    std::int64_t keptBytes() const { return m_keptBytes; }
    // Closes the partial file with all that was written to it, for a later openPartial. False
    // when no partial file is open, or when a write failed: the file, which may miss bytes in
    // its middle, is then removed.
    bool keepPartial();

    // Appends bytes. False on any I/O error (a full disk included); the file is then useless.
    bool write(const void* data, std::size_t size);

    // Closes the temporary file and renames it over the final name. False on any error, in which
    // case the temporary file is removed and the final name is untouched.
    bool commit();

    // Removes the temporary file, if any.
    void discard();

    // Why the last open, write or commit failed; None while nothing has.
    FileFailure failure() const { return m_failure; }

    const std::filesystem::path& finalPath() const { return m_finalPath; }

    // Whether a file name is one of this class's temporary names.
    static bool isTemporaryName(const std::filesystem::path& fileName);

    // Removes the temporary files that writers killed mid-write left in directory, and with
    // recursive in its subdirectories too (symbolic links are not followed). Nothing else is
    // touched; errors are ignored. Only while no writer of this program uses directory.
    static void removeAbandoned(const std::filesystem::path& directory, bool recursive);

private:
    // Gives the newly created temporary file its write buffer.
    void bufferWrites();
    // Flushes and closes the temporary file; false, with the failure noted and the temporary
    // file removed, when any write failed.
    bool finishWriting();

    // Downloads and members arrive in pieces of a few tens of kilobytes.
    static constexpr std::size_t kWriteBufferBytes = 256 * 1024;

    std::filesystem::path m_finalPath;
    Replacement m_replacement;
    NewFileAccess m_newFileAccess;
    std::filesystem::path m_replacedPath; // the final path, or where its links lead
    std::filesystem::path m_tempPath;
    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer; // the file's stdio buffer, outliving it
    bool m_failed = false;
    FileFailure m_failure = FileFailure::None;
    bool m_partial = false;       // the temporary file is the caller's partial file
    std::int64_t m_keptBytes = 0; // what it held when opened
};

} // namespace platform
