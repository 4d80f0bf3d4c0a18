#include "long_path.h"

namespace platform {

std::filesystem::path longPathForm(std::filesystem::path path)
{
    return path; // POSIX systems limit only a path's components, which no prefix changes
}

} // namespace platform
