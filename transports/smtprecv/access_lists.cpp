/*
 * Decides from list files whether a client address or a sender may use the channel. ReadList loads
 * a file, and IpEntryMatches or DomainEntryMatches tests its entries one by one. The two public
 * checks ask the lists in a fixed order, and a missing file passes the question on to the next. No
 * list is kept between calls.
 */
#include "transports/smtprecv/access_lists.h"

#include <optional>
#include <vector>

#include "platform/fs/fs.h"
#include "transports/common/pairs.h"
#include "platform/text/text.h"

namespace qor::transports::smtprecv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The lines of a list file; nullopt when the file does not exist. A file
// that exists but cannot be read gives no lines.
std::optional<std::vector<std::string>> ReadList(std::string_view dir, std::string_view name) {
  std::string path = platform::fs::Join(dir, name);
  std::string text;
  int rc = platform::fs::ReadFile(path, &text);
  if (rc == platform::fs::kFileNotFound || rc == platform::fs::kPathNotFound) return std::nullopt;
  // An empty list is not the same as nullopt: the file still counts as present, so an unreadable
  // IP.YES refuses every client instead of leaving the decision to IP.NO.
  if (rc != platform::fs::kOk) return std::vector<std::string>{};
  return SplitPairLines(text);
}

bool AnyIpEntryMatches(const std::vector<std::string>& lines, std::uint32_t client) {
  for (const std::string& line : lines) {
    if (IpEntryMatches(line, client)) return true;
  }
  return false;
}

bool AnyDomainEntryMatches(const std::vector<std::string>& lines, std::string_view address) {
  for (const std::string& line : lines) {
    if (DomainEntryMatches(line, address)) return true;
  }
  return false;
}

}  // namespace

bool IpEntryMatches(std::string_view entry, std::uint32_t client) {
  if (entry.empty() || !IsDigit(entry[0])) return false;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned value = 0;
    while (pos < entry.size() && IsDigit(entry[pos])) {
      // Masking at each digit keeps the low eight bits exact and a long run of digits from
      // overflowing: 300 goes 3, 30, 44.
      value = (value * 10 + static_cast<unsigned>(entry[pos] - '0')) & 0xff;
      ++pos;
    }
    unsigned octet = (client >> (24 - 8 * i)) & 0xff;
    if (value != octet) return false;
    // Another number follows only as ".<digit>"; "*" or anything else ends it.
    if (pos + 1 < entry.size() && entry[pos] == '.' && IsDigit(entry[pos + 1])) {
      ++pos;
    } else {
      return true;
    }
  }
  return true;
}

std::string SenderAddress(std::string_view sender) {
  std::size_t open = sender.find_first_of("<[{(");
  if (open == std::string_view::npos) return std::string(sender);
  std::size_t close = sender.find_first_of(">]})", open + 1);
  if (close == std::string_view::npos) return std::string(sender.substr(open + 1));
  return std::string(sender.substr(open + 1, close - open - 1));
}

bool DomainEntryMatches(std::string_view entry, std::string_view address) {
  entry = platform::text::TrimTrailingBlanks(entry);
  bool wild = !entry.empty() && entry[0] == '*';
  if (wild) entry.remove_prefix(entry.size() >= 2 ? 2 : entry.size());
  // A lone "*" is empty by now and matches nothing. The address must be longer than the entry, or
  // there would be no character before the match to look at below.
  if (entry.empty() || entry.size() >= address.size()) return false;
  std::string_view end = address.substr(address.size() - entry.size());
  if (!platform::text::EqualsNoCase(end, entry)) return false;
  char before = address[address.size() - entry.size() - 1];
  return before == '@' || (wild && before == '.');
}

bool ClientIpAllowed(std::string_view dir, std::uint32_t client) {
  if (std::optional<std::vector<std::string>> yes = ReadList(dir, "IP.YES")) {
    return AnyIpEntryMatches(*yes, client);
  }
  if (std::optional<std::vector<std::string>> no = ReadList(dir, "IP.NO")) {
    return !AnyIpEntryMatches(*no, client);
  }
  return true;
}

bool SenderDomainAllowed(std::string_view dir, std::string_view sender, std::uint32_t client) {
  std::string address = SenderAddress(sender);
  if (std::optional<std::vector<std::string>> byIp = ReadList(dir, "DOMAIN.IP")) {
    for (const std::string& line : *byIp) {
      std::string_view view(line);
      std::size_t blank = view.find_first_of(" \t");
      std::string_view domain = view.substr(0, blank);
      if (!DomainEntryMatches(domain, address)) continue;
      // A matching domain line without addresses grants nobody.
      std::string_view rest = blank == std::string_view::npos ? std::string_view() : view.substr(blank + 1);
      std::size_t pos = 0;
      while (pos < rest.size()) {
        if (!IsDigit(rest[pos]) && rest[pos] != '.') {
          ++pos;
          continue;
        }
        std::size_t start = pos;
        while (pos < rest.size() && (IsDigit(rest[pos]) || rest[pos] == '.')) ++pos;
        if (IpEntryMatches(rest.substr(start, pos - start), client)) return true;
      }
      // The first line whose domain matches settles it: later lines, DOMAIN.YES and DOMAIN.NO are
      // not asked.
      return false;
    }
  }
  if (std::optional<std::vector<std::string>> yes = ReadList(dir, "DOMAIN.YES")) {
    return AnyDomainEntryMatches(*yes, address);
  }
  if (std::optional<std::vector<std::string>> no = ReadList(dir, "DOMAIN.NO")) {
    return !AnyDomainEntryMatches(*no, address);
  }
  return true;
}

}  // namespace qor::transports::smtprecv
