/*
 * Writes fixture files into the nginx server's docroot: ZIP archives of one member each, and an
 * index.html that links them.
 */
#include "support/sample_update_site.h"

#include <cctype>

#include "support/temp_dir.h"
#include "support/update_site.h"

namespace testing_support {

std::string SampleUpdateSite::addArchive(const std::string& name, std::string_view contents)
{
    std::filesystem::create_directories(updateDirectory());
    // The member is the lower-cased name plus .vdb, while the archive keeps the name as given:
    // Daily becomes Daily.ZIP holding daily.vdb.
    std::string member = name;
    for (char& c : member)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    member += ".vdb";
    const std::string archive = zipArchive({{member, std::string(contents)}});
    writeFile(updateDirectory() / (name + ".ZIP"), archive);
    return archive;
}

void SampleUpdateSite::writePage(const std::vector<std::string>& names,
                                 const std::string& linkDirectory)
{
    std::filesystem::create_directories(updateDirectory());
    std::vector<std::string> links;
    for (const std::string& name : names)
        links.push_back(m_server.url(linkDirectory + name + ".ZIP"));
    writeFile(updateDirectory() / "index.html", updatePage(links));
}

} // namespace testing_support
