// A list owner's pages: the members of his list with the forms that
// delete, edit and add members, and the posts of those forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/user_record.h"
#include "sitedesk/list_server.h"

namespace qor::sitedesk {

struct RequestContext;

// The fields of a posted form: names as sent, values decoded; a field
// with nothing behind "=" has no value.
NameValueTable ParseFormBody(std::string_view body, std::size_t length);
// The option's prefix up to its first blank, "@" and the gate name; an
// option that is not one of the page's gives "MIME".
std::string ConversionAddressPrefix(std::string_view option, std::string_view gateName);

[[noreturn]] void WebListServerPage(RequestContext& context, std::string_view rest, std::int32_t n,
                                    const core::UserRecord& record, std::string_view displayName);
[[noreturn]] void WebListServerPost(RequestContext& context, const core::UserRecord& record, const std::string& body);

}  // namespace qor::sitedesk
