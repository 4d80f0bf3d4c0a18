#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace http {

// The rules of the Public Suffix List, matched as the list's own description says: a rule
// matches the rightmost labels of a domain ("*" stands for any one label); of the rules that
// match, an exception ("!") prevails and stands for its labels but the leftmost, otherwise the
// longest rule; with none, the rule "*". A wildcard rule also makes what it stands under a
// suffix. Usable from any thread once made.
class PublicSuffixRules
{
public:
    // ruleLines: one rule per line, in lower case and ASCII (IDN labels in their "xn--" form),
    // without comments.
    explicit PublicSuffixRules(std::string_view ruleLines);

    // Whether domain (ASCII letters in any case, no leading or trailing dot) is a public suffix
    // itself. An empty domain or one with an empty label counts as one: nothing may be set for
    // it.
    bool IsPublicSuffix(std::string_view domain) const;

private:
    std::unordered_set<std::string> m_rules;
    std::unordered_set<std::string> m_wildcards;  // "*.X" held as X
    std::unordered_set<std::string> m_exceptions; // "!X" held as X
};

// The list embedded at build time from Debian's publicsuffix package, in the form ruleLines
// takes (where the build embeds it).
extern const char* const kEmbeddedPublicSuffixRules;

} // namespace http
