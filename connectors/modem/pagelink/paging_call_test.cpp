// Whole calls of pagelink against the simulated Hayes modem on a pty pair
// and the provider doubles behind it: queue sets, reports, overflow sets and
// each protocol over the line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/pagelink/paging_module.h"
#include "connectors/modem/pagelink/testing/provider_double.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scripted_ui.h"

namespace qor::connectors::pagelink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;
using testing::ProviderDouble;
using Answer = ProviderDouble::Answer;

// The M line carries no words here, so the provider's own protocol takes over after the dial. The
// terminal test writes a second script whose M line holds a dialogue.
const char kScript[] = "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE5\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\nR3\"OK\"\r\n";
// Both outcome texts are 25 characters long, the shorter one padded before its colon, so the
// numbers line up in a report. The tests compare these bytes exactly, padding included.
const char kSent[] = "Message was sent to    : ";
const char kNotSent[] = "Message was NOT sent to: ";
const char kOriginal[] = "Original message:--------------------\r\n";

// Each test writes settings and queue sets, runs one or more complete calls, and then judges by
// what reached the provider double, by the log and by the files left in IN and OUT.
class PagelinkCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem_.Device().empty());
    // The settings in these tests name COM1 as their port, and this variable leads that name to
    // the simulated modem's pty. It has to be set before a call opens the port.
    portEnv_.emplace("QOR_COM1", modem_.Device());
    mod_ = dir_.File("PAGE");
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/IN"), fs::kOk);
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/OUT"), fs::kOk);
    dir_.Write("DEFAULT.SCR", kScript);
  }
  void TearDown() override { portEnv_.reset(); }
  // Replaces the whole settings file. Lines given in paging land inside [PAGING], because they
  // come before the blank line and the provider sections. The prefix "9," shows up again in the
  // dial command.
  void Settings(const std::string& providers, const std::string& paging = {}) {
    dir_.Write("QORPAGE.INI", "[XQTStartup]\r\nTZ=0\r\n\r\n[PAGING]\r\nDir=" + mod_ + "\r\nPrefix=9,\r\n" + paging +
                                "\r\n" + providers);
  }
  // A queue set: recipients file, text file and the engine's .SND.
  void Queue(const std::string& base, const std::string& ext, const std::vector<std::string>& numbers,
             const std::string& text = "Call the office\r\n") {
    std::string rcp;
    // An empty number becomes the line "<>", which still counts as a recipient and gets its own
    // line in the report.
    for (const std::string& n : numbers) rcp += "<" + n + ">\r\n";
    dir_.Write("PAGE/OUT/" + base + "." + ext, rcp);
    dir_.Write("PAGE/OUT/" + base + ".DAT", text);
    // The .SND lies in IN while the other two files lie in OUT, and an overflow set needs a copy
    // of all three.
    dir_.Write("PAGE/IN/" + base + ".SND", "snd of " + base);
  }
  // Runs one call with a fresh module, so the settings are read again each time and a second
  // Call() behaves like a new start of the program on the files the first one left behind.
  std::string Call(ProviderDouble& far, const std::function<void(PagingModule&)>& before = {}) {
    modem_.SetFarEnd(&far);
    PagingModule module(dir_.Path());
    EXPECT_TRUE(module.Load());
    // The hook has to come after Load(), which switches debug off; a SetDebug(true) made earlier
    // would be lost.
    if (before) before(module);
    // The log and the queue files are read straight after this, so the tests rely on the call
    // being over when Immediate() returns.
    module.Immediate();
    return dir_.Read("PAGE/QOR3PAGE.LOG");
  }
  // Names come back in the order FindFiles gives them, and the tests compare that order too.
  std::vector<std::string> Files(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& e : fs::FindFiles(mod_ + "/" + sub, "*.*"))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
  // Matches a message from the end of the log's line prefix to the line end, so part of a message
  // is no hit. "Closing Port " therefore needs its trailing blank.
  static bool Has(const std::string& log, const std::string& text) {
    return log.find("> " + text + "\r\n") != std::string::npos;
  }

  // No call in these tests is expected to raise a message box; one that appears fails the test
  // with its text.
  platform::ui::ScopedScriptedUi boxes_{[](const std::string& m) { ADD_FAILURE() << m; }};
  // Stands for the program directory. The module directory PAGE lies below it, which lets a test
  // tell a log written in one from a log written in the other.
  fs::testing::ScratchDir dir_;
  std::string mod_;
  // The doubles outlive the modem, whose thread may still call them.
  ProviderDouble tap_{ProviderDouble::Kind::kTap}, ucp_{ProviderDouble::Kind::kUcp},
      cimd_{ProviderDouble::Kind::kCimd}, prompt_{ProviderDouble::Kind::kPrompt};
  HayesModem modem_;
  std::optional<platform::testing::ScopedEnv> portEnv_;
};

