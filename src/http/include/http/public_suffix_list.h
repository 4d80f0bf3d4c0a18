#pragma once

#include <memory>
#include <string>

namespace http {

// The Public Suffix List: the domains under which anyone may register a name of their own (com,
// co.uk, github.io), so that a cookie set for one of them would reach every site below it. Each
// system's build supplies the list from its own source (Debian's libpsl on Linux). Usable from
// any thread.
class PublicSuffixList
{
public:
    virtual ~PublicSuffixList() = default;

    // Whether domain (any case, without a leading dot) is a public suffix. Names the list does
    // not know, single labels among them ("localhost"), count as public suffixes, as they do in
    // browsers; an address never is one.
    virtual bool IsPublicSuffix(const std::string& domain) const = 0;
};

// The list this system provides. Without any list at hand, every domain counts as a public
// suffix: a cookie then stays with the host that set it.
std::unique_ptr<PublicSuffixList> MakePublicSuffixList();

} // namespace http
