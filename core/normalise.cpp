/*
 * Normalises and transliterates text byte by byte with a single table of code-page-850 letters.
 * The table is expanded once into two 256-entry lookups, which the private helpers read and the
 * public routines wrap. Routines that keep or shorten the text work in place; those that can
 * lengthen it build a second string and swap. The table is indexed by 850 codes, so ANSI text has
 * to be converted first and back afterwards, as NormaliseName and MakeAsciiName do.
 */
#include "core/normalise.h"

#include <array>

#include "platform/codepage/codepage.h"
#include "platform/text/text.h"

namespace qor::core {
namespace {

// The code-page-850 letters: the code NormaliseKey folds them onto (0: none),
// and their digraph, single base letter (file names), base letter keeping
// C, c, y, and four-character code ("" gives "_").
struct Letter {
  unsigned char code;
  // 0 can serve as the marker because no letter folds onto byte 0; such a letter stays as it is.
  unsigned char fold;
  const char* digraph;
  char base;
  char plainBase;
  const char* mark;
};

// Normalise folds just once, so a fold target must itself have fold 0; otherwise normalising a key
// twice would change it again. Each code may appear once, since a later entry would replace the
// earlier one in the lookup.
constexpr Letter kLetters[] = {
    {0x80, 0, "_", '_', 'C', "#Cd#"},  // Ç
    {0x81, 0x9A, "ue", 'u', 'u', "#uu#"},  // ü
    {0x82, 0x90, "e", 'e', 'e', "#es#"},  // é
    {0x83, 0xB6, "a", 'a', 'a', "#ac#"},  // â
    {0x84, 0x8E, "ae", 'a', 'a', "#au#"},  // ä
    {0x85, 0xB7, "a", 'a', 'a', "#ag#"},  // à
    {0x86, 0x8F, "aa", 'a', 'a', "#aa#"},  // å
    {0x87, 0x80, "_", '_', 'c', "#cd#"},  // ç
    {0x88, 0xD2, "e", 'e', 'e', "#ec#"},  // ê
    {0x89, 0xD3, "e", 'e', 'e', "#eu#"},  // ë
    {0x8A, 0xD4, "e", 'e', 'e', "#eg#"},  // è
    {0x8B, 0xD8, "i", 'i', 'i', "#iu#"},  // ï
    {0x8C, 0xD7, "i", 'i', 'i', "#ic#"},  // î
    {0x8D, 0xDE, "i", 'i', 'i', "#ig#"},  // ì
    {0x8E, 0, "AE", 'A', 'A', "#Au#"},  // Ä
    {0x8F, 0, "AA", 'A', 'A', "#Aa#"},  // Å
    {0x90, 0, "E", 'E', 'E', "#Es#"},  // É
    {0x91, 0x92, "ae", 'a', 'a', "#ae#"},  // æ
    {0x92, 0, "AE", 'A', 'A', "#Ae#"},  // Æ
    {0x93, 0xE2, "o", 'o', 'o', "#oc#"},  // ô
    {0x94, 0x99, "oe", 'o', 'o', "#ou#"},  // ö
    {0x95, 0xE3, "o", 'o', 'o', "#og#"},  // ò
    {0x96, 0xEA, "u", 'u', 'u', "#uc#"},  // û
    {0x97, 0xEB, "u", 'u', 'u', "#ug#"},  // ù
    {0x98, 0, "_", '_', 'y', "#yu#"},  // ÿ
    {0x99, 0, "OE", 'O', 'O', "#Ou#"},  // Ö
    {0x9A, 0, "UE", 'U', 'U', "#Uu#"},  // Ü
    {0x9B, 0x9D, "o", 'o', 'o', "#oe#"},  // ø
    {0x9D, 0, "OE", 'O', 'O', "#Oe#"},  // Ø
    {0xA0, 0xB5, "a", 'a', 'a', "#as#"},  // á
    {0xA1, 0xD6, "i", 'i', 'i', "#is#"},  // í
    {0xA2, 0xE0, "o", 'o', 'o', "#os#"},  // ó
    {0xA3, 0xE9, "u", 'u', 'u', "#us#"},  // ú
    {0xA4, 0xA5, "n", 'n', 'n', "#nt#"},  // ñ
    {0xA5, 0, "N", 'N', 'N', "#Nt#"},  // Ñ
    {0xB5, 0, "A", 'A', 'A', "#As#"},  // Á
    {0xB6, 0, "A", 'A', 'A', "#Ac#"},  // Â
    {0xB7, 0, "A", 'A', 'A', "#Ag#"},  // À
    {0xC6, 0xC7, "a", 'a', 'a', "#at#"},  // ã
    {0xC7, 0, "A", 'A', 'A', "#At#"},  // Ã
    {0xD0, 0xD1, "d", 'd', 'd', ""},  // ð
    {0xD1, 0, "D", 'D', 'D', ""},  // Ð
    {0xD2, 0, "E", 'E', 'E', "#Ec#"},  // Ê
    {0xD3, 0, "E", 'E', 'E', "#Eu#"},  // Ë
    {0xD4, 0, "E", 'E', 'E', "#Eg#"},  // È
    {0xD6, 0, "I", 'I', 'I', "#Is#"},  // Í
    {0xD7, 0, "I", 'I', 'I', "#Ic#"},  // Î
    {0xD8, 0, "I", 'I', 'I', "#Iu#"},  // Ï
    {0xDE, 0, "I", 'I', 'I', "#Ig#"},  // Ì
    {0xE0, 0, "O", 'O', 'O', "#Os#"},  // Ó
    {0xE1, 0, "ss", 'B', 'B', "#ss#"},  // ß
    {0xE2, 0, "O", 'O', 'O', "#Oc#"},  // Ô
    {0xE3, 0, "O", 'O', 'O', "#Og#"},  // Ò
    {0xE4, 0xE5, "o", 'o', 'o', "#ot#"},  // õ
    {0xE5, 0, "O", 'O', 'O', "#Ot#"},  // Õ
    {0xE7, 0, "P", 'P', 'P', ""},  // þ
    {0xE8, 0xE7, "p", 'p', 'p', ""},  // Þ
    {0xE9, 0, "U", 'U', 'U', "#Us#"},  // Ú
    {0xEA, 0, "U", 'U', 'U', "#Uc#"},  // Û
    {0xEB, 0, "U", 'U', 'U', "#Ug#"},  // Ù
    {0xEC, 0xED, "y", 'y', 'y', "#ys#"},  // ý
    {0xED, 0, "Y", 'Y', 'Y', "#Ys#"},  // Ý
};

struct Tables {
  std::array<unsigned char, 256> fold{};
  std::array<const Letter*, 256> letter{};
  Tables() {
    // Identity first, so bytes without a fold pass through unchanged; the loop below then
    // overrides the folded letters.
    for (int i = 0; i < 256; ++i) fold[i] = static_cast<unsigned char>(i);
    for (const Letter& l : kLetters) {
      // Points into kLetters, which lives as long as the program. Codes not listed keep a null
      // pointer, the sign for "_" in the transliterations.
      letter[l.code] = &l;
      if (l.fold) fold[l.code] = l.fold;
    }
  }
};

const Tables& T() {
  // Built on the first call and constant from then on; the language makes this initialisation
  // happen once even with several threads.
  static const Tables t;
  return t;
}

// Where char is signed, 0x81 would be -127 and index outside the tables; every lookup therefore
// goes through this.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Compacts in place: out never passes the reading position, so no unread byte is overwritten. With
// upper set, "M", 0x81, " ", "l" becomes "M", 0x9A, "L".
void Normalise(std::string& text, bool upper) {
  const Tables& t = T();
  std::size_t out = 0;
  for (char c : text) {
    unsigned char b = U(c);
    // Drops control characters and blanks anywhere in the text, not only at its ends; 127 stays.
    if (b <= 32) continue;
    // Folding does not depend on upper, so even the form that keeps the case of a-z turns 0x81
    // into 0x9A.
    b = t.fold[b];
    if (upper && b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    text[out++] = static_cast<char>(b);
  }
  text.resize(out);
}

void Cut(std::string& text, std::size_t capacity) {
  // The test matters: resize alone would pad a shorter text with zero bytes.
  if (text.size() > capacity) text.resize(capacity);
}

// One letter per byte: base or plainBase column.
void BaseLetters(std::string& text, bool plain) {
  const Tables& t = T();
  for (char& c : text) {
    unsigned char b = U(c);
    if (b < 128) continue;
    const Letter* l = t.letter[b];
    c = l ? (plain ? l->plainBase : l->base) : '_';
  }
}

// Spelt-out ASCII ranges, so the answer does not vary with the locale and is false for bytes of
// 128 and more.
bool IsAsciiLetterOrDigit(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

}  // namespace

void NormaliseKey(std::string& text) { Normalise(text, true); }

void NormaliseKey(std::string& text, std::size_t capacity) {
  // Cut after normalising, so removed blanks do not use up capacity: "a b c d" at 3 gives "ABC",
  // where cutting first would give "AB".
  Normalise(text, true);
  Cut(text, capacity);
}

std::string NormalisedKey(std::string_view text) {
  std::string s(text);
  Normalise(s, true);
  return s;
}

// ANSI ü travels 0xFC, 0x81, 0x9A, 0xDC. Without the first step 0xFC would be looked up as an 850
// code and not be recognised as that letter.
void NormaliseName(std::string& text) {
  if (text.empty()) return;
  AnsiToOemText(text);
  NormaliseKey(text);
  OemToAnsiText(text);
}

void NormaliseKeepCase(std::string& text) { Normalise(text, false); }

// Expects 850 text and uses no table; bytes other than A-Z and the three letters below pass
// unchanged.
void LowerNational(std::string& text) {
  for (char& c : text) {
    unsigned char b = U(c);
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(b - 'A' + 'a');
    else if (b == 0x8E) c = static_cast<char>(0x84);
    else if (b == 0x8F) c = static_cast<char>(0x86);
    else if (b == 0x99) c = static_cast<char>(0x94);
  }
}

void AnsiToOemText(std::string& text) { text = platform::codepage::AnsiToOem(text); }
void OemToAnsiText(std::string& text) { text = platform::codepage::OemToAnsi(text); }

void TransliterateDigraphs(std::string& text) {
  const Tables& t = T();
  // A separate string, because one byte can become two and writing in place would overrun bytes
  // not yet read.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = U(c);
    if (b < 128) {
      out += c;
    } else if (const Letter* l = t.letter[b]) {
      out += l->digraph;
    } else {
      out += '_';
    }
  }
  text.swap(out);
}

void TransliterateDigraphs(std::string& text, std::size_t capacity) {
  // The capacity applies to the expanded text and may split a digraph: three ü at 5 give "ueueu".
  TransliterateDigraphs(text);
  Cut(text, capacity);
}

void AsciiBaseLetters(std::string& text) { BaseLetters(text, false); }
void TransliterateBase(std::string& text) { BaseLetters(text, true); }

void TransliterateCodes(std::string& text, std::size_t capacity) {
  const Tables& t = T();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = U(c);
    if (b < 128) {
      out += c;
    } else if (const Letter* l = t.letter[b]; l && *l->mark) {
      // Reached only for a listed letter that has a code; ð, listed with an empty one, gets "_"
      // just like an unlisted byte.
      out += l->mark;
    } else {
      out += '_';
    }
  }
  text.swap(out);
  // Can end in the middle of a code: two ü at 6 give "#uu##u".
  Cut(text, capacity);
}

// Transliteration has to stand between the two conversions, since it reads 850 codes.
void MakeAsciiName(std::string& text, bool digraphs) {
  AnsiToOemText(text);
  if (digraphs) TransliterateDigraphs(text);
  else AsciiBaseLetters(text);
  OemToAnsiText(text);
}

// Scans up to the first byte not allowed and keeps what lies before it; if that is the first byte,
// the result is empty.
void CutAtInvalidAddressChar(std::string& address, std::size_t capacity) {
  bool inDomain = false;
  std::size_t i = 0;
  for (; i < address.size(); ++i) {
    unsigned char b = U(address[i]);
    bool ok;
    // High bytes are accepted whatever their code page, so national letters survive on both sides
    // of the "@".
    if (b >= 128 || IsAsciiLetterOrDigit(b)) {
      ok = true;
    } else if (b == '(' || b == ')') {
      // Parentheses may stand only before the first "@": "smith(sales)@host.com" stays whole,
      // "smith@host(sales).com" ends at "smith@host".
      ok = !inDomain;
    } else {
      switch (b) {
        case '#': case '&': case '\'': case '+': case ',': case '-': case '.': case '/':
        case '=': case '_': case '`': case '~': case '@':
          ok = true;
          break;
        default:
          ok = false;   // controls, blank, ! " $ % * : ; < > ? [ \ ] ^ { | } and 127
      }
    }
    if (!ok) break;
    // Never reset, so a further "@" is accepted but does not allow parentheses again.
    if (b == '@') inDomain = true;
  }
  // When no byte was refused, i equals the length and nothing is cut.
  address.resize(i);
  Cut(address, capacity);
}

}  // namespace qor::core