// With MaxMsg=2 and five recipients, the first call pages 111 and 222 and moves the other three to
// a new set, which the second call then picks up like any other.
TEST_F(PagelinkCall, TapServesTwoAndCarriesThreeIntoTheOverflowSet) {
  // No EXT: the new-form section serves ".NR".
  Settings("[SMS:US NDC]\r\nTel=5551234\r\nPort=COM1\r\nBaud=2400\r\nProt=TAP\r\nMaxMsg=2\r\n");
  Queue("QORABCDE", "NR", {"111", "222", "333", "444", "555"}, "Server down\r\nat \x84rhus   \r\n");
  ProviderDouble& tap = tap_;
  std::string log = Call(tap);

  // Command 0 is the script's ATZ. The dial command is put together from the script's ATDT, the
  // prefix "9," and the section's Tel.
  EXPECT_EQ(modem_.Commands()[1], "ATDT9,5551234");
  ASSERT_EQ(tap.Blocks().size(), 2u) << log;
  EXPECT_TRUE(tap.BadBlocks().empty());
  // The 7-bit line: a umlaut (0x84) leaves as 0x04, and the sum is of that.
  EXPECT_EQ(tap.Blocks()[0].substr(0, 26), "111\rServer down at \x04rhus\r\x03");
  // The report quotes the text as it was queued, with byte 0x84 and the trailing blanks. Trimming
  // and conversion touch only what goes over the line.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORABCDE.CHK"), std::string(kSent) + "111\r\n" + kSent + "222\r\n" + kOriginal +
                                                  "Server down\r\nat \x84rhus   \r\n");
  // The overflow set keeps the extension of the first set, so the same provider section serves it
  // in the next call.
  EXPECT_EQ(dir_.Read("PAGE/OUT/QOR10001.NR"), "<333>\r\n<444>\r\n<555>\r\n");
  EXPECT_EQ(dir_.Read("PAGE/OUT/QOR10001.DAT"), "Server down\r\nat \x84rhus   \r\n");
  EXPECT_EQ(dir_.Read("PAGE/IN/QOR10001.SND"), "snd of QORABCDE");
  // No trace of the first set but its report and .SND.
  EXPECT_EQ(Files("OUT"), (std::vector<std::string>{"QOR10001.DAT", "QOR10001.NR"}));
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"QOR10001.SND", "QORABCDE.CHK", "QORABCDE.SND"}));
  for (const char* line : {"Calling US NDC", "Telephone #  : 5551234", "Initializing modem", "Connected",
                           "Sending Message", "Sent...", "Closing Port "})
    EXPECT_TRUE(Has(log, line)) << line << "\n" << log;

  // The next call serves two more and makes the next free overflow number.
  dir_.Write("PAGE/OUT/QOR10002.DAT", "someone else's");
  Call(tap);
  EXPECT_EQ(dir_.Read("PAGE/IN/QOR10001.CHK"), std::string(kSent) + "333\r\n" + kSent + "444\r\n" + kOriginal +
                                                  "Server down\r\nat \x84rhus   \r\n");
  // A lone .DAT under 10002 is enough to make that number taken. Overwriting it would destroy
  // another set's text, so the new set becomes 10003.
  EXPECT_EQ(dir_.Read("PAGE/OUT/QOR10003.NR"), "<555>\r\n");
}

