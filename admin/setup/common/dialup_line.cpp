/*
 * Translates between stored setup strings and the page structs for the dialer and for tracking.
 * Loading a dialer page takes the connection text out of the stored command line and, with PAP,
 * splits login and password off its end; saving composes the line again. Since blanks are the only
 * separators, DialerFieldRefused has to accept a page before SaveDialerPage, which does no
 * checking itself.
 */
#include "admin/setup/common/dialup_line.h"

#include <utility>

#include "core/normalise.h"
#include "core/text_helpers.h"
#include "platform/text/text.h"

namespace qor::admin::setup {

std::string DialUpLine::Compose(std::string_view gatewayDir, std::string_view connection, bool pap,
                                std::string_view login, std::string_view password) {
  std::string value = std::string(gatewayDir) + "\\DIALUP.EXE " + std::string(connection);
  // Both blanks are written even when login and password are empty. "Office" then gives "Office
  // ", which SplitFromEnd takes apart into "Office" and two empty fields.
  if (pap) value += " " + std::string(login) + " " + std::string(password);
  return value;
}

std::string DialUpLine::ConnectionText(std::string_view dialUp) {
  // The upper-case copy serves the search only; the returned text keeps its stored case.
  const std::string upper = platform::text::UpperAscii(dialUp);
  if (upper.find("DIALUP") == std::string::npos) return std::string(dialUp);
  const std::size_t blank = dialUp.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(dialUp.substr(blank + 1));
}

// "Office joe pw" gives password "pw", then login "joe", and leaves connection "Office". With one
// blank, as in "Office pw", the last word counts as the password and the login stays empty.
DialUpFields DialUpLine::SplitFromEnd(std::string_view text) {
  DialUpFields f;
  const std::size_t last = text.rfind(' ');
  if (last == std::string_view::npos) {
    f.connection = std::string(text);
    return f;
  }
  f.password = std::string(text.substr(last + 1));
  const std::string_view rest = text.substr(0, last);
  const std::size_t second = rest.rfind(' ');
  if (second == std::string_view::npos) {
    f.connection = std::string(rest);
    return f;
  }
  f.login = std::string(rest.substr(second + 1));
  f.connection = std::string(rest.substr(0, second));
  return f;
}

DialerPage LoadDialerPage(const DialerValues& stored) {
  DialerPage page;
  std::string connection = DialUpLine::ConnectionText(stored.dialUp);
  // A stored title alone is enough to switch the page on. The test runs before the PAP split, so
  // it sees the whole connection text.
  if (!connection.empty() || !stored.reDialTitle.empty()) {
    page.use = true;
    page.title = stored.reDialTitle;
  }
  if (stored.pap) {
    page.pap = true;
    DialUpFields f = DialUpLine::SplitFromEnd(connection);
    connection = f.connection;
    page.login = f.login;
    page.password = f.password;
  }
  page.connection = connection;
  return page;
}

std::string DialerFieldWithBlank(const DialerPage& page) {
  if (!page.use) return {};
  if (page.connection.find(' ') != std::string::npos) return "Connection:";
  if (page.pap && page.login.find(' ') != std::string::npos) return "Login:";
  if (page.pap && page.password.find(' ') != std::string::npos) return "Password:";
  return {};
}

// *why is written only when a field name is returned, and must then point to a string. A
// switched-off page passes whatever its fields hold.
std::string DialerFieldRefused(const DialerPage& page, std::string* why) {
  if (!page.use) return {};
  if (std::string field = DialerFieldWithBlank(page); !field.empty()) {
    *why = "must not hold blanks: the dial-up line is split at blanks.";
    return field;
  }
  if (page.connection.empty()) {
    *why = "must not be empty.";
    return "Connection:";
  }
  if (page.connection.size() > kMaxDialConnection) {
    *why = "may hold at most " + std::to_string(kMaxDialConnection) + " characters.";
    return "Connection:";
  }
  if (!page.pap) return {};
  // True when exactly one of the two is empty. Both empty is accepted.
  if (page.login.empty() != page.password.empty()) {
    *why = page.login.empty() ? "must not be empty when a password is given."
                              : "must not be empty when a login is given.";
    return page.login.empty() ? "Login:" : "Password:";
  }
  for (const auto& [field, text] : {std::pair{"Login:", &page.login}, std::pair{"Password:", &page.password}}) {
    // The limit itself is allowed: 63 characters pass and 64 are refused.
    if (text->size() > kMaxDialLogin) {
      *why = "may hold at most " + std::to_string(kMaxDialLogin) + " characters.";
      return field;
    }
  }
  return {};
}

DialerValues SaveDialerPage(const DialerPage& page, std::string_view gatewayDir) {
  DialerValues v;
  if (!page.use) return v;
  v.dialUp = DialUpLine::Compose(gatewayDir, page.connection, page.pap, page.login, page.password);
  v.reDialTitle = page.title;
  v.pap = page.pap;
  return v;
}

TrackingPage LoadTrackingPage(std::string_view extendedLog) {
  TrackingPage page;
  // An empty value means tracking is off, and the directory stays empty.
  if (extendedLog.empty()) return page;
  page.on = true;
  std::string path(extendedLog), tail;
  // The directory is what the split leaves in path; tail is not used further.
  core::SplitPath(path, 1, tail);
  page.dir = path;
  return page;
}

std::string DefaultTrackingDir(std::string_view channelDir) { return std::string(channelDir) + "\\LOG"; }

}  // namespace qor::admin::setup
