/*
 * Text functions that mostly edit the caller's string in place, two that open boxes and help, and
 * a pair that turns password bytes into printable symbols and back. SplitPath relies on
 * StripTrailingChar, and RemoveChar is ReplaceChar with a zero replacement. The packing pair
 * shares one alphabet, in which a symbol's position is its 6-bit value, so changing its order
 * makes texts packed earlier unreadable.
 */
#include "core/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/check_file.h"
#include "core/gateway_state.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

// The password alphabet: 64 distinct printable characters, "=" not among
// them (it ends a packed text).
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SymbolIndex(char c) {
  auto pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

// Walks back one backslash per round. For C:\GATE\SUB\FILE.TXT with n = 2, pos goes to 11 and then
// 7, so the tail is SUB\FILE.TXT and the path C:\GATE. With n = 0 the tail is left untouched.
void SplitPath(std::string& path, int n, std::string& tail) {
  StripTrailingChar(path, '\\');
  if (n <= 0) return;
  std::size_t pos = path.size();
  for (int i = 0; i < n; ++i) {
    // The last backslash found was the first character; pos - 1 would wrap around and search the
    // whole text again.
    if (pos == 0) {
      tail.clear();
      return;
    }
    auto found = path.rfind('\\', pos - 1);
    if (found == std::string::npos) {
      tail.clear();   // fewer than n backslashes: nothing to split off
      return;
    }
    pos = found;
  }
  tail = path.substr(pos + 1, 255);
  path.resize(pos);
}

int CountChar(char ch, std::string_view text) {
  int n = 0;
  for (char c : text) n += c == ch;
  return n;
}

void StripTrailingChar(std::string& text, char ch) {
  while (!text.empty() && text.back() == ch) text.pop_back();
}

void RemoveChar(std::string& text, char ch) { ReplaceChar(text, ch, '\0'); }

int ReplaceChar(std::string& text, char ch, char replacement) {
  int count = 0;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ch) {
      ++count;
      if (replacement != '\0') out += replacement;
    } else {
      out += c;
    }
  }
  text.swap(out);
  return count;
}

bool IsInteger(std::string_view text) {
  std::size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i >= text.size()) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Stopping here keeps v far from 64-bit overflow however long the text is. The limit is one
    // above the positive maximum because -2147483648 is valid; the return line turns that value
    // down without a minus sign.
    if (v > 2147483648LL) return false;
  }
  return neg || v <= 2147483647LL;
}

int ShowMessageBox(std::string_view text, std::string_view caption, platform::ui::Icon icon,
                   platform::ui::Buttons buttons) {
  return platform::ui::MessageBox(text, caption, icon, buttons);
}

void ShowHelp(const GatewayState& state, int context) {
  const std::string helpFile = state.Path("QOR3.HLP");
  // CheckFile runs first, so a missing file is reported even when context is negative and no topic
  // would open.
  if (CheckFile(state, helpFile, true, true) == 0 && context >= 0) platform::ui::ShowHelp(helpFile, context);
}

int PackPassword(std::string_view bytes, std::string& text, std::size_t capacity) {
  text.clear();
  std::size_t i = 0;
  auto sym = [&](std::uint32_t v) { text += kAlphabet[v & 0x3F]; };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                      (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                      static_cast<std::uint8_t>(bytes[i + 2]);
    sym(v >> 18); sym(v >> 12); sym(v >> 6); sym(v);
  }
  // One or two bytes left over are padded with zero bits to a multiple of six. The single byte "a"
  // is 97, shifted to 1552, which gives symbols 24 and 16: "YQ". No "=" is added.
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 4;
    sym(v >> 6); sym(v);
  } else if (rest == 2) {
    std::uint32_t v = ((static_cast<std::uint8_t>(bytes[i]) << 8) |
                       static_cast<std::uint8_t>(bytes[i + 1])) << 2;
    sym(v >> 12); sym(v >> 6); sym(v);
  }
  if (text.size() > capacity) text.resize(capacity);
  return 0;
}

int UnpackPassword(std::string_view text, std::string& bytes, std::size_t capacity) {
  bytes.clear();
  if (auto eq = text.find('='); eq != std::string_view::npos) text = text.substr(0, eq);
  int result = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::size_t n = std::min<std::size_t>(4, text.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int idx = k < n ? SymbolIndex(text[i + k]) : 0;
      if (idx < 0) {
        // A bad symbol counts as zero and decoding goes on, so bytes is filled even when -1 is
        // returned.
        result = -1;
        idx = 0;
      }
      v = (v << 6) | static_cast<std::uint32_t>(idx);
    }
    // n symbols carry n*6 bits: 4 -> 3 bytes, 3 -> 2, 2 -> 1, 1 -> none.
    std::size_t out = n == 4 ? 3 : n - 1;
    for (std::size_t k = 0; k < out; ++k) bytes += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
  }
  if (bytes.size() > capacity) bytes.resize(capacity);
  return result;
}

}  // namespace qor::core