// The section name ends in T, yet the block must be operation 01, which is what the letter M
// builds; the letter T would build operation 30.
TEST_F(PagelinkCall, UcpInAnOldSectionSendsOperation01AndANegativeAnswerIsNotSent) {
  // PROT UCP wins over the letter T of the header; two sets in one call.
  Settings("[SMST]\r\nTEL=0702\r\nPORT=COM1\r\nBAUD=9600\r\nPROT=UCP\r\nMAXMSG=10\r\nID=GW1\r\nPW=s3cret\r\n");
  Queue("QORAAAAA", "NRT", {"0701111111", "0702222222"});
  Queue("QORBBBBB", "NRT", {"0703333333"}, "Second\r\n");
  ProviderDouble& ucp = ucp_;
  // Answers are used up page by page across set borders: the first two belong to QORAAAAA, the
  // third to QORBBBBB.
  ucp.SetAnswers({Answer::kPositive, Answer::kNegative, Answer::kPositive});
  std::string log = Call(ucp, [](PagingModule& m) { m.SetDebug(true); });

  std::vector<std::string> blocks = ucp.Blocks();
  ASSERT_EQ(blocks.size(), 3u) << log;
  EXPECT_TRUE(ucp.BadBlocks().empty());
  // The length field is 22 fixed characters plus 10 for the number, 3 for GW1, 6 for the password
  // and 30 for the 15 characters of text in hex, together 71. The text begins with 43616C, the hex
  // of "Cal".
  EXPECT_EQ(blocks[0].substr(0, 44), "01/00071/O/01/0701111111/GW1/s3cret/3/43616C");
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"),
            std::string(kSent) + "0701111111\r\n" + kNotSent + "0702222222\r\n" + kOriginal + "Call the office\r\n");
  EXPECT_EQ(dir_.Read("PAGE/IN/QORBBBBB.CHK"), std::string(kSent) + "0703333333\r\n" + kOriginal + "Second\r\n");
  // A negative answer counts as an attempt: 0702222222 is reported as not sent and is not queued
  // again.
  EXPECT_TRUE(Files("OUT").empty());
  EXPECT_TRUE(Has(log, "Calling Telia GSM/SMS")) << log;
  EXPECT_TRUE(Has(log, "Prot              : M"));
  EXPECT_TRUE(Has(log, "Failure..."));
  // The trace shows the bytes of the call, but neither ID nor PW.
  std::string trace = dir_.Read("APD.LOG");
  EXPECT_NE(trace.find("asked 9600 8N1 RTS/CTS"), std::string::npos) << trace.substr(0, 300);
  // Send() masks the trace around the password piece. This test fails if a block is ever built
  // with the password inside an ordinary piece.
  EXPECT_EQ(trace.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(PagelinkCall, ATimeOutFailsOnlyItsOwnRecipient) {
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n");
  Queue("QORAAAAA", "NRX", {"1", "2", "3"});
  ProviderDouble& ucp = ucp_;
  // The last answer in the list holds for the pages after it, so recipients 2 and 3 are both
  // confirmed. One silence followed by an answer does not end the call.
  ucp.SetAnswers({Answer::kSilent, Answer::kPositive});
  std::string log = Call(ucp);
  EXPECT_EQ(ucp.Blocks().size(), 3u) << log;
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"), std::string(kNotSent) + "1\r\n" + kSent + "2\r\n" + kSent + "3\r\n" +
                                                  kOriginal + "Call the office\r\n");
}

