// The public pages: the home page, all users on one page and the page of
// one group beside the group list.
#pragma once

#include <cstdint>
#include <string>

#include "sitedesk/user_table.h"

namespace qor::sitedesk {

struct RequestContext;

// Colours of every page: black text, links #0202B0, visited #800000,
// active #FF0000.
inline constexpr const char* kBodyTag = "<BODY TEXT=\"#000000\" LINK=\"#0202B0\" VLINK=\"#800000\" ALINK=\"#FF0000\">";

// Gathers a page's text and sends it in pieces that fit the send buffer.
class PageSender {
 public:
  explicit PageSender(RequestContext& context) : context_(context) {}
  PageSender& operator<<(std::string_view text);
  // Sends what is gathered; a failed send ends the request.
  void Flush();

 private:
  RequestContext& context_;
  std::string pending_;
};

[[noreturn]] void ServeHomePage(RequestContext& context, bool administrator);
[[noreturn]] void ServeUsersPage(RequestContext& context, bool adminLinks);
// Group n; a number that names no group (deleted, beyond the file,
// negative) shows the default group.
[[noreturn]] void ServeGroupPage(RequestContext& context, std::int32_t n, bool adminLinks);
std::string SendUserRow(const UserTableEntry& entry, bool adminLinks);

}  // namespace qor::sitedesk
