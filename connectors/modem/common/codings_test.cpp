/*
 * Checks the text codings with tables of input and expected output, printing the input of a row
 * that fails. The rows lean on the edges: a cut-off escape, lower-case digits, an empty string and
 * bytes that decode to an escape sign.
 */
#include "connectors/modem/common/codings.h"

#include <gtest/gtest.h>

namespace qor::connectors::modem {
namespace {

TEST(ModemCodings, CaretNotation) {
  // "^[" is 91 - 64 = 27, the escape character, and "^@" is 64 - 64 = 0, which must survive as a
  // one-byte string.
  const struct {
    std::string in, out;
  } cases[] = {
      {"AT^M", "AT\r"},   {"at^m", "at\r"},        {"^^", std::string(1, 30)},
      {"AB^", "AB^"},     {"^[x", "\x1b" "x"},     {"", ""},
      {"A^MB^J", "A\rB\n"}, {"^@", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCaretNotation(c.in), c.out) << c.in;
}

TEST(ModemCodings, PercentEscapes) {
  // "%2541" shows the single pass: "%25" gives "%", then "41" is copied.
  const struct {
    std::string in, out;
  } cases[] = {
      {"A%41%", "AA"},      {"%4G", "%4G"},     {"50%", "50"},       {"%0D%0A", "\r\n"},
      {"%41%42", "AB"},     {"%4a", "%4a"},     {"%%41", "%A"},      {"%2541", "%41"},
      {"%", ""},            {"ab", "ab"},       {"%4", "%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePercentEscapes(c.in), c.out) << c.in;
}

TEST(ModemCodings, HexPairAndTrailingNonDigits) {
  std::uint8_t b = 0;
  EXPECT_TRUE(DecodeHexPair('F', 'F', &b));
  EXPECT_EQ(b, 255);
  EXPECT_TRUE(DecodeHexPair('0', 'D', &b));
  EXPECT_EQ(b, 13);
  EXPECT_FALSE(DecodeHexPair('f', 'f', &b));
  EXPECT_FALSE(DecodeHexPair('G', '0', &b));
  EXPECT_EQ(StripTrailingNonDigits("30 sec"), "30");
  EXPECT_EQ(StripTrailingNonDigits("abc"), "");
  EXPECT_EQ(StripTrailingNonDigits("5 \""), "5");
  EXPECT_EQ(StripTrailingNonDigits("1a2b"), "1a2");
}

}  // namespace
}  // namespace qor::connectors::modem