// This section has no Prot line, so the protocol follows from the E in its name. A refused login
// must leave the set as it was, with no report, so that a later call can serve it.
TEST_F(PagelinkCall, CimdLogsInAndARefusedLoginLeavesTheSets) {
  Settings("[SMSE]\r\nTEL=1\r\nPORT=COM1\r\nBAUD=9600\r\nID=me\r\nPW=pw\r\n");
  Queue("QORAAAAA", "NRE", {"0701"}, "R\x84ksm\x94rg\xE5s\r\n");
  ProviderDouble& cimd = cimd_;
  cimd.SetLoginAnswer(Answer::kNegative);
  std::string log = Call(cimd);
  EXPECT_TRUE(Has(log, "Login refused")) << log;
  EXPECT_EQ(cimd.Blocks().size(), 1u);
  EXPECT_EQ(Files("OUT"), (std::vector<std::string>{"QORAAAAA.DAT", "QORAAAAA.NRE"}));
  EXPECT_EQ(Files("IN"), std::vector<std::string>{"QORAAAAA.SND"});
  EXPECT_TRUE(Has(log, "Closing Port "));

  cimd.SetLoginAnswer(Answer::kPositive);
  log = Call(cimd);
  EXPECT_TRUE(Has(log, "Logged in")) << log;
  // The double counts over both calls: the refused login, the accepted login and one submit.
  ASSERT_EQ(cimd.Blocks().size(), 3u);
  // Byte 0x84 leaves as _a" and 0x94 as _o", while 0xE5 is not in the table and passes unchanged.
  // The \r after the text is the line separator, which the trimming leaves in place.
  EXPECT_EQ(cimd.Blocks()[2], "03\t0701\tR_a\"ksm_o\"rg\xE5s\r\t\t\t11");
  // 31 characters are the 25 of the outcome text plus "0701" and the line end.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK").substr(0, 31), std::string(kSent) + "0701\r\n");
}

TEST_F(PagelinkCall, TheTerminalDialogueOfTheScriptsMLine) {
  // The words after M alternate between text to wait for and text to send: wait for CONNECT, send
  // the number, wait for OK, send the message.
  dir_.Write("V.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE5\r\nM CONNECT $N OK $M\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\n");
  Settings("[SMS:Pager]\r\nTel=1\r\nPort=COM1\r\nBaud=2400\r\nProt=TERM\r\nInit=V.SCR\r\n");
  Queue("QORAAAAA", "NR", {"4711", "4712"}, "Meet at\r\nnoon\r\n");
  ProviderDouble& prompt = prompt_;
  std::string log = Call(prompt);
  // The dialogue runs from its first word for each recipient, so the double has to prompt with
  // CONNECT again before 4712. The two text lines arrive joined by a blank.
  EXPECT_EQ(prompt.Dialogue(), (std::vector<std::string>{"4711", "Meet at noon", "4712", "Meet at noon"})) << log;
  EXPECT_TRUE(Has(log, "Waiting for: CONNECT"));
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"),
            std::string(kSent) + "4711\r\n" + kSent + "4712\r\n" + kOriginal + "Meet at\r\nnoon\r\n");
}

TEST_F(PagelinkCall, AbortEndsTheCallAndTheRestWaitsUnreported) {
  Settings("[SMS:First]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nProt=UCP\r\n\r\n"
           "[SMS:Second]\r\nTel=2\r\nPort=COM1\r\nBaud=9600\r\nProt=UCP\r\nExt=NRS\r\n");
  Queue("QORAAAAA", "NR", {"1", "2", "3"});
  Queue("QORBBBBB", "NRS", {"9"});
  ProviderDouble& ucp = ucp_;
  ucp.SetAnswers({Answer::kSilent});
  // The module is created inside Call(), so the page callback can reach it only through this
  // pointer. It stays null until the hook has run, which is why the callback tests it.
  PagingModule* running = nullptr;
  // The administrator presses Abort while the first page waits for its answer.
  ucp.OnPage([&](int n) {
    if (n == 1 && running) running->AbortFlag().Set();
  });
  std::string log = Call(ucp, [&](PagingModule& m) { running = &m; });
  EXPECT_TRUE(Has(log, "Abort pressed...")) << log;
  EXPECT_FALSE(Has(log, "Calling Second"));
  EXPECT_EQ(ucp.Blocks().size(), 1u);
  // Recipient 1 had already gone out when the abort came. It is reported as not sent and not
  // queued again, since the provider may have taken the page.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"), std::string(kNotSent) + "1\r\n" + kOriginal + "Call the office\r\n");
  EXPECT_EQ(dir_.Read("PAGE/OUT/QOR10001.NR"), "<2>\r\n<3>\r\n");
  // The second provider was never called, so its set stays under its own name and not as an
  // overflow set.
  EXPECT_TRUE(fs::Exists(mod_ + "/OUT/QORBBBBB.NRS"));
}

