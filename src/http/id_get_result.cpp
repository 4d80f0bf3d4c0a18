#include "http/id_get_result.h"

#include "internet_date.h"

namespace http {

std::string IfRangeValidator(const TIdGetResult& answer)
{
    // A weak entity tag may not go into If-Range at all.
    if (!answer.ETag.empty() && !answer.ETag.starts_with("W/"))
        return answer.ETag;
    // A date names one version only when the file could not have changed again within the
    // second the date counts: a client may take it so when the answer's Date is at least a
    // minute later (RFC 9110, 8.8.2.2).
    constexpr std::int64_t kStrongDateMargin = 60;
    const auto modified = readInternetDate(answer.LastModified);
    const auto sent = readInternetDate(answer.Date);
    if (!answer.LastModified.empty() && modified && sent && *sent - *modified >= kStrongDateMargin)
        return answer.LastModified;
    return {};
}

} // namespace http
