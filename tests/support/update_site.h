#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the tests of update runs build their update sites from.
namespace testing_support {

// A ZIP archive (its bytes) holding the given members (name, contents), each deflated with its
// repeats as matches, written by the tests' own ZIP writer: no archiver program is needed on
// either system.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& members);

// An update page linking each of links (absolute or relative URLs, as they are) in order, the
// way a vendor's page does: one HREF in double quotes per link.
std::string updatePage(const std::vector<std::string>& links);

// One request of nginx's access log in the tests' formats (tests/support/nginx*.conf).
struct AccessLogEntry
{
    std::string line;       // the whole line
    std::string request;    // "GET /x HTTP/1.1", as received
    std::string connection; // "conn=<c> n=<n>": the connection and its request count
};

std::vector<AccessLogEntry> accessLogEntries(std::string_view accessLog);

// How often needle occurs in text (overlapping occurrences counted).
std::size_t occurrences(std::string_view text, std::string_view needle);

} // namespace testing_support
