// The Public Suffix List as Debian ships it: libpsl with its built-in list, or the newer one of
// the publicsuffix package when that is installed.

#include <libpsl.h>

#include "http/public_suffix_list.h"
#include "text_util.h"

namespace http {
namespace {

class LibpslSuffixList final : public PublicSuffixList
{
public:
    LibpslSuffixList() : m_context(psl_latest(nullptr)) {}
    ~LibpslSuffixList() override { psl_free(m_context); }
    LibpslSuffixList(const LibpslSuffixList&) = delete;
    LibpslSuffixList& operator=(const LibpslSuffixList&) = delete;

    bool IsPublicSuffix(const std::string& domain) const override
    {
        if (isDottedIPv4(domain))
            return false;
        if (!m_context || domain.empty())
            return true;
        // The list is in lower case, and libpsl compares bytes.
        std::string lower = domain;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return psl_is_public_suffix(m_context, lower.c_str()) != 0;
    }

private:
    psl_ctx_t* m_context;
};

} // namespace

std::unique_ptr<PublicSuffixList> MakePublicSuffixList()
{
    return std::make_unique<LibpslSuffixList>();
}

} // namespace http
