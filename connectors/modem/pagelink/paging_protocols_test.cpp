// The paging protocols without a line: text rules, character maps, blocks
// byte for byte, answers; then each protocol's step over a scripted line.
#include "connectors/modem/pagelink/paging_protocols.h"

#include <gtest/gtest.h>

#include "connectors/modem/common/testing/fake_line.h"
#include "connectors/modem/pagelink/paging_settings.h"
#include "platform/clock/clock.h"

namespace qor::connectors::pagelink {
namespace {

const std::string STX(1, kStx), ETX(1, kEtx), CR(1, kCr), LF(1, kLf), TAB(1, kTab), ACK(1, kAck);

TEST(PagingText, RulesPerProtocol) {
  const std::vector<std::string> four(4, std::string(89, 'x') + " ");
  // TAP: each line without its trailing blanks and one blank, while under 200.
  EXPECT_EQ(TapText(four), std::string(89, 'x') + " " + std::string(89, 'x') + " " + std::string(89, 'x'));
  EXPECT_EQ(TapText({std::string(90, 'a'), std::string(90, 'b'), std::string(90, 'c'), "d"}).size(), 272u);
  // M, T, C: 170 characters send 160, as 80 + 80.
  Halves h = UcpText({std::string(170, 'y')});
  EXPECT_EQ(h.first, std::string(80, 'y'));
  EXPECT_EQ(h.second, std::string(80, 'y'));
  h = UcpText({"Hello", "world  "});
  EXPECT_EQ(h.first, "Hello world");
  EXPECT_EQ(h.second, "");
  // CIMD: lines joined by CR, cut to 160.
  EXPECT_EQ(CimdText({"one", "two"}), "one\rtwo\r");
  EXPECT_EQ(CimdText({std::string(170, 'z')}), std::string(160, 'z'));
  // The dialogue's text: blanks between lines, no CR or LF left.
  EXPECT_EQ(TerminalText({"a\rb", "c "}), "a b c");
  EXPECT_EQ(RecipientNumber("<0701234567>"), "0701234567");
  EXPECT_EQ(RecipientNumber("x"), "");
}

TEST(PagingText, CharacterMaps) {
  struct Case {
    std::string in, national, gsm, cimd;
  } cases[] = {
      {"a,b/c", "a.b!c", "a,b/c", "a,b/c"},
      {"\x81\x82\x84\x86", "~@{}", "\x7E\x03\x7B\x0F", "_u\"_e'_a\"_a*"},
      {"\x8E\x8F\x90\x94\x99\x9A", "[]`|\\^", "\x5B\x0E\x1F\x7C\x5C\x5E", "_A\"_A*_E'_o\"_O\"_U\""},
      {"$\x9C\xCF\xE1", "$\x9C\xCF\xE1", "\x02\x01\x24\x1E", "$_L-\xCF_ss"},
      {"\x01~\x7F\xFF", "\x01~\x7F\xFF", "?~??", "\x01~\x7F\xFF"},
      {"\x80\x85\x8A\x8D\x91\x92\x95\x97\x9B\x9D\xA4\xA5\xA8\xAD\xBE\xF5", "", "",
       "_C,_a`_e`_i`_ae_AE_o`_u`_o/_O/_n~_N~_??_!!_Y-_so"},
  };
  for (const Case& c : cases) {
    if (!c.national.empty()) {
      EXPECT_EQ(ToNationalSevenBit(c.in), c.national) << c.in;
    }
    if (!c.gsm.empty()) {
      EXPECT_EQ(ToGsmAlphabet(c.in), c.gsm) << c.in;
    }
    EXPECT_EQ(ToCimdCharacters(c.in), c.cimd) << c.in;
  }
  EXPECT_EQ(HexEncode("Hi\xFF"), "4869FF");
  EXPECT_EQ(ByteSum("\x01\xFF"), 256u);
}

TEST(PagingBlocks, ByteForByte) {
  // The public TAP example, and a byte above 127 leaving as its 7-bit value.
  EXPECT_EQ(TapChecksum(STX + "123" + CR + "ABC" + CR + ETX), "17;");
  EXPECT_EQ(TapBlock("123", "ABC").Bytes(), STX + "123" + CR + "ABC" + CR + ETX + "17;" + CR);
  EXPECT_EQ(TapBlock("123", "AB\xC3").Bytes(), STX + "123" + CR + "ABC" + CR + ETX + "17;" + CR);

  // UCP operation 01: the length counts everything between STX and ETX.
  const std::string h1 = HexEncode("Hello");
  Block op01 = UcpOp01Block("0701234567", "ID7", "pw", h1, "");
  std::string body = op01.Bytes().substr(1, op01.Bytes().size() - 2);
  EXPECT_EQ(body.substr(0, 9), "01/00047/");
  EXPECT_EQ(body.size(), 47u);
  EXPECT_EQ(body, "01/00047/O/01/0701234567/ID7/pw/3/48656C6C6F/" +
                      UcpChecksum("01/00047/O/01/0701234567/ID7/pw/3/", h1, ""));
  EXPECT_EQ(op01.Redacted(), STX + "01/00047/O/01/0701234567/***/**/3/48656C6C6F/" + body.substr(45) + ETX);
  // The checksum: the byte sum of everything before it, the "/" included, mod 256.
  std::uint32_t sum = ByteSum(body.substr(0, body.size() - 2));
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum % 256);
  EXPECT_EQ(body.substr(body.size() - 2), hex);