// Two ways in which a set cannot be handled normally: a provider whose protocol is unknown, and an
// overflow set that cannot be completed.
TEST_F(PagelinkCall, NoPageTwiceNoneLost) {
  // A protocol letter without a protocol: not called, the set stays.
  Settings("[SMS:Odd]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nProt=XYZ\r\n\r\n"
           "[SMS:Tap]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nProt=TAP\r\nExt=NRT\r\nMaxMsg=1\r\n");
  Queue("QORAAAAA", "NR", {"1"});
  // A set without its .SND: the overflow cannot be made, and the set keeps
  // only the recipients not attempted.
  Queue("QORBBBBB", "NRT", {"7", "8", "9"});
  fs::Remove(mod_ + "/IN/QORBBBBB.SND");
  ProviderDouble& tap = tap_;
  std::string log = Call(tap);
  EXPECT_TRUE(Has(log, "Protocol XYZ unknown: Odd is not called")) << log;
  // The one dial is for Tap. An unknown protocol is noticed before the modem is used for that
  // provider.
  EXPECT_EQ(modem_.Dials(), 1);
  EXPECT_TRUE(fs::Exists(mod_ + "/OUT/QORAAAAA.NR"));
  EXPECT_NE(log.find("> CopyFile: Error opening "), std::string::npos) << log;
  EXPECT_NE(log.find("IN\\QORBBBBB.SND\r\n"), std::string::npos) << log;
  // With no overflow set to move them to, 8 and 9 stay in the original file. 7 is taken out of it,
  // or the next call would page it again.
  EXPECT_EQ(dir_.Read("PAGE/OUT/QORBBBBB.NRT"), "<8>\r\n<9>\r\n");
  EXPECT_TRUE(fs::Exists(mod_ + "/OUT/QORBBBBB.DAT"));
  // The attempt at an overflow set must leave nothing behind, as a stray QOR10001.DAT would keep
  // that number taken.
  EXPECT_FALSE(fs::Exists(mod_ + "/OUT/QOR10001.DAT"));
  EXPECT_EQ(dir_.Read("PAGE/IN/QORBBBBB.CHK"), std::string(kSent) + "7\r\n" + kOriginal + "Call the office\r\n");
}

