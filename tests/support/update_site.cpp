/*
 * Builds the pieces that test update sites are made of and checks what they served. It turns named
 * members into ZIP bytes with the tests' own ZIP writer and lays links out as an HTML page. It
 * splits an nginx access log into lines with their request and connection fields, and counts
 * overlapping occurrences of a substring. The functions share no state and can be called in any
 * order.
 */
#include "support/update_site.h"

#include "zip_writer.h"

namespace testing_support {

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::vector<unzip_test::CraftedEntry> entries;
    for (const auto& [name, contents] : members)
        entries.push_back(unzip_test::compressedEntry(name, contents));
    return unzip_test::textOf(unzip_test::buildZip(entries));
}

std::string updatePage(const std::vector<std::string>& links)
{
    std::string page = "<html><body>\n";
    for (const std::string& link : links)
        page += "<a href=\"" + link + "\">" + link.substr(link.rfind('/') + 1) + "</a><br>\n";
    return page + "</body></html>\n";
}

std::vector<AccessLogEntry> accessLogEntries(std::string_view accessLog)
{
    std::vector<AccessLogEntry> entries;
    while (!accessLog.empty()) {
        const std::size_t end = accessLog.find('\n');
        const std::string_view line = accessLog.substr(0, end);
        // A last line without '\n' takes the rest of the log, which ends the loop.
        accessLog.remove_prefix(end == std::string_view::npos ? accessLog.size() : end + 1);
        AccessLogEntry entry;
        entry.line = line;
        const std::size_t open = line.find('"');
        // Without any quote, open + 1 wraps to 0 and the second search finds nothing, so request
        // stays empty.
        const std::size_t close = line.find('"', open + 1);
        if (open != std::string_view::npos && close != std::string_view::npos)
            entry.request = line.substr(open + 1, close - open - 1);
        const std::size_t conn = line.find(" conn=");
        if (conn != std::string_view::npos) {
            const std::size_t count = line.find(" n=", conn);
            // For "... conn=5 n=2 ...", this takes "conn=5 n=2": from after the space before
            // "conn=" up to the space after the " n=" value, or to the end of the line.
            entry.connection = line.substr(conn + 1, line.find(' ', count + 1) - conn - 1);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::size_t occurrences(std::string_view text, std::string_view needle)
{
    std::size_t count = 0;
    // Searching again one past each match counts overlaps: "aa" occurs twice in "aaa".
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace testing_support
