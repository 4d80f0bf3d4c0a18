#include "fuzz_targets.h"

namespace fuzz {

std::span<const Target> allTargets()
{
    static constexpr Target kTargets[] = {
        {"unzip_archive", unzipArchive},
        {"inflate", inflate},
        {"explode", explode},
        {"unshrink", unshrink},
#ifndef KAVOR_FUZZ_EXTRACTOR_ONLY
        {"url", url},
        {"cookie", cookie},
        {"http_response", httpResponse},
        {"url_reference", urlReference},
        {"connect_answer", connectAnswer},
        {"page_scan", pageScan},
        {"ini_file", iniFile},
        {"password", password},
#endif
    };
    return kTargets;
}

} // namespace fuzz