TEST_F(PagelinkCall, ACallEndedMidSetPagesNobodyTwice) {
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n");
  // A call was ended (killed) after two of five recipients: their outcomes
  // are in the set's progress file, the last line cut half-way.
  Queue("QORAAAAA", "NRX", {"1", "2", "3", "4", "5"});
  // Whole lines in the progress file settle recipients 1 and 2. The third line lacks its end and
  // does not count, so paging resumes at recipient 3.
  dir_.Write("PAGE/OUT/QORAAAAA.PRG", std::string(kSent) + "1\r\n" + kNotSent + "2\r\nMessage was se");
  ProviderDouble& ucp = ucp_;
  std::string log = Call(ucp);
  ASSERT_EQ(ucp.Blocks().size(), 3u) << log;
  EXPECT_NE(ucp.Blocks()[0].find("/O/01/3/"), std::string::npos) << ucp.Blocks()[0];
  // The report joins the outcomes from the progress file with those of this call, in the order of
  // the recipients file.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"), std::string(kSent) + "1\r\n" + kNotSent + "2\r\n" + kSent + "3\r\n" +
                                                  kSent + "4\r\n" + kSent + "5\r\n" + kOriginal + "Call the office\r\n");
  EXPECT_TRUE(Files("OUT").empty());

  // Ended once the set was done with: the next call only finishes it.
  Queue("QORBBBBB", "NRX", {"6", "7", "8"});
  // The End line says that the set was done with and that its overflow number is 10001. The next
  // call takes that number instead of looking for a free one.
  dir_.Write("PAGE/OUT/QORBBBBB.PRG", std::string(kSent) + "6\r\nEnd QORBBBBB.NRX 10001 2\r\n");
  log = Call(ucp);
  EXPECT_EQ(ucp.Blocks().size(), 5u) << log;   // 7 and 8, from the overflow set
  EXPECT_TRUE(Has(log, "Finishing queue set QORBBBBB.NRX of an earlier call")) << log;
  // Recipient 6 appears once, from the progress file. The two new blocks are for 7 and 8, so 6 was
  // not paged again.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORBBBBB.CHK"), std::string(kSent) + "6\r\n" + kOriginal + "Call the office\r\n");
  EXPECT_EQ(dir_.Read("PAGE/IN/QOR10001.CHK"),
            std::string(kSent) + "7\r\n" + kSent + "8\r\n" + kOriginal + "Call the office\r\n");
  EXPECT_TRUE(Files("OUT").empty());
}

TEST_F(PagelinkCall, TwoTimeOutsInARowEndTheCallAndKeepTheRest) {
  // AnswerLimit is passed as the second argument and so belongs to [PAGING], not to the provider's
  // section.
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n", "AnswerLimit=3\r\n");
  Queue("QORAAAAA", "NRX", {"1", "2", "3", "4", "5"});
  Queue("QORBBBBB", "NRX", {"9"});
  ProviderDouble& ucp = ucp_;
  // Answers once, then goes silent after the start of each answer.
  ucp.SetAnswers({Answer::kPositive, Answer::kSilent});
  std::string log = Call(ucp);
  // One answered page and two silent ones make three blocks. The second silence in a row ends the
  // call before 4 is tried.
  EXPECT_EQ(ucp.Blocks().size(), 3u) << log;
  EXPECT_TRUE(Has(log, "No answer from Tele twice in a row: the call ends")) << log;
  // The two that timed out are reported as not sent and do not return to the queue, because they
  // may have arrived all the same.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"), std::string(kSent) + "1\r\n" + kNotSent + "2\r\n" + kNotSent + "3\r\n" +
                                                  kOriginal + "Call the office\r\n");
  // Nobody else was tried: 4 and 5 wait in an overflow set, the other set as it was.
  EXPECT_EQ(dir_.Read("PAGE/OUT/QOR10001.NRX"), "<4>\r\n<5>\r\n");
  EXPECT_EQ(dir_.Read("PAGE/OUT/QORBBBBB.NRX"), "<9>\r\n");
  EXPECT_FALSE(fs::Exists(mod_ + "/IN/QORBBBBB.CHK"));
}

TEST_F(PagelinkCall, NumbersThatAreNoNumbersAreRefused) {
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n");
  // Far longer than an address field or a line of the log, to show that the length is checked and
  // the number is shortened wherever it is written.
  const std::string huge(100000, '7');
  // In order: slashes that would open extra UCP fields, nothing at all, a valid number with its
  // plus, the huge one, a blank inside, and 17 digits where UCP takes 16.
  Queue("QORAAAAA", "NRX", {"0701/O/01/1", "", "+46701234567", huge, "0701 234", "12345678901234567"});
  ProviderDouble& ucp = ucp_;
  std::string log = Call(ucp);
  // Two refusals come before the valid number and the call still goes on, so a refused number does
  // not count as a missing answer.
  ASSERT_EQ(ucp.Blocks().size(), 1u) << log;
  EXPECT_NE(ucp.Blocks()[0].find("/O/01/+46701234567/"), std::string::npos);
  EXPECT_TRUE(ucp.BadBlocks().empty());
  // Refused numbers get a line in the report like the others. The huge one is cut to 32 digits and
  // three dots.
  EXPECT_EQ(dir_.Read("PAGE/IN/QORAAAAA.CHK"),
            std::string(kNotSent) + "0701/O/01/1\r\n" + kNotSent + "\r\n" + kSent + "+46701234567\r\n" + kNotSent +
                std::string(32, '7') + "...\r\n" + kNotSent + "0701 234\r\n" + kNotSent + "12345678901234567\r\n" +
                kOriginal + "Call the office\r\n");
  EXPECT_TRUE(Has(log, "Not a valid number: 0701/O/01/1")) << log;
}

