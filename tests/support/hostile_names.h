#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The names (CP1251, the part of a link after its last "/") that a hostile update page gives its
// links, each of which once led somewhere else than a file in the archive directory: out of it
// ("..\..\"), to a path cut at a NUL byte, to a name no file system takes (300 characters, query
// and reserved characters), to a device, or into the log as lines of their own.
inline std::vector<std::string> hostileLinkNames()
{
    return {
        "..\\..\\PWNED.ZIP",
        std::string("..\\PLANTED\0.ZIP", 15),
        std::string(300, 'L') + ".ZIP",
        "get.php?f=kvo1.zip",
        "CON.ZIP",
        "nul .tar.zip",
        "LPT1.ZIP",
        "A<B>.ZIP",
        "\x1B[2JCLEAR.ZIP",
        // a line break, then a line that looks like the log's own: "KVO1.ZIP - удачно распакован!"
        "X\nKVO1.ZIP - \xF3\xE4\xE0\xF7\xED\xEE \xF0\xE0\xF1\xEF\xE0\xEA\xEE\xE2\xE0\xED!\nY.ZIP",
    };
}

} // namespace testing_support
