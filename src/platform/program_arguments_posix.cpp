/*
 * Returns the command-line arguments after the program name, each converted to the engine's 1251
 * text by fromOsPath.
 */
#include "platform/program_arguments.h"

#include <filesystem>

#include "platform/os_path.h"

namespace platform {

std::vector<std::string> programArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(fromOsPath(std::filesystem::path(argv[i])));
    return arguments;
}

} // namespace platform
