// Private-profile reads: first matching section, first matching key.
#include "platform/profile/profile.h"

#include <cerrno>
#include <climits>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::platform::profile {

namespace {

// Letter case is folded for ASCII only: the bytes of other code pages stay as they are.
using text::EqualsNoCase;
using text::TrimBlanks;

// The largest size_t, which no index into sections_ can reach.
constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

// A header compares as the whole line without any blank or control byte,
// upper-cased: "[ Paging ]" heads [Paging], "[Paging] ; x" does not. The
// administrator's settings writers match headers this way, so both agree
// on which section a line opens.
std::string HeaderKey(std::string_view header) {
  // "[Paging] ; x" becomes "[PAGING];X", which is why it does not match "[PAGING]".
  std::string key;
  for (char c : header)
    if (static_cast<unsigned char>(c) > 32) key += text::UpperAscii(c);
  return key;
}

}  // namespace

int Profile::Load(std::string_view gatewayName) {
  std::string text;
  const int rc = fs::ReadFile(gatewayName, &text);
  // A failed load also drops what an earlier one had read, so lookups then find nothing rather
  // than old values.
  if (rc != fs::kOk) {
    lines_.clear();
    sections_.clear();
    return rc;
  }
  LoadText(text);
  return fs::kOk;
}

// One pass over the text, in which block remembers the latest header; each key line is stored with
// that index.
void Profile::LoadText(std::string_view text) {
  lines_.clear();
  sections_.clear();
  std::size_t block = kNoBlock;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack a newline. pos then goes one past the end, which stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    // A semicolon marks a comment only at the start of a line; later in the line it is part of the
    // key or value.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // A repeated header gets an index of its own. After "[A] x=1 [A] y=2", on separate lines, a
      // lookup of y in A finds nothing, since FindBlock stops at the first A.
      sections_.push_back(HeaderKey(line));
      block = sections_.size() - 1;
      continue;
    }
    // Only the first '=' splits, so "a=b=c" is key a with value "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || block == kNoBlock) continue;   // not a key line, or before any section
    Line l;
    l.key = std::string(TrimBlanks(line.substr(0, eq)));
    l.value = std::string(TrimBlanks(line.substr(eq + 1)));
    l.block = block;
    lines_.push_back(std::move(l));
  }
}

std::size_t Profile::FindBlock(std::string_view section) const {
  // Brackets are added so that the name passes through the same folding as the stored headers.
  const std::string wanted = HeaderKey("[" + std::string(section) + "]");
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i] == wanted) return i;
  }
  return kNoBlock;
}

std::optional<std::string> Profile::Get(std::string_view section, std::string_view key) const {
  const std::size_t block = FindBlock(section);
  if (block == kNoBlock) return std::nullopt;
  // Stored keys are already trimmed, so the wanted one must be too.
  const std::string_view wanted = TrimBlanks(key);
  for (const Line& l : lines_) {
    if (l.block == block && EqualsNoCase(l.key, wanted)) return l.value;
  }
  return std::nullopt;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = Get(section, key);
  // A key present with an empty value gives the empty string; def is only for a missing key or
  // section.
  return v ? *v : std::string(def);
}

long Profile::GetInt(std::string_view section, std::string_view key, long def) const {
  const auto v = Get(section, key);
  if (!v) return def;
  std::string_view s = *v;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // At least one digit must follow the optional sign: "12abc" reads as 12, while "abc", "-" and an
  // empty value give def.
  if (s.empty() || s.front() < '0' || s.front() > '9') return def;
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > static_cast<unsigned long long>(LONG_MAX) + 1) {   // clamped, as strtol does
      n = static_cast<unsigned long long>(LONG_MAX) + 1;
      break;
    }
  }
  // A magnitude above LONG_MAX does not fit a long before it is negated, so LONG_MIN is returned
  // directly.
  if (negative) return n > static_cast<unsigned long long>(LONG_MAX) ? LONG_MIN : -static_cast<long>(n);
  return n > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(n);
}

std::vector<std::pair<std::string, std::string>> Profile::Section(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const std::size_t block = FindBlock(section);
  // A missing section and one without keys both give an empty list; HasSection tells them apart.
  if (block == kNoBlock) return out;
  for (const Line& l : lines_) {
    if (l.block == block) out.emplace_back(l.key, l.value);
  }
  return out;
}

bool Profile::HasSection(std::string_view section) const { return FindBlock(section) != kNoBlock; }

// Reads and parses the whole file on each call, so several lookups are cheaper through one
// Profile. An unreadable file and a missing key both give nullopt.
std::optional<std::string> ReadString(std::string_view file, std::string_view section, std::string_view key) {
  Profile p;
  if (p.Load(file) != fs::kOk) return std::nullopt;
  return p.Get(section, key);
}

long ReadInt(std::string_view file, std::string_view section, std::string_view key, long def) {
  Profile p;
  if (p.Load(file) != fs::kOk) return def;
  return p.GetInt(section, key, def);
}

}  // namespace qor::platform::profile
