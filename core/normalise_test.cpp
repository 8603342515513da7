/*
 * Checks the normalising and transliterating routines against expected bytes written out here. One
 * table covers the listed 850 letters one at a time; the other tests take unlisted bytes, whole
 * keys, ANSI names, capacities, addresses and empty text. The routines change their argument in
 * place, so a test builds a fresh string before each independent check. High bytes are given as
 * hex escapes, which keeps the expectations independent of the encoding of the source.
 */
#include "core/normalise.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"

namespace qor::core {
namespace {

// A one-byte string with an explicit length, made from a code rather than from a character
// literal.
std::string B(unsigned char c) { return std::string(1, static_cast<char>(c)); }

// Every letter of the code-page-850 table: what NormaliseKey folds it onto
// (0: unchanged) and its four transliterations.
struct Row {
  unsigned char code;
  unsigned char fold;
  const char* digraph;
  const char* base;
  const char* plainBase;
  // The expected output, hence "_" for a letter without a code, where the table behind the routine
  // holds an empty string.
  const char* mark;
};

// Written out in full and not derived from the table under test, so a change made on one side only
// is noticed.
constexpr Row kRows[] = {
    {0x80, 0, "_", "_", "C", "#Cd#"},
    {0x81, 0x9A, "ue", "u", "u", "#uu#"},
    {0x82, 0x90, "e", "e", "e", "#es#"},
    {0x83, 0xB6, "a", "a", "a", "#ac#"},
    {0x84, 0x8E, "ae", "a", "a", "#au#"},
    {0x85, 0xB7, "a", "a", "a", "#ag#"},
    {0x86, 0x8F, "aa", "a", "a", "#aa#"},
    {0x87, 0x80, "_", "_", "c", "#cd#"},
    {0x88, 0xD2, "e", "e", "e", "#ec#"},
    {0x89, 0xD3, "e", "e", "e", "#eu#"},
    {0x8A, 0xD4, "e", "e", "e", "#eg#"},
    {0x8B, 0xD8, "i", "i", "i", "#iu#"},
    {0x8C, 0xD7, "i", "i", "i", "#ic#"},
    {0x8D, 0xDE, "i", "i", "i", "#ig#"},
    {0x8E, 0, "AE", "A", "A", "#Au#"},
    {0x8F, 0, "AA", "A", "A", "#Aa#"},
    {0x90, 0, "E", "E", "E", "#Es#"},
    {0x91, 0x92, "ae", "a", "a", "#ae#"},
    {0x92, 0, "AE", "A", "A", "#Ae#"},
    {0x93, 0xE2, "o", "o", "o", "#oc#"},
    {0x94, 0x99, "oe", "o", "o", "#ou#"},
    {0x95, 0xE3, "o", "o", "o", "#og#"},
    {0x96, 0xEA, "u", "u", "u", "#uc#"},
    {0x97, 0xEB, "u", "u", "u", "#ug#"},
    {0x98, 0, "_", "_", "y", "#yu#"},
    {0x99, 0, "OE", "O", "O", "#Ou#"},
    {0x9A, 0, "UE", "U", "U", "#Uu#"},
    {0x9B, 0x9D, "o", "o", "o", "#oe#"},
    {0x9D, 0, "OE", "O", "O", "#Oe#"},
    {0xA0, 0xB5, "a", "a", "a", "#as#"},
    {0xA1, 0xD6, "i", "i", "i", "#is#"},
    {0xA2, 0xE0, "o", "o", "o", "#os#"},
    {0xA3, 0xE9, "u", "u", "u", "#us#"},
    {0xA4, 0xA5, "n", "n", "n", "#nt#"},
    {0xA5, 0, "N", "N", "N", "#Nt#"},
    {0xB5, 0, "A", "A", "A", "#As#"},
    {0xB6, 0, "A", "A", "A", "#Ac#"},
    {0xB7, 0, "A", "A", "A", "#Ag#"},
    {0xC6, 0xC7, "a", "a", "a", "#at#"},
    {0xC7, 0, "A", "A", "A", "#At#"},
    {0xD0, 0xD1, "d", "d", "d", "_"},
    {0xD1, 0, "D", "D", "D", "_"},
    {0xD2, 0, "E", "E", "E", "#Ec#"},
    {0xD3, 0, "E", "E", "E", "#Eu#"},
    {0xD4, 0, "E", "E", "E", "#Eg#"},
    {0xD6, 0, "I", "I", "I", "#Is#"},
    {0xD7, 0, "I", "I", "I", "#Ic#"},
    {0xD8, 0, "I", "I", "I", "#Iu#"},
    {0xDE, 0, "I", "I", "I", "#Ig#"},
    {0xE0, 0, "O", "O", "O", "#Os#"},
    {0xE1, 0, "ss", "B", "B", "#ss#"},
    {0xE2, 0, "O", "O", "O", "#Oc#"},
    {0xE3, 0, "O", "O", "O", "#Og#"},
    {0xE4, 0xE5, "o", "o", "o", "#ot#"},
    {0xE5, 0, "O", "O", "O", "#Ot#"},
    {0xE7, 0, "P", "P", "P", "_"},
    {0xE8, 0xE7, "p", "p", "p", "_"},
    {0xE9, 0, "U", "U", "U", "#Us#"},
    {0xEA, 0, "U", "U", "U", "#Uc#"},
    {0xEB, 0, "U", "U", "U", "#Ug#"},
    {0xEC, 0xED, "y", "y", "y", "#ys#"},
    {0xED, 0, "Y", "Y", "Y", "#Ys#"},
};

TEST(NormaliseTest, EveryLetterOfTheTable) {
  int folded = 0;
  for (const Row& r : kRows) {
    // The cast to int makes the trace print a number; an unsigned char would be streamed as a raw
    // character.
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(r.code));
    std::string s = B(r.code);
    NormaliseKey(s);
    // A fold of 0 means the byte has to come back unchanged.
    EXPECT_EQ(s, B(r.fold ? r.fold : r.code));
    folded += r.fold != 0;

    s = B(r.code);
    // Same expectation as above, because the two routines differ only for a-z.
    NormaliseKeepCase(s);
    EXPECT_EQ(s, B(r.fold ? r.fold : r.code));

    s = B(r.code);
    TransliterateDigraphs(s);
    EXPECT_EQ(s, r.digraph);
    s = B(r.code);
    AsciiBaseLetters(s);
    EXPECT_EQ(s, r.base);
    s = B(r.code);
    TransliterateBase(s);
    EXPECT_EQ(s, r.plainBase);
    s = B(r.code);
    // 255 is far above the four characters of a code, so no cut can hide a wrong one.
    TransliterateCodes(s, 255);
    EXPECT_EQ(s, r.mark);
  }
  // Guards the expected table itself: dropping a row with a fold, or adding one, changes the count
  // of 30 pairs.
  EXPECT_EQ(folded, 30);
}

TEST(NormaliseTest, BytesOutsideTheTable) {
  // Unlisted high bytes stay in NormaliseKey and become "_" elsewhere;
  // ASCII passes the transliterations unchanged.
  for (unsigned char c : {0x9C, 0x9E, 0xB0, 0xC4, 0xDB, 0xFF}) {
    std::string s = B(c);
    NormaliseKey(s);
    EXPECT_EQ(s, B(c));
    // The plus turns each lambda into a plain function pointer, which gives the list a single
    // element type. The lambdas also settle which overload is meant and supply the capacity.
    for (auto f : {+[](std::string& t) { TransliterateDigraphs(t); },
                   +[](std::string& t) { AsciiBaseLetters(t); },
                   +[](std::string& t) { TransliterateBase(t); },
                   +[](std::string& t) { TransliterateCodes(t, 255); }}) {
      s = B(c);
      f(s);
      EXPECT_EQ(s, "_") << std::hex << int(c);
    }
  }
  // Blanks stay here, in contrast to NormaliseKey; transliteration touches only bytes of 128 and
  // more.
  std::string ascii = "Az09 .-_@";
  TransliterateDigraphs(ascii);
  AsciiBaseLetters(ascii);
  EXPECT_EQ(ascii, "Az09 .-_@");
}

// Blanks vanish inside a key as well as round it, so "[NETWORK: Intranet 1]" and
// "[NETWORK:INTRANET1]" compare equal. In the third case tab, return, 0x01 and the blank go, while
// 0x7F stays. The keepCase column shows that national letters fold even where a-z keep their case.
TEST(NormaliseTest, Keys) {
  struct Case {
    const char* in;
    const char* key;
    const char* keepCase;
  } cases[] = {
      {"  Dir = c:\\gate  ", "DIR=C:\\GATE", "Dir=c:\\gate"},
      {"[NETWORK: Intranet 1]", "[NETWORK:INTRANET1]", "[NETWORK:Intranet1]"},
      {"\t\r\x01 x\x7F", "X\x7F", "x\x7F"},
      {"M\x81ller", "M\x9ALLER", "M\x9Aller"},
      {"\xE7\xE8", "\xE7\xE7", "\xE7\xE7"},   // both thorns compare equal
      {"\xE4", "\xE5", "\xE5"},               // ANSI a umlaut passes the same table
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const Case& c : cases) {
    std::string k = c.in, kc = c.in;
    NormaliseKey(k);
    NormaliseKeepCase(kc);
    EXPECT_EQ(k, c.key) << c.in;
    EXPECT_EQ(kc, c.keepCase) << c.in;
    // The copying form has to agree with the one that works in place.
    EXPECT_EQ(NormalisedKey(c.in), c.key);
  }
  std::string cut = "a b c d";
  // Four letters remain once the blanks are gone, and the cut to 3 then drops the "D".
  NormaliseKey(cut, 3);
  EXPECT_EQ(cut, "ABC");
}

// The ASCII helper leaves the national letters alone. LowerNational then turns 0x8E, 0x8F and 0x99
// into 0x84, 0x86 and 0x94, while the 0x84 already present stays.
TEST(NormaliseTest, CaseHelpers) {
  std::string s = "abc\x84xyZ\x8E\x8F\x99";
  platform::text::UpperAsciiInPlace(s);
  EXPECT_EQ(s, "ABC\x84XYZ\x8E\x8F\x99");
  LowerNational(s);
  EXPECT_EQ(s, "abc\x84xyz\x84\x86\x94");
}

TEST(NormaliseTest, NamesInTheAnsiCodePage) {
  // ANSI "Müller Ørsted": to OEM, normalised, back.
  std::string name = "M\xFCller \xD8rsted";
  NormaliseName(name);
  // 0xFC comes back as the capital 0xDC and the blank is gone; 0xD8, a capital already, survives
  // the trip through the OEM code page unchanged.
  EXPECT_EQ(name, "M\xDCLLER\xD8RSTED");
  std::string empty;
  NormaliseName(empty);
  EXPECT_EQ(empty, "");

  std::string a = "M\xFCller", b = "M\xFCller";
  // The flag chooses between "ue" and "u" for the same ANSI ü.
  MakeAsciiName(a, true);
  MakeAsciiName(b, false);
  EXPECT_EQ(a, "Mueller");
  EXPECT_EQ(b, "Muller");
}

TEST(NormaliseTest, MullerInEveryForm) {
  std::string d = "M\x81ller", a = d, c = d;
  TransliterateDigraphs(d);
  AsciiBaseLetters(a);
  TransliterateCodes(c, 255);
  EXPECT_EQ(d, "Mueller");
  EXPECT_EQ(a, "Muller");
  EXPECT_EQ(c, "M#uu#ller");

  std::string cut = "\x81\x81\x81";
  // Six characters after expansion, cut to 5, so the last digraph loses its second letter.
  TransliterateDigraphs(cut, 5);
  EXPECT_EQ(cut, "ueueu");
  cut = "\x81\x81";
  // Eight characters after expansion, cut to 6: the second code stays open.
  TransliterateCodes(cut, 6);
  EXPECT_EQ(cut, "#uu##u");
}

// The first cases show that a blank ends the address and that parentheses are refused only after
// the "@"; the following ones run through the accepted signs, high bytes and the refused
// characters. With capacity 4 the cut falls before the "@". The literal with 0x7F is split in two
// because "b" would otherwise be read as a further hex digit.
TEST(NormaliseTest, CutAtInvalidAddressChar) {
  struct Case {
    const char* in;
    std::size_t capacity;
    const char* out;
  } cases[] = {
      {"john.smith@QOR {smtp:j@x.com}", 255, "john.smith@QOR"},
      {"smith(sales)@host.com", 255, "smith(sales)@host.com"},
      {"smith@host(sales).com", 255, "smith@host"},
      {"smith@host.com;", 255, "smith@host.com"},
      {"a#&'+,-./=_`~z@b", 255, "a#&'+,-./=_`~z@b"},
      {"m\xFCller@h\xE9.se", 255, "m\xFCller@h\xE9.se"},
      {"a!b", 255, "a"},  {"a\"b", 255, "a"}, {"a$b", 255, "a"}, {"a%b", 255, "a"},
      {"a*b", 255, "a"},  {"a:b", 255, "a"},  {"a<b", 255, "a"}, {"a>b", 255, "a"},
      {"a?b", 255, "a"},  {"a[b", 255, "a"},  {"a\\b", 255, "a"}, {"a]b", 255, "a"},
      {"a^b", 255, "a"},  {"a{b", 255, "a"},  {"a|b", 255, "a"}, {"a}b", 255, "a"},
      {"a\x7F" "b", 255, "a"}, {"a\tb", 255, "a"},
      {"abcdef@ghi", 4, "abcd"},
      {"", 255, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    CutAtInvalidAddressChar(s, c.capacity);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// A single string passes through the routines in turn, so a byte added by one of them would have
// to be removed by another to go unnoticed. The capacities of 10 also show that a limit above the
// length does not pad the text.
TEST(NormaliseTest, EmptyStaysEmpty) {
  std::string s;
  NormaliseKey(s);
  NormaliseKeepCase(s);
  platform::text::UpperAsciiInPlace(s);
  LowerNational(s);
  TransliterateDigraphs(s);
  AsciiBaseLetters(s);
  TransliterateBase(s);
  TransliterateCodes(s, 10);
  MakeAsciiName(s, true);
  AnsiToOemText(s);
  OemToAnsiText(s);
  CutAtInvalidAddressChar(s, 10);
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace qor::core
