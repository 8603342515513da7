/*
 * Converts text between the forms the web server meets: URL and form encoding, HTML, log lines and
 * numbers at the start of a string. The functions keep no state between calls and return new
 * strings, except AppendHtmlEscaped, which adds to the caller's buffer and does the work for
 * HtmlEscape. HexValue supplies digit values to both UrlDecode and CNumber. Malformed input raises
 * no error: broken escapes are copied through, and missing numbers give 0.
 */
#include "sitedesk/text.h"

#include <array>
#include <climits>

#include "platform/text/text.h"

namespace qor::sitedesk {

std::string StripUrlHost(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (platform::text::StartsWithNoCase(url, scheme)) {
      std::string_view rest = url.substr(scheme.size());
      // The search starts after the scheme, so the slashes of "://" are not taken for the start of
      // the path.
      std::size_t slash = rest.find('/');
      return slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
    }
  }
  if (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(url);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Decoded bytes go straight to out and are not scanned again, so "%2541" gives "%41" and not
  // "A".
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so that a byte such as 0xE4 shifts to the table indexes 14 and 4, giving "%E4"; a
    // negative char would index outside kHex.
    unsigned char u = static_cast<unsigned char>(c);
    bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  // start is the first character not yet copied. Plain characters only advance i; a markup
  // character first flushes the run before it.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text, start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text, start, std::string_view::npos);
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

std::vector<std::string> SplitTextLines(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    // A line of exactly width characters, LF included, stays whole. With width 4, "abcde\nf"
    // becomes "abcd", "e\n" and "f". width must be at least 1, or pos would not advance.
    if (stop - pos > width) stop = pos + width;
    lines.emplace_back(text.substr(pos, stop - pos));
    pos = stop;
  }
  return lines;
}

std::string ScrubControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

std::string MaskFormSecrets(std::string_view body) {
  static const std::array<std::string_view, 3> kSecret = {"OLDPASSWD", "NEWPASSWD1", "NEWPASSWD2"};
  std::string out;
  std::size_t pos = 0;
  // The test is <= so that the empty field after a closing '&' is still visited, and "a=1&" comes
  // back unchanged.
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    std::string_view field = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::size_t eq = field.find('=');
    std::string_view name = field.substr(0, eq);
    bool secret = false;
    // The name is decoded before the comparison, so "OLDPASSW%44=x" is masked too; the output
    // keeps the name as it was sent.
    for (std::string_view s : kSecret)
      if (platform::text::EqualsNoCase(UrlDecode(name), s)) secret = true;
    if (secret && eq != std::string_view::npos) {
      out.append(field.substr(0, eq + 1));
      out += '*';
    } else {
      out.append(field);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    pos = amp + 1;
  }
  return out;
}

long LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && platform::text::IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // With a 32-bit long and value 214748364, a digit 7 still fits and gives 2147483647, while 8
  // lowers the limit to 214748363 and clamps. Later digits leave the clamped value as it is.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int d = text[i] - '0';
    // Clamped before the step that would overflow.
    value = value > (LONG_MAX - d) / 10 ? LONG_MAX : value * 10 + d;
  }
  return static_cast<long>(negative ? -value : value);
}

long CNumber(std::string_view text, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && platform::text::IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // The prefix counts only when a hex digit follows. "0x" alone is read as octal: value 0, one
  // character used.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && HexValue(text[i + 2]) >= 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  long long value = 0;
  const std::size_t digits = i;
  for (; i < text.size(); ++i) {
    int d = HexValue(text[i]);
    if (d < 0 || d >= base) break;
    value = value > (LONG_MAX - d) / base ? LONG_MAX : value * base + d;
  }
  // The count runs from the start of text, so blanks, sign and prefix are in it: " 0x1F/" gives 5.
  if (used != nullptr) *used = i > digits ? i : 0;
  return static_cast<long>(negative ? -value : value);
}

}  // namespace qor::sitedesk