  // Operation 30, Telia form (ends with CR after ETX) and Comviq form with
  // its transaction numbers.
  std::string telia = UcpOp30TeliaBlock("070", "41", "42").Bytes();
  EXPECT_EQ(telia.substr(0, 37), STX + "01/00038/O/30/070///1//0139////4142/");
  EXPECT_EQ(telia.size() - 3, 38u);
  EXPECT_EQ(telia.substr(telia.size() - 2), ETX + CR);
  EXPECT_EQ(TransactionNumber(1), "01");
  EXPECT_EQ(TransactionNumber(2), "02");
  EXPECT_EQ(TransactionNumber(100), "00");
  std::string comviq = UcpOp30ComviqBlock(TransactionNumber(2), "4670", "i", "p", "41", "").Bytes();
  EXPECT_EQ(comviq.substr(0, 34), STX + "02/00035/O/30/4670/i/p/0//////41/");
  EXPECT_EQ(comviq.size() - 2, 35u);

  // CIMD: login and submit with the fixed "11", ETX and LF.
  Block login = CimdLoginBlock("user", "secret");
  EXPECT_EQ(login.Bytes(), STX + "01" + TAB + "user" + TAB + "secret" + TAB + "11" + ETX + LF);
  EXPECT_EQ(login.Redacted().find("secret"), std::string::npos);
  EXPECT_EQ(CimdSubmitBlock("070", ToCimdCharacters("h\x84j")).Bytes(),
            STX + "03" + TAB + "070" + TAB + "h_a\"j" + TAB + TAB + TAB + "11" + ETX + LF);
}

TEST(PagingAnswers, PositiveOrNot) {
  struct Case {
    const char* answer;
    bool ucp, comviq;
  } cases[] = {
      {"01/00019/R/01/A//6D", true, true},
      {"01/00022/R/01/N/02//06", false, false},
      {"01/00019/R/30/A//6D", true, true},
      {"01/00022/R/30/N/02//06", false, false},
      {"/R/", false, false},
      {"01/00010/O/01/A//", false, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UcpPositive(c.answer), c.ucp) << c.answer;
    EXPECT_EQ(ComviqPositive(c.answer), c.comviq) << c.answer;
  }
  EXPECT_TRUE(CimdPositive(ACK + "01\t"));
  EXPECT_FALSE(CimdPositive("\x15" "01"));
  EXPECT_FALSE(CimdPositive(""));
}

TEST(PagingSettingsRead, ProviderSections) {
  std::vector<std::string> copy = {
      "[Paging]", "Dir=C:\\PAGE", "", "[SMS:SE Telia]", "Tel=0709", "Ext=NRT", "Prot=UCP", "ID=Me ", "PW=Pw",
      "MaxMsg=5", "", "[SMST]", "TEL=1", "PROT=UCP", "", "[SMSV]", "", "[SMS:Other]", "PROT=XYZ", "MAXMSG=no",
      "[SMSE]", "Init=cimd.scr"};
  std::vector<Provider> p = ReadProviders(copy);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].name, "SE Telia");
  EXPECT_EQ(p[0].ext, "NRT");
  EXPECT_EQ(p[0].letter, "M");
  EXPECT_EQ(p[0].id, "Me ");
  EXPECT_EQ(p[0].pw, "Pw");
  EXPECT_EQ(p[0].maxMsg, 5);
  // The old form: its letter, extension and name; PROT wins over the letter.
  EXPECT_EQ(p[1].name, "Telia GSM/SMS");
  EXPECT_EQ(p[1].ext, "NRT");
  EXPECT_EQ(p[1].letter, "M");
  EXPECT_EQ(p[1].maxMsg, 2);
  EXPECT_EQ(p[2].letter, "V");
  EXPECT_EQ(p[2].maxMsg, 2);
  EXPECT_EQ(p[3].letter, "XYZ");
  EXPECT_EQ(p[3].maxMsg, 1000);
  EXPECT_EQ(p[3].ext, "NR");
  EXPECT_EQ(p[4].name, "Europolitan");
  EXPECT_EQ(p[4].letter, "E");
  EXPECT_EQ(p[4].init, "CIMD.SCR");

  // Only a header opens a provider: a comment or a value that mentions one does not.
  copy = {"[Paging]", "Note=see [SMS:Old]", "; [SMS:Gone]", "", " [ SMS:Spaced ]", "Tel=1", "[Other]", "Tel=2"};
  p = ReadProviders(copy);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].tel, "1");
}

