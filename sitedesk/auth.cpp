/*
 * Turns a Basic token into a user name and password, compares them with the configured login or
 * with a user record, and checks a client address against two prefix lists. DecodeBasicCredentials
 * must run on a request first, since IsAdministrator and IsUserSelf read only the userName and
 * password it leaves there. ClientAllowed needs no credentials and reads its list files again at
 * each call.
 */
#include "sitedesk/auth.h"

#include "platform/codepage/codepage.h"
#include "platform/crypt/crypt.h"
#include "platform/fs/fs.h"
#include "sitedesk/http_io.h"
#include "sitedesk/paths.h"
#include "sitedesk/settings.h"

namespace qor::sitedesk {

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr std::size_t kListPrefixWidth = 19;

// The prefixes of a list file; nullopt when it cannot be read.
std::optional<bool> MatchesList(std::string_view file, std::string_view client) {
  std::string text;
  if (platform::fs::ReadFile(file, &text) != platform::fs::kOk) return std::nullopt;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // A last line without LF has end at text.size(), so this steps past it and ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() < '0' || line.front() > '9') continue;
    line = line.substr(0, kListPrefixWidth);
    if (client.substr(0, line.size()) == line) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  std::size_t eq = text.find('=');
  if (eq != std::string_view::npos) text = text.substr(0, eq);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::string_view group = text.substr(i, 4);
    // One character carries 6 bits, too few for a byte. Two give one byte and three give two, so
    // aW4 decodes to "in".
    if (group.size() == 1) return std::nullopt;
    unsigned bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = k < group.size() ? Base64Value(group[k]) : 0;
      if (v < 0) return std::nullopt;
      bits = (bits << 6) | static_cast<unsigned>(v);
    }
    out += static_cast<char>((bits >> 16) & 0xff);
    if (group.size() > 2) out += static_cast<char>((bits >> 8) & 0xff);
    if (group.size() > 3) out += static_cast<char>(bits & 0xff);
  }
  return out;
}

void DecodeBasicCredentials(HttpRequest& request) {
  request.userName.clear();
  request.password.clear();
  std::optional<std::string> decoded = DecodeBase64(request.authorization);
  if (!decoded) return;
  std::size_t colon = decoded->find(':');
  // Without a colon find gives npos, and substr then takes the whole text as the user name.
  std::string user = decoded->substr(0, colon);
  std::string password = colon == std::string::npos ? std::string() : decoded->substr(colon + 1);
  if (user.size() > kShortField || password.size() > kShortField) return;
  request.userName = std::move(user);
  request.password = std::move(password);
}

bool IsAdministrator(const HttpRequest& request, const SitedeskSettings& settings) {
  if (settings.login.empty() || request.userName != settings.login) return false;
  // No password set, or none given, opens nothing.
  if (settings.password.empty() || request.password.empty()) return false;
  // The hash branch returns on its own, so the stored hash sent as the password does not reach the
  // plain comparison below.
  if (platform::crypt::IsPasswordHash(settings.password))
    return platform::crypt::PasswordMatches(request.password, settings.password);
  return request.password == settings.password;
}

bool IsUserSelf(const HttpRequest& request, const core::UserRecord& record) {
  namespace cp = platform::codepage;
  // A record with Id 0 is a deleted user (or the defaults of new ones): nobody.
  return record.Id() != 0 && !request.password.empty() && request.userName == cp::OemToAnsi(record.FirstName()) &&
         request.password == cp::OemToAnsi(record.WebPassword());
}

bool ClientAllowed(std::string_view gatewayDir, std::string_view clientAddress) {
  // The condition tests whether the list could be read, not whether it matched. A readable YES
  // list without a match returns false here, and the NO list is not looked at.
  if (std::optional<bool> yes = MatchesList(GatewayPath(gatewayDir, "SITEDESK.YES"), clientAddress))
    return *yes;
  if (std::optional<bool> no = MatchesList(GatewayPath(gatewayDir, "SITEDESK.NO"), clientAddress))
    return !*no;
  return true;
}

}  // namespace qor::sitedesk
