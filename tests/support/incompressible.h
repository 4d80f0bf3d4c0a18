#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Bytes that deflate cannot shrink, so an archive of them is as large as they are.
inline std::string incompressible(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

} // namespace testing_support
