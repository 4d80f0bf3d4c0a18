#include "public_suffix_rules.h"

#include <algorithm>
#include <cstddef>

namespace http {

PublicSuffixRules::PublicSuffixRules(std::string_view ruleLines)
{
    while (!ruleLines.empty()) {
        const std::size_t end = ruleLines.find('\n');
        std::string_view rule = ruleLines.substr(0, end);
        ruleLines.remove_prefix(end == std::string_view::npos ? ruleLines.size() : end + 1);
        if (rule.empty())
            continue;
        if (rule.starts_with('!'))
            m_exceptions.emplace(rule.substr(1));
        else if (rule.starts_with("*.")) {
            // Whatever a wildcard stands under is public too (as libpsl and the browsers read
            // the list): "*.kawasaki.jp" makes kawasaki.jp a suffix, not only its children.
            m_wildcards.emplace(rule.substr(2));
            m_rules.emplace(rule.substr(2));
        } else
            m_rules.emplace(rule);
    }
}

bool PublicSuffixRules::IsPublicSuffix(std::string_view domain) const
{
    std::string lower(domain);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower.empty() || lower.front() == '.' || lower.back() == '.' ||
        lower.find("..") != std::string::npos)
        return true;

    // The domain's suffixes of 1, 2, ... labels, each against the rules; parent is the suffix one
    // label shorter, which a wildcard rule names.
    std::size_t labels = 0;
    std::size_t suffixLabels = 1; // the rule "*" when nothing else matches
    std::string parent;
    for (std::size_t end = lower.size();;) {
        const std::size_t dot = lower.rfind('.', end - 1);
        std::string suffix = lower.substr(dot == std::string::npos ? 0 : dot + 1);
        ++labels;
        // An exception's public suffix is the rule less its leftmost label: shorter than the
        // domain, which is therefore none.
        if (m_exceptions.contains(suffix))
            return false;
        if (m_rules.contains(suffix) || (!parent.empty() && m_wildcards.contains(parent)))
            suffixLabels = labels;
        if (dot == std::string::npos)
            break;
        parent = std::move(suffix);
        end = dot;
    }
    return suffixLabels == labels;
}

} // namespace http
