#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's command-line arguments after its name, as engine texts (CP1251). They are read
// in the system's own form: argv's bytes on POSIX systems, the UTF-16 command line on Windows
// (its argv holds the ANSI code page only, which may lack Cyrillic). argc and argv are main's.
std::vector<std::string> programArguments(int argc, char** argv);

} // namespace platform