// Each step over a scripted line that answers once the block is complete.
class PagingStep : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::Install(&clock_);
    line_.OnWrite([this](std::uint8_t c) {
      written_ += static_cast<char>(c);
      if (written_.size() >= end_.size() && written_.ends_with(end_) && !answer_.empty()) {
        line_.Feed(answer_);
        answer_.clear();
      }
    });
    modem_.Attach(&line_);
  }
  void TearDown() override { platform::clock::Install(nullptr); }
  bool Serve(const std::string& letter, const std::string& end, const std::string& answer,
             const std::vector<std::string>& text, std::string* number, const std::string& ext = "NR") {
    end_ = end;
    answer_ = answer;
    PagingProtocols::Context c;
    c.letter = letter;
    c.ext = ext;
    c.id = "ID";
    c.pw = "PW";
    c.counter = 1;
    c.dialogue = "CONNECT $N OK $M";
    return protocols_.Serve(c, "<0701234567>", text, number);
  }

  platform::clock::ManualClock clock_;
  modem::testing::FakeLine line_;
  modem::ModemLog log_;
  platform::serial::AbortSignal abort_;
  modem::ModemLine modem_{log_, abort_};
  PagingProtocols protocols_{modem_, log_};
  std::string written_, end_, answer_;
};

TEST_F(PagingStep, EachProtocolReadsItsAnswer) {
  struct Case {
    const char* letter;
    std::string end, answer;
    bool sent;
  } cases[] = {
      {"N", CR, "\r\n" + ACK, true},
      {"N", CR, "\r\n\x15", false},
      {"N", CR, "\r\n" + std::string(1, kRs), false},
      {"M", ETX, STX + "01/00019/R/01/A//6D" + ETX, true},
      {"M", ETX, STX + "01/00022/R/01/N/02//06" + ETX, false},
      {"T", ETX + CR, STX + "01/00019/R/30/A//6D" + ETX, true},
      {"C", ETX, STX + "01/00019/R/30/A//6D" + ETX, true},
      {"C", ETX, STX + "01/00019/R/30/N/02//6D" + ETX, false},
      {"E", LF, STX + ACK + "03" + ETX, true},
      {"E", LF, STX + "\x15" + "03" + ETX, false},
      {"M", ETX, STX + std::string(1100, 'x') + ETX, false},   // no answer is that long
      {"M", ETX, "", false},                                   // silence
  };
  for (const Case& c : cases) {
    written_.clear();
    line_.Discard();
    modem_.ClearFailure();
    std::string number;
    EXPECT_EQ(Serve(c.letter, c.end, c.answer, {"Hello"}, &number), c.sent) << c.letter << " " << c.answer;
    EXPECT_EQ(number, "0701234567");
  }
}

TEST_F(PagingStep, ComviqNumbersAndTheDialogue) {
  std::string number;
  EXPECT_TRUE(Serve("C", ETX, STX + "/A/" + ETX, {"x"}, &number, "NRC"));
  EXPECT_EQ(number, "46701234567");
  EXPECT_NE(written_.find("/O/30/46701234567/ID/PW/"), std::string::npos);
  written_.clear();
  EXPECT_TRUE(Serve("C", ETX, STX + "/A/" + ETX, {"x"}, &number, "NRX"));
  EXPECT_EQ(number, "0701234567");

  // CONNECT, the number, OK, the text.
  written_.clear();
  line_.Feed("..CONNECT 9600\r\n");
  end_ = "0701234567\r";
  answer_ = "OK\r\n";
  PagingProtocols::Context c;
  c.letter = "V";
  c.dialogue = "CONNECT $N OK $M";
  EXPECT_TRUE(protocols_.Serve(c, "<0701234567>", {"Meet at", "noon"}, &number));
  EXPECT_EQ(written_, "0701234567\rMeet at noon\r");
  // A page's own "^M" is sent as it is, not as a CR.
  written_.clear();
  line_.Feed("CONNECT\r\n");
  answer_ = "OK\r\n";
  EXPECT_TRUE(protocols_.Serve(c, "<0701234567>", {"a^Mb"}, &number));
  EXPECT_EQ(written_, "0701234567\ra^Mb\r");
  // Without the prompt the dialogue stops and the page is not sent.
  written_.clear();
  EXPECT_FALSE(protocols_.Serve(c, "<0701234567>", {"x"}, &number));
  EXPECT_EQ(written_, "");
}

TEST_F(PagingStep, CimdLogin) {
  end_ = LF;
  answer_ = STX + ACK + "01" + ETX;
  EXPECT_EQ(protocols_.CimdLogin("user", "pw"), PagingProtocols::Login::kLoggedIn);
  EXPECT_EQ(written_, STX + "01\tuser\tpw\t11" + ETX + LF);
  answer_ = STX + "\x15" + "01" + ETX;
  EXPECT_EQ(protocols_.CimdLogin("user", "pw"), PagingProtocols::Login::kRefused);
  modem_.ClearFailure();
  EXPECT_EQ(protocols_.CimdLogin("user", "pw"), PagingProtocols::Login::kTimedOut);
  EXPECT_FALSE(modem_.Failure());
}

}  // namespace
}  // namespace qor::connectors::pagelink
