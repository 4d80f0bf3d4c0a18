// The Public Suffix List for a system without libpsl (Windows): Debian's list, embedded at build
// time (tool/embed_public_suffix_list.py).

#include "http/public_suffix_list.h"
#include "public_suffix_rules.h"
#include "text_util.h"

namespace http {
namespace {

class EmbeddedSuffixList final : public PublicSuffixList
{
public:
    EmbeddedSuffixList() : m_rules(kEmbeddedPublicSuffixRules) {}

    bool IsPublicSuffix(const std::string& domain) const override
    {
        return !isDottedIPv4(domain) && m_rules.IsPublicSuffix(domain);
    }

private:
    PublicSuffixRules m_rules;
};

} // namespace

std::unique_ptr<PublicSuffixList> MakePublicSuffixList()
{
    return std::make_unique<EmbeddedSuffixList>();
}

} // namespace http
