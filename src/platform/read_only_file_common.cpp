#include "platform/read_only_file.h"

#include <utility>

// What ReadOnlyFile does alike on every system: its handle's ownership. The file calls are in
// read_only_file_<system>.cpp.
namespace platform {

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

} // namespace platform
