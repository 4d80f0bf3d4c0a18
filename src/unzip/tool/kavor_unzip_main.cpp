// kavor-unzip ARCHIVE TARGET [MASK]: runs the extractor once and prints its result, for
// benchmarks and manual checks. Exit status 0 for a result >= 0, 1 otherwise.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display_text.h"
#include "platform/program_arguments.h"
#include "unzip/unzip_archive.h"

int main(int argc, char** argv)
{
    // The extractor takes engine paths (CP1251), converted from the system's own form.
    const std::vector<std::string> arguments = platform::programArguments(argc, argv);
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: kavor-unzip ARCHIVE TARGET [MASK]\n");
        return 2;
    }
    try {
        const std::int32_t result = unzip::UnzipArchive(
            arguments[0], arguments[1], arguments.size() == 3 ? arguments[2] : std::string());
        std::printf("%d\n", static_cast<int>(result));
        return result >= 0 ? 0 : 1;
    } catch (const unzip::UnzipIoError& error) {
        std::fprintf(stderr, "kavor-unzip: %s\n", platform::displayUtf8(error.what()).c_str());
        return 1;
    }
}
