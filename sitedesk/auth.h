// Who is asking: the administrator's and a user's Basic credentials, and
// the client address lists SITEDESK.YES and SITEDESK.NO.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/user_record.h"

namespace qor::sitedesk {

struct HttpRequest;
struct SitedeskSettings;

// Standard Base64, four characters at a time, up to the first '=' or the
// end; nullopt for a character outside the alphabet or a lone last one.
std::optional<std::string> DecodeBase64(std::string_view text);

// Fills userName and password from authorization: the text before the
// first colon and after it. Bad Base64 or a part over 99 characters leave
// both empty.
void DecodeBasicCredentials(HttpRequest& request);

// Login set, user name equal to it, and the password matching PW: a
// "$6$" hash by its hash, any other value as plain text; all with case.
// An empty PW or an empty password never matches.
bool IsAdministrator(const HttpRequest& request, const SitedeskSettings& settings);
// User name equal to the record's first name, a password that is not
// empty and equals the record's web password (both fields OEM -> ANSI);
// never for a record whose Id is 0.
bool IsUserSelf(const HttpRequest& request, const core::UserRecord& record);

// By SITEDESK.YES (only its prefixes are allowed) or else SITEDESK.NO
// (its prefixes are refused) of the gateway directory; neither: allowed.
bool ClientAllowed(std::string_view gatewayDir, std::string_view clientAddress);

}  // namespace qor::sitedesk
