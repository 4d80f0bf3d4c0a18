#include <string>

#include <gtest/gtest.h>

#include "http/public_suffix_list.h"
#include "public_suffix_rules.h"

namespace {

// The list's kinds of rules: plain, private, wildcard, exception, IDN (in the ASCII form a
// cookie's domain arrives in), and what no rule names.
const struct
{
    const char* domain;
    bool publicSuffix;
} kCases[] = {
    {"com", true},
    {"COM", true},
    {"example.com", false},
    {"co.uk", true},
    {"kavor.co.uk", false},
    {"github.io", true},
    {"kavor.github.io", false},
    {"bd", true}, // "*.bd": the label under it is public too
    {"com.bd", true},
    {"kavor.com.bd", false},
    {"kawasaki.jp", true}, // "*.kawasaki.jp" with the exception "!city.kawasaki.jp"
    {"anything.kawasaki.jp", true},
    {"city.kawasaki.jp", false},
    {"www.city.kawasaki.jp", false},
    {"xn--55qx5d.cn", true}, // 公司.cn
    {"kavor.xn--55qx5d.cn", false},
    {"localhost", true}, // no rule: the rule "*"
    {"kavor.localhost", false},
    {"kavor.unlisted-tld", false},
};

TEST(PublicSuffixList, ThisSystemsListKnowsEveryKindOfRule)
{
    const auto list = http::MakePublicSuffixList();
    for (const auto& c : kCases)
        EXPECT_EQ(list->IsPublicSuffix(c.domain), c.publicSuffix) << c.domain;
    EXPECT_FALSE(list->IsPublicSuffix("127.0.0.1")) << "an address is never a suffix";
}

// The list the Windows build embeds, matched by the build's own rules, agrees with libpsl on
// every kind of rule (on Linux, where both are at hand, the case above is libpsl's).
TEST(PublicSuffixList, TheEmbeddedListAgreesWithTheCases)
{
    const http::PublicSuffixRules rules(http::kEmbeddedPublicSuffixRules);
    for (const auto& c : kCases)
        EXPECT_EQ(rules.IsPublicSuffix(c.domain), c.publicSuffix) << c.domain;
    for (const char* malformed : {"", ".com", "com.", "kavor..com"})
        EXPECT_TRUE(rules.IsPublicSuffix(malformed)) << "'" << malformed << "'";
}

} // namespace