TEST_F(PagelinkCall, ASetWithoutItsTextIsNotPaged) {
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n");
  Queue("QORAAAAA", "NRX", {"1"});
  fs::Remove(mod_ + "/OUT/QORAAAAA.DAT");
  ProviderDouble& ucp = ucp_;
  std::string log = Call(ucp);
  EXPECT_TRUE(ucp.Blocks().empty());
  EXPECT_FALSE(fs::Exists(mod_ + "/IN/QORAAAAA.CHK"));
  // Nothing was attempted, so the recipients file is unchanged and the set can go out once its
  // text is there.
  EXPECT_EQ(dir_.Read("PAGE/OUT/QORAAAAA.NRX"), "<1>\r\n");
  EXPECT_TRUE(Has(log, "No text file " + fs::NativePath(mod_ + "/OUT/QORAAAAA.DAT") + ": the queue set waits")) << log;
}

TEST_F(PagelinkCall, AMissingModuleDirectoryIsSaid) {
  // Written by hand because Settings() always names the directory that SetUp() made.
  dir_.Write("QORPAGE.INI", "[PAGING]\r\nDir=" + mod_ + "X\r\n\r\n[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\n");
  PagingModule module(dir_.Path());
  ASSERT_TRUE(module.Load());
  module.Immediate();
  const std::string said = "Cannot find directory " + fs::NativePath(mod_ + "X") + ": no call is made";
  // The usual log would lie in the missing directory, so RunCall() writes this one to the program
  // directory.
  EXPECT_TRUE(Has(dir_.Read("QOR3PAGE.LOG"), said)) << dir_.Read("QOR3PAGE.LOG");
  EXPECT_TRUE(module.Memo().Lines().back().ends_with("> " + said));
}

TEST_F(PagelinkCall, OnlyItsOwnOldTemporariesAreSwept) {
  Settings("[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\nExt=NRX\r\nProt=M\r\n");
  // Two minutes back, which is past the age of one minute from which a temporary counts as left
  // over.
  const std::int64_t old = platform::clock::Now() - 120;
  // A file goes only when its name is one this module makes and it is old enough; the last two
  // cases each fail one of those conditions.
  const struct {
    const char* name;
    bool aged, stays;
  } cases[] = {
      {"PAGE/IN/QORAAAAA.CHK.$$$", true, false},    // a report a killed call was writing
      {"PAGE/OUT/QOR10001.NRX.$$$", true, false},   // an overflow set's recipients
      {"PAGE/OUT/QORBBBBB.$$$", true, true},        // not a name of ours: the engine's
      {"PAGE/IN/QORCCCCC.CHK.$$$", false, true},    // younger than a minute
  };
  for (const auto& c : cases) {
    dir_.Write(c.name, "half");
    if (c.aged) fs::SetFileTime(dir_.File(c.name), old);
  }
  ProviderDouble& ucp = ucp_;
  std::string log = Call(ucp);
  for (const auto& c : cases) EXPECT_EQ(fs::Exists(dir_.File(c.name)), c.stays) << c.name;
  // No set is queued here, so the sweep does not depend on there being anything to send.
  EXPECT_TRUE(Has(log, "Removed leftover file: " + fs::NativePath(dir_.File("PAGE/IN/QORAAAAA.CHK.$$$")))) << log;
}

}  // namespace
}  // namespace qor::connectors::pagelink
