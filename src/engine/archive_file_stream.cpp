/*
 * Counts, writes and guards the bytes of one archive body. Write and Reserve check the disk
 * reserve before anything lands, and the first written byte opens the atomic file. resume, keep,
 * commit and discard then decide what of it survives. A write failure is remembered rather than
 * thrown, so the byte count keeps growing and commit reports the first failure.
 */
#include "archive_file_stream.h"

#include "platform/os_path.h"

namespace engine {

ArchiveFileStream::ArchiveFileStream(std::filesystem::path path,
                                     std::optional<std::filesystem::path> partial,
                                     const DiskReserve& reserve)
    : m_path(std::move(path)), m_partial(std::move(partial)), m_reserve(reserve), m_file(m_path)
{}

void ArchiveFileStream::requireSpaceFor(std::int64_t total)
{
    // Once per body: the free space the disk had before any of it was written, which stdio's
    // buffered bytes cannot blur.
    if (!m_freeAsked) {
        m_freeAtStart = m_reserve.freeSpace(m_path.parent_path());
        m_freeAsked = true;
    }
    // Nothing is checked when free space is unknown or the total lies within what the resumed file
    // already holds. For example, resumed at 600 with a total of 1000, only 400 bytes are weighed
    // against the reserve.
    if (!m_freeAtStart || total <= m_resumedFrom)
        return;
    if (const auto shortage = DiskReserve::shortage(
            *m_freeAtStart, static_cast<std::uintmax_t>(total - m_resumedFrom)))
        throw DiskSpaceShortage(*shortage);
}

void ArchiveFileStream::fail(const char* what)
{
    m_failure = ArchiveFileFailure{m_file.failure(), std::string(what) + " " +
                                                         platform::fromOsPath(m_path) + ": " +
                                                         std::string(describe(m_file.failure()))};
    m_file.discard();
}

bool ArchiveFileStream::open()
{
    m_opened = true;
    return m_partial ? m_file.openPartial(*m_partial, false) : m_file.open();
}

void ArchiveFileStream::Reserve(std::int64_t size)
{
    requireSpaceFor(size);
}

void ArchiveFileStream::Write(const char* data, std::size_t size)
{
    requireSpaceFor(m_size + static_cast<std::int64_t>(size));
    m_size += static_cast<std::int64_t>(size);
    if (m_failure)
        return;
    if (!m_opened && !open()) {
        fail("Cannot create file");
        return;
    }
    if (!m_file.write(data, size))
        fail("Cannot write file");
}

void ArchiveFileStream::Truncate(std::int64_t size)
{
    // A size at or above the current one does nothing. Shrinking drops everything and lets the
    // next body ask the disk for its free space again.
    if (size < m_size) {
        discard();
        m_freeAsked = false;
    }
}

bool ArchiveFileStream::resume()
{
    if (!m_partial || m_opened || m_size != 0)
        return false;
    if (!m_file.openPartial(*m_partial, true))
        return false;
    // An empty partial file is not resumed. keepPartial leaves it as it was, and the stream stays
    // at zero bytes.
    if (m_file.keptBytes() == 0) {
        m_file.keepPartial();
        return false;
    }
    m_opened = true;
    m_size = m_resumedFrom = m_file.keptBytes();
    return true;
}

bool ArchiveFileStream::keep()
{
    if (m_partial && m_opened && !m_failure && m_size > 0 && m_file.keepPartial()) {
        m_opened = false;
        return true;
    }
    discard();
    return false;
}

std::optional<ArchiveFileFailure> ArchiveFileStream::commit()
{
    if (!m_opened && !m_failure && !open())
        fail("Cannot create file");
    m_opened = true;
    if (!m_failure && !m_file.commit())
        fail("Cannot write file");
    return m_failure;
}

void ArchiveFileStream::discard()
{
    m_file.discard();
    m_opened = false;
    m_failure.reset();
    m_size = 0;
    m_resumedFrom = 0;
}

} // namespace engine
