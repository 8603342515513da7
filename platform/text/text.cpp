/*
 * Texts are compared by folding bytes as they are read, without building folded copies, and
 * trimmed by narrowing a view from its ends. The returned views point into the caller's text, so
 * that text must outlive them and stay unchanged. The space, tab and control trims share one loop
 * and differ in the predicate, as the two orderings share one comparison and differ in the fold.
 */
#include "platform/text/text.h"

namespace qor::platform::text {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  UpperAsciiInPlace(out);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  LowerAsciiInPlace(out);
  return out;
}

void UpperAsciiInPlace(std::string& text) {
  // A char argument picks the single-character overload from the header, so this does not call the
  // string version above.
  for (char& c : text) c = UpperAscii(c);
}

void LowerAsciiInPlace(std::string& text) {
  for (char& c : text) c = LowerAscii(c);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The length test must come first: for RCP against .RCP the subtraction 3 - 4 would wrap round
  // to a huge start position.
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool IsAllBlanks(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

namespace {

unsigned char FoldCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  // The small letters sit 0x20 above their capitals: 0xE4 becomes 0xC4. 0xFF is left out because
  // 0xDF, 0x20 below it, is another letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

template <typename Fold>
bool LessFolded(std::string_view a, std::string_view b, Fold fold) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // Reached when one text is the start of the other: AB comes before abc, and equal texts give
  // false both ways, as sorting requires.
  return a.size() < b.size();
}

template <typename Drop>
std::string_view TrimWith(std::string_view text, bool leading, bool trailing, Drop drop) {
  while (leading && !text.empty() && drop(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (trailing && !text.empty() && drop(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool IsSpace(unsigned char c) { return c == ' '; }

}  // namespace

bool LessNoCaseCp1252(std::string_view a, std::string_view b) { return LessFolded(a, b, FoldCp1252); }

bool LessNoCase(std::string_view a, std::string_view b) {
  return LessFolded(a, b, [](unsigned char c) { return static_cast<unsigned char>(UpperAscii(static_cast<char>(c))); });
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) { return TrimTrailingBlanks(TrimLeadingBlanks(text)); }

// The view points into text, so it is copied to a new string before text is replaced.
void TrimBlanksInPlace(std::string& text) { text = std::string(TrimBlanks(text)); }

// Only the end is cut, so the kept part is a prefix and resizing is enough.
void TrimTrailingBlanksInPlace(std::string& text) { text.resize(TrimTrailingBlanks(text).size()); }

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsBlank(c)) out += c;
  return out;
}

std::string_view TrimSpaces(std::string_view text) { return TrimWith(text, true, true, IsSpace); }
std::string_view TrimLeadingSpaces(std::string_view text) { return TrimWith(text, true, false, IsSpace); }
std::string_view TrimTrailingSpaces(std::string_view text) { return TrimWith(text, false, true, IsSpace); }
void TrimTrailingSpacesInPlace(std::string& text) { text.resize(TrimTrailingSpaces(text).size()); }

std::string_view TrimTrailingSpacesAndTabs(std::string_view text) {
  return TrimWith(text, false, true, [](unsigned char c) { return IsSpaceOrTab(static_cast<char>(c)); });
}

std::string_view TrimControlsAndSpaces(std::string_view text) {
  return TrimWith(text, true, true, [](unsigned char c) { return c <= 0x20; });
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Steps over the LF: with an LF at 1 the next line starts at 2. After a last line without LF,
    // start is past the size and the loop ends.
    start = end + 1;
  }
  return lines;
}

}  // namespace qor::platform::text
