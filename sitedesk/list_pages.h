// The public pages: the home page, all users on one page and the page of
// one group beside the group list.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sitedesk/settings.h"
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

// The users page as sent, kept until the user table or the settings it
// shows are replaced: every request meanwhile gets the same bytes, and a
// page of ten thousand rows is not escaped and joined again for each.
class UsersPageCache {
 public:
  // The page (after its header) for this table and settings snapshot.
  std::shared_ptr<const std::string> Page(const std::shared_ptr<const UserTableRows>& rows,
                                          const std::shared_ptr<const SettingsSnapshot>& settings,
                                          bool adminLinks);

 private:
  struct Kept {
    std::shared_ptr<const UserTableRows> rows;
    std::shared_ptr<const SettingsSnapshot> settings;
    std::shared_ptr<const std::string> page;
  };
  std::mutex mu_;   // one render at a time; the others wait for its bytes
  Kept kept_[2];    // the public page and the administrator's
};

[[noreturn]] void ServeHomePage(RequestContext& context, bool administrator);
[[noreturn]] void ServeUsersPage(RequestContext& context, bool adminLinks);
// Group n; a number that names no group (deleted, beyond the file,
// negative) shows the default group.
[[noreturn]] void ServeGroupPage(RequestContext& context, std::int32_t n, bool adminLinks);
std::string SendUserRow(const UserTableEntry& entry, bool adminLinks);
void AppendUserRow(std::string& out, const UserTableEntry& entry, bool adminLinks);

}  // namespace qor::sitedesk
