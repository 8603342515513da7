// Fixed tables of code pages 850 and 1252 (upper halves; the lower half is
// ASCII in both) and the conversions between them and to UTF-8.
#include "platform/codepage/codepage.h"

#include <array>

namespace qor::platform::codepage {
namespace {

// Indexed by the byte less 0x80: byte 0x81 is entry 1, U+00FC.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The five unassigned bytes (81, 8D, 8F, 90, 9D) stand for the C1 control
// of the same number, so that every byte survives a round trip.
constexpr std::array<char16_t, 128> kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Nearest ASCII form of a character a code page lacks, 0 when there is none.
char NearestAscii(char32_t u) {
  // Mostly the typographic signs and caron letters that 1252 keeps in 0x80..0x9F and 850 lacks;
  // U+0131 and U+2017 serve the other direction.
  switch (u) {
    case 0x201A: return ',';
    case 0x201E: case 0x201C: case 0x201D: return '"';
    case 0x2018: case 0x2019: return '\'';
    case 0x2026: case 0x00B7: return '.';
    case 0x02C6: return '^';
    case 0x2030: return '%';
    case 0x0160: return 'S';
    case 0x0161: return 's';
    case 0x2039: return '<';
    case 0x203A: return '>';
    case 0x0152: return 'O';
    case 0x0153: return 'o';
    case 0x017D: return 'Z';
    case 0x017E: return 'z';
    case 0x0178: return 'Y';
    case 0x2013: case 0x2014: return '-';
    case 0x02DC: return '~';
    case 0x2022: return '*';
    case 0x0131: return 'i';
    case 0x2017: return '=';
    default: break;
  }
  if (u >= 0x2500 && u <= 0x257F) {   // box drawing
    if (u == 0x2500 || u == 0x2550) return '-';
    if (u == 0x2502 || u == 0x2551) return '|';
    // Corners, tees and crossings all become '+'. Shades and blocks start at U+2580, outside this
    // range, and end as '?' in FromUnicode.
    return '+';
  }
  return 0;
}

// The inverse of an upper-half table, indexed by code point, so a lookup is a single array access
// at the price of 64 KB per code page.
struct Reverse {
  std::array<unsigned char, 0x10000> to{};  // 0 = absent
  explicit Reverse(const std::array<char16_t, 128>& table) {
    // Only 128..255 are ever stored, which leaves 0 free to mean absent. For code page 850, entry
    // 1 puts 0x81 at index 0x00FC.
    for (int i = 0; i < 128; ++i) to[table[i]] = static_cast<unsigned char>(128 + i);
  }
};

// Built once, on the first call, and shared from then on; the language makes that first
// construction thread-safe.
const Reverse& ReverseOf850() {
  static const Reverse r(kCp850);
  return r;
}
const Reverse& ReverseOf1252() {
  static const Reverse r(kCp1252);
  return r;
}

// Tries the exact byte first, then the nearest ASCII form, then '?'. Towards 850, U+201C has no
// byte and becomes a plain double quote, while the euro sign U+20AC has neither and becomes '?'.
unsigned char FromUnicode(char32_t u, const Reverse& rev) {
  if (u < 0x80) return static_cast<unsigned char>(u);
  // The range test must come first, as it keeps larger code points from indexing past the table.
  if (u < 0x10000 && rev.to[u] != 0) return rev.to[u];
  char near = NearestAscii(u);
  return near ? static_cast<unsigned char>(near) : static_cast<unsigned char>('?');
}

// Each continuation byte carries six bits below the marker 0x80, and the lead byte holds the rest.
// U+00FC gives 0xC0 | 3 = C3 and 0x80 | 0x3C = BC.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Decodes UTF-8; a malformed sequence gives U+FFFD for its first byte.
template <typename F>
void DecodeUtf8(std::string_view s, F emit) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A stray
    // continuation byte, or one from 0xF8 up, gets 0 and is treated as malformed.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t u = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Checking the whole length here keeps the loop from reading past the end when the text stops
    // inside a sequence.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. C0 AF decodes to 0x2F, which
    // fits in one byte, so its two-byte form is rejected.
    if (ok && ((len == 2 && u < 0x80) || (len == 3 && u < 0x800) || (len == 4 && u < 0x10000) ||
               u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)))
      ok = false;
    if (!ok) {
      emit(U'\uFFFD');
      // Moves on by one byte only, so the following byte is tried as a new start: in E2 82 41 the
      // first two are each replaced and the 'A' survives.
      ++i;
    } else {
      emit(u);
      i += len;
    }
  }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) { return c < 0x80 ? c : kCp1252[c - 0x80]; }
char32_t Cp850ToUnicode(unsigned char c) { return c < 0x80 ? c : kCp850[c - 0x80]; }

// Goes through Unicode: 0x81 in 850 is U+00FC, which is 0xFC in 1252. Characters that 1252 lacks
// are replaced, so the way back does not restore them.
unsigned char OemToAnsiChar(unsigned char c) {
  return c < 0x80 ? c : FromUnicode(Cp850ToUnicode(c), ReverseOf1252());
}
unsigned char AnsiToOemChar(unsigned char c) {
  return c < 0x80 ? c : FromUnicode(Cp1252ToUnicode(c), ReverseOf850());
}

std::string OemToAnsi(std::string_view oem) {
  // One byte always becomes one byte, so the copy is converted in place and keeps its length.
  std::string out(oem);
  for (char& ch : out) ch = static_cast<char>(OemToAnsiChar(static_cast<unsigned char>(ch)));
  return out;
}
std::string AnsiToOem(std::string_view ansi) {
  std::string out(ansi);
  for (char& ch : out) ch = static_cast<char>(AnsiToOemChar(static_cast<unsigned char>(ch)));
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  // A lower bound only: a byte from the upper half takes two or three bytes in UTF-8, and the
  // string grows as needed.
  out.reserve(ansi.size());
  for (char ch : ansi) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}
std::string OemToUtf8(std::string_view oem) {
  std::string out;
  out.reserve(oem.size());
  for (char ch : oem) AppendUtf8(out, Cp850ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

namespace {
// Unlike FromUnicode, this takes no nearest form: a curly quote U+201C becomes '?' in Utf8ToOem,
// although AnsiToOem turns the same character into a plain quote. U+FFFD is in neither table, so
// malformed input also ends as '?'.
std::string FromUtf8(std::string_view utf8, const Reverse& rev) {
  std::string out;
  out.reserve(utf8.size());
  DecodeUtf8(utf8, [&](char32_t u) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x10000 && rev.to[u] != 0) {
      out += static_cast<char>(rev.to[u]);
    } else {
      out += '?';
    }
  });
  return out;
}
}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) { return FromUtf8(utf8, ReverseOf1252()); }
std::string Utf8ToOem(std::string_view utf8) { return FromUtf8(utf8, ReverseOf850()); }

}  // namespace qor::platform::codepage
