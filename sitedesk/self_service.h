// A user's own pages: the menu of his signature, auto-reply and password,
// the editors and their saves, creation and removal; and the public pages
// that show a user's signature or auto-reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/user_record.h"

namespace qor::sitedesk {

struct RequestContext;

// <, > and & as character references; nothing else changes.
std::string HtmlEscapeLine(std::string_view text);

enum SelfServiceAction { kNoAction = -1, kSaveAction = 0, kOtherAction = 1, kCreateAction = 2 };
struct SelfServiceForm {
  std::optional<std::string> text;   // "TEXT", decoded
  std::string oldPassword, newPassword1, newPassword2;   // at most 99 each
  int action = kNoAction;
};
SelfServiceForm WebParseSelfServiceForm(std::string_view body);

// The page a rest of the path selects (0 password form ... 6 auto-reply
// creation); -1 none.
int SelfServicePageIndex(std::string_view rest);

[[noreturn]] void WebSelfServicePage(RequestContext& context, std::string_view rest, std::int32_t n,
                                     const core::UserRecord& record, bool administrator);
[[noreturn]] void WebUserSelfService(RequestContext& context, std::int32_t n, const std::string& body,
                                     std::string_view rest, bool administrator);

enum DisplayKind { kShowAutoReply = 0, kShowSignature = 1 };
[[noreturn]] void WebShowPersonalFile(RequestContext& context, std::int32_t n, int kind);

}  // namespace qor::sitedesk
