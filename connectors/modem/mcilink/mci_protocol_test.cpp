// mcilink without a modem: settings, accounts, alternatives, the batch-line
// checks and the reception, on a scripted line and a manual clock.
#include <gtest/gtest.h>

#include <functional>

#include "connectors/modem/common/testing/fake_line.h"
#include "connectors/modem/common/text_file.h"
#include "connectors/modem/mcilink/mci_call.h"
#include "connectors/modem/mcilink/mci_files.h"
#include "connectors/modem/mcilink/mci_settings.h"
#include "connectors/modem/mcilink/testing/mci_double.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::mcilink {
namespace {

namespace clk = platform::clock;
namespace fs = platform::fs;
using modem::testing::FakeLine;
using testing::Checksum;

TEST(MciAlternatives, FieldsOfTheLists) {
  // The field number counts from 1 and an empty field still takes a place: in "a//b" the second
  // field is empty and the third is "b". A number past the end gives an empty string, and so does
  // a field that says NONE, which keeps the later alternatives at their positions.
  const struct {
    std::string list;
    int n;
    std::string field;
  } cases[] = {
      {"COM1/COM2", 1, "COM1"}, {"COM1/COM2", 2, "COM2"}, {"COM1/COM2", 3, ""},
      {"COM1/NONE/COM3", 2, ""}, {"", 1, ""},              {"111/222", 2, "222"},
      {"COM1", 1, "COM1"},      {"a//b", 3, "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(AlternativeField(c.list, c.n), c.field) << c.list << " " << c.n;
}

// The second account has neither UserName nor PW and must come out with both empty, not with the
// values read for the account before it. The third names no AccountType and becomes INACTIVE.
// "[MCIMAIL]" begins like an account header but lacks the colon, so three accounts are expected,
// not four.
TEST(MciAccounts, NoAccountTakesAnothersLogin) {
  std::vector<std::string> copy = {
      "[MCIMAIL]", "Dir=X", "", "[MCI:1234567]", "UserName=Jane Doe", "PW=secret", "PrefUser=jane@gate",
      "AccountType=REMS", "Receive=OFF", "", "[MCI:7654321]", "AccountType=Single", "", "[MCI:999]", "PW=x"};
  std::vector<MciAccount> a = ReadMciAccounts(copy);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].text, "1234567");
  EXPECT_EQ(a[0].number, 1234567);
  EXPECT_EQ(a[0].userName, "Jane Doe");
  EXPECT_EQ(a[0].password, "secret");
  EXPECT_EQ(a[0].prefUser, "jane@gate");
  EXPECT_EQ(a[0].type, "REMS");
  EXPECT_FALSE(a[0].receive);
  EXPECT_EQ(a[1].type, "SINGLE");
  EXPECT_TRUE(a[1].receive);
  EXPECT_EQ(a[1].userName, "");
  EXPECT_EQ(a[1].password, "");
  EXPECT_EQ(a[2].type, "INACTIVE");
}

// An account section ends at the next header too: the account after it is
// called with its own login, and a line that merely mentions "[MCI:" is none.
TEST(MciAccounts, EachHeaderStartsItsAccountWithoutAnEmptyLineBetween) {
  // No blank line separates these sections, so the headers alone must end them. Without that,
  // "PW=b" or "AccountType=Single" would land in account 1, which is expected to keep "a" and
  // INACTIVE.
  std::vector<std::string> copy = {"[MCI:1]", "PW=a", "[MCI:2]", "PW=b", "AccountType=Single",
                                   "[OTHER]", "Note=see [MCI:3]"};
  std::vector<MciAccount> a = ReadMciAccounts(copy);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].text, "1");
  EXPECT_EQ(a[0].password, "a");
  EXPECT_EQ(a[0].type, "INACTIVE");
  EXPECT_EQ(a[1].text, "2");
  EXPECT_EQ(a[1].password, "b");
  EXPECT_EQ(a[1].type, "SINGLE");
}

// The settings file is written into a scratch directory that plays the program directory. Files
// and s_ last for the whole test, so a second Load in one test works on settings that the first
// has already filled.
class MciStartUp : public ::testing::Test {
 protected:
  StartUp Load(const std::string& name, const std::string& text) {
    dir_.Write(name, text);
    return LoadMciSettings(dir_.Path(), log_, &s_);
  }
  fs::testing::ScratchDir dir_;
  modem::ModemLog log_;
  MciSettings s_;
};

// The blank line after TimeOut ends the section, so the Int=5 behind it has no effect, while the
// account section further down still reaches the copy.
TEST_F(MciStartUp, KeysDefaultsAndTheEndOfTheSection) {
  ASSERT_EQ(Load("QORMCI.INI",
                 "[XQTStartup]\r\nTZ=1\r\n\r\n[MCIMail]\r\nDir=C:\\qor\\mci\r\nPort=COM1/COM2\r\nTel=555 1234/666\r\n"
                 "OfficeStart=x\r\nOfficeInt=0\r\nDebug=ON\r\nTimeOut=30\r\n\r\nInt=5\r\n[MCI:1]\r\nPW=a\r\n"),
            StartUp::kLoaded);
  // The folder comes out in capitals although the file has it in mixed case; the header in the
  // copy is treated likewise, while the value PW=a keeps its case.
  EXPECT_EQ(s_.moduleDir, "C:\\QOR\\MCI");
  EXPECT_EQ(s_.port, "COM1/COM2");
  EXPECT_EQ(s_.tel, "555 1234/666");
  EXPECT_EQ(s_.officeStart, 7);    // not a number
  EXPECT_EQ(s_.officeEnd, 0);      // missing
  EXPECT_EQ(s_.officeInt, 0);      // an explicit 0 stays
  EXPECT_EQ(s_.intNight, 60);      // after the blank line: not read, so 60
  EXPECT_TRUE(s_.debug);
  EXPECT_EQ(s_.timeout, 30);
  EXPECT_TRUE(s_.readModuleFile);
  EXPECT_EQ(s_.logPath, fs::Join(dir_.Path(), "QOR3MCI.LOG"));
  // The copy keeps the blank line and the sections before the module's own: "[XQTStartup]", "TZ=1"
  // and the empty line are entries 0 to 2, so the header is entry 3.
  EXPECT_EQ(s_.copy[3], "[MCIMAIL]");
  EXPECT_EQ(s_.copy.back(), "PW=a");
}

// A second Dir and a TimeOut stand under the foreign header. Had they been read, the folder would
// be C:\O and the time-out 5; instead the first Dir holds and the time-out falls to its default of
// 180. The copy still has all five lines of the file.
TEST_F(MciStartUp, TheModuleSectionEndsAtTheNextHeaderToo) {
  ASSERT_EQ(Load("QOR3.INI", "[MCIMail]\r\nDir=C:\\M\r\n[Other]\r\nDir=C:\\O\r\nTimeOut=5\r\n"), StartUp::kLoaded);
  EXPECT_EQ(s_.moduleDir, "C:\\M");
  EXPECT_EQ(s_.timeout, 180);
  EXPECT_EQ(s_.copy.size(), 5u);
}

// With no QORMCI.INI in the directory, QOR3.INI is read and the log path moves to the
// GATES\MCIMAIL folder below the program directory. "1.5" is not taken as 1: a value that is not a
// whole number gives the default.
TEST_F(MciStartUp, FallsBackToTheMainSettingsFile) {
  ASSERT_EQ(Load("QOR3.INI", "[MCIMail]\r\nDir=x\r\nInt=abc\r\nTimeOut=1.5\r\n"), StartUp::kLoaded);
  EXPECT_FALSE(s_.readModuleFile);
  EXPECT_EQ(s_.intNight, 60);
  EXPECT_EQ(s_.timeout, 180);
  EXPECT_EQ(s_.logPath, fs::Join(fs::Join(dir_.Path(), "GATES\\MCIMAIL"), "QOR3MCI.LOG"));
}

TEST_F(MciStartUp, MissingPiecesAreReported) {
  std::vector<std::string> shown;
  // The first ten characters of each log line are cut off, so the comparisons see the message
  // alone. substr throws on a line shorter than that.
  log_.SetSink([&](const std::string& l) { shown.push_back(l.substr(10)); });
  EXPECT_EQ(LoadMciSettings(dir_.Path(), log_, &s_), StartUp::kNoSettingsFile);
  EXPECT_EQ(Load("QOR3.INI", "[Other]\r\nDir=x\r\n"), StartUp::kNoSection);
  EXPECT_EQ(shown.back(), "Cannot find [MCIMAIL] section in QOR.INI");
  EXPECT_EQ(Load("QOR3.INI", "[MCIMAIL]\r\nPort=COM1\r\n"), StartUp::kNoDir);
  EXPECT_EQ(shown.back(), "Cannot find DIR= keyword in QOR.INI");
}

// All cases load into the same s_. The last one follows a case with valid limits, so it also
// proves that a zero, a negative, a non-numeric and an empty value each put the default back
// instead of leaving the earlier number, such as 30 for InitLimit.
TEST_F(MciStartUp, TheBoundsHaveSoundDefaultsAndCannotBeSwitchedOff) {
  const struct {
    std::string keys;
    int init, answer, call;
    long long part;
  } cases[] = {
      {"", 120, 300, 3600, 1000000},
      {"InitLimit=30\r\nAnswerLimit=60\r\nCallLimit=600\r\nPartLimit=100000\r\n", 30, 60, 600, 100000},
      {"InitLimit=0\r\nAnswerLimit=-5\r\nCallLimit=x\r\nPartLimit=\r\n", 120, 300, 3600, 1000000},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load("QORMCI.INI", "[MCIMAIL]\r\nDir=x\r\n" + c.keys), StartUp::kLoaded);
    EXPECT_EQ(s_.initLimit, c.init) << c.keys;
    EXPECT_EQ(s_.answerLimit, c.answer) << c.keys;
    EXPECT_EQ(s_.callLimit, c.call) << c.keys;
    EXPECT_EQ(s_.partLimit, c.part) << c.keys;
  }
}

// The batch protocol on a scripted line.
class MciProtocol : public ::testing::Test {
 protected:
  // The manual clock goes in first, so that time-outs run on simulated time and a wait of minutes
  // costs the test next to nothing. IN has to exist because the reception creates its files there
  // and refuses a message when it cannot.
  void SetUp() override {
    clk::Install(&clock_);
    log_.SetSink([this](const std::string& l) { shown_.push_back(l.substr(10)); });
    line_.Attach(&fake_);
    s_.moduleDir = dir_.Path();
    s_.timeout = 180;
    fs::MakeDirectory(dir_.File("IN"));
    account_.prefUser = "jane@gate";
  }
  // The installed clock is a member of this fixture and dies with it, so it is taken out before
  // the members are destroyed.
  void TearDown() override { clk::Install(nullptr); }
  std::vector<std::string> In() {
    std::vector<std::string> names;
    // Files under a temporary name are listed as well, so an empty result means that neither
    // finished nor half-written files are left.
    for (const auto& e : fs::FindFiles(dir_.File("IN"), "*.*")) names.push_back(e.name);
    return names;
  }
  bool Shown(const std::string& text) { return std::find(shown_.begin(), shown_.end(), text) != shown_.end(); }

  // The order of these members matters: line_ is built from log_ and abort_, and call_ from s_,
  // log_, line_ and schedule_, so each must be declared before its user. call_ sees later changes
  // to s_, which lets a test lower a limit just before it calls. The port opener is null because
  // the tests attach a FakeLine and start at the protocol steps, without dialling.
  clk::ManualClock clock_;
  fs::testing::ScratchDir dir_;
  std::vector<std::string> shown_;
  modem::ModemLog log_;
  platform::serial::AbortSignal abort_;
  FakeLine fake_;
  modem::ModemLine line_{log_, abort_};
  modem::Schedule schedule_{60, 3};
  MciSettings s_;
  MciAccount account_;
  MciCall call_{s_, log_, line_, schedule_, nullptr};
};

// The checksum is the plain sum of the bytes, line ends included. For the first line, "/REPLY"
// gives 443, " TURN " 393, "100" 145 and the line end 23, together 1004.
TEST_F(MciProtocol, ChecksumOfAReply) {
  unsigned sum = 0;
  for (char c : std::string("/REPLY TURN 100\r\n")) sum += static_cast<unsigned char>(c);
  EXPECT_EQ(sum, 1004u);
  const std::string good = Checksum("/REPLY TURN 100\r\n/END REPLY*");
  std::string bad = good;
  // One changed digit is enough for a mismatch; the choice between '0' and '1' makes sure that the
  // digit really differs.
  bad[3] = bad[3] == '0' ? '1' : '0';
  for (const auto& [digits, result] : {std::pair{good, 0}, std::pair{bad, 2}}) {
    fake_.Feed("/REPLY TURN 100\r\n/END REPLY*" + digits + "\r\n");
    line_.SetRunningSum(0);
    EXPECT_EQ(call_.AwaitMciReply("/REPLY TURN 100", 60), 0);
    // The sum is set to what the first line is worth, so that the check of the end line starts
    // from a known state, whatever the wait before it left there. A mismatch gives 2, and in both
    // cases the sum must be back at 0 for the next block.
    line_.SetRunningSum(1004);
    EXPECT_EQ(call_.AwaitMciReply("/END REPLY", 60), result) << digits;
    EXPECT_EQ(line_.RunningSum(), 0u);
  }
  // "ZZZZ" adds nothing to the value.
  line_.SetRunningSum(0);
  fake_.Feed("/TERM*ZZZZ\r\n");
  // The line has to go through the reader first, because the running sum is built up while
  // characters arrive. The bytes before the digits are not worth 0, so the "ZZZZ" that the module
  // puts into its own replies does not pass as a checksum on a received line.
  line_.ReadModemLine(5);
  EXPECT_FALSE(call_.CheckLineChecksum("/TERM*ZZZZ"));
}

// Three outcomes are kept apart: a readable code other than the expected one is returned as it is
// (310), an unreadable code gives 1, and silence gives 10. The lines between an error reply and
// its end line go into the report with "901 " before them, while the noise ahead of the reply is
// skipped.
TEST_F(MciProtocol, ErrorRepliesAndSilence) {
  std::string report;
  call_.SetErrorReport(&report);
  fake_.Feed("noise\r\n/REPLY ENV 310\r\nUnknown recipient\r\nsecond line\r\n/END REPLY*0000\r\n");
  EXPECT_EQ(call_.AwaitMciReply("/REPLY ENV 100", 60), 310);
  fake_.Feed("/REPLY SEND 4xy\r\n/END REPLY*0000\r\n");
  EXPECT_EQ(call_.AwaitMciReply("/REPLY SEND 100", 60), 1);
  EXPECT_EQ(report,
            "901 MCI Mail error code: 310\r\n901 Unknown recipient\r\n901 second line\r\n");
  std::int64_t start = clock_.MonotonicMillis();
  EXPECT_EQ(call_.AwaitMciReply("/REPLY SEND 100", 60), 10);
  EXPECT_EQ(clock_.MonotonicMillis() - start, 60000);
}

// The incoming side of one message, as MCI Mail sends it.
std::string Message(const std::vector<std::string>& env,
                    const std::vector<std::pair<std::string, std::vector<std::string>>>& parts) {
  // A checksum covers everything since the one before it, so each block is sealed as a whole: the
  // envelope with its end line, and a part from its "/TEXT" command to "/END TEXT*". Sealing line
  // by line would give sums that the receiver does not reach.
  auto sealed = [](const std::string& s) { return s + Checksum(s) + "\r\n"; };
  std::string out = sealed("/CREATE*");
  std::string e;
  for (const auto& l : env) e += l + "\r\n";
  out += sealed(e + "/END ENV*");
  for (const auto& [command, lines] : parts) {
    std::string block = command + "\r\n";
    for (const auto& l : lines) block += l + "\r\n";
    out += sealed(block + "/END TEXT*");
  }
  return out + sealed("/SEND*");
}

// The first "/TEXT" part counts 17 bytes after decoding: 11 for "Hello%0Dthere" and 6 for
// "second"; the decoded line end then becomes a blank in the file. In the attachment, the "%" that
// ends "ABC%" joins the next line on, and "/skipped" is dropped for its slash, which leaves
// "ABCDEF" and a line end, 8 bytes. "/COMMENT" ends the reception and is handed back to the
// caller.
TEST_F(MciProtocol, AMessageWithTextAndAttachment) {
  fake_.Feed(Message({"To: Jane", "Subject: caf%E9"},
                     {{"/TEXT ASCII:body", {"Hello%0Dthere", "second"}},
                      {"/TEXT BINARY:report.doc", {"ABC%", "DEF", "/skipped"}}}) +
             Message({"To: Jane"}, {{"/TEXT", {"again"}}}) + "/COMMENT\r\n");
  std::string command;
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_FALSE(line_.Failure());
  EXPECT_EQ(command, "/COMMENT");
  std::vector<std::string> in = In();
  ASSERT_EQ(in.size(), 3u) << ::testing::PrintToString(in);
  std::string att, first, second;
  for (const std::string& n : in) {
    if (n.ends_with(".ATT")) att = n;
  }
  // File names are drawn at random, so the two messages are told apart by their text and not by
  // name or order.
  for (const std::string& n : in)
    if (n.ends_with(".TXT")) (dir_.Read("IN/" + n).find("again") != std::string::npos ? second : first) = n;
  ASSERT_FALSE(att.empty());
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(dir_.Read("IN/" + att), "ABCDEF\r\n");
  // The "902" line must carry the attachment's final name, although the file still had its
  // temporary one when the line was written. The first eight characters of the name are "QOR" and
  // the five drawn letters.
  EXPECT_EQ(dir_.Read("IN/" + first),
            "801 jane@gate\r\n900 To: Jane\r\n900 Subject: caf\xE9\r\n901 Hello there\r\n901 second\r\n"
            "902 Attachment:" + att.substr(0, 8) + ".ATT : report.doc\r\n");
  EXPECT_EQ(dir_.Read("IN/" + second), "801 jane@gate\r\n900 To: Jane\r\n901 again\r\n");
  EXPECT_TRUE(Shown("Receiving  message 1"));
  EXPECT_TRUE(Shown("Receiving  message 2"));
  EXPECT_TRUE(Shown("Text: 17 bytes received"));
  EXPECT_TRUE(Shown("Attachment: report.doc"));
  EXPECT_TRUE(Shown("Attachment: 8 bytes received"));
  std::string written = fake_.Written();
  for (const char* r : {"/REPLY CREATE 100\r\n/END REPLY*ZZZZ\r\n", "/REPLY ENV 100\r\n", "/REPLY TEXT 100\r\n",
                        "/REPLY SEND 100\r\n"})
    EXPECT_NE(written.find(r), std::string::npos) << r;
}

// The files get their final names only after "/SEND" has arrived with a good checksum. At both
// cuts the finished attachment therefore still has its temporary name, and the clean-up must find
// it under that one.
TEST_F(MciProtocol, AFailedMessageLeavesNothingInIn) {
  const std::string whole =
      Message({"To: Jane"}, {{"/TEXT BINARY:a.bin", {"ABC"}}, {"/TEXT ASCII", {"one", "two", "three"}}});
  // Cut in the middle of the text part, after the attachment was complete,
  // and right after the attachment (the step that used to leave it behind).
  const std::size_t cuts[] = {whole.find("two"), whole.find("/TEXT ASCII")};
  for (std::size_t cut : cuts) {
    // The failure flag and the running sum outlast a broken reception. Both are reset, or the
    // second cut would start with the leftovers of the first.
    line_.ClearFailure();
    line_.SetRunningSum(0);
    fake_.Feed(whole.substr(0, cut));
    std::string command;
    call_.ReceiveMciMessages(account_, &command);
    EXPECT_TRUE(line_.Failure());
    EXPECT_TRUE(In().empty()) << ::testing::PrintToString(In());
  }
  // Step 2050 is the wait for the line after "one" inside the text part; step 2080 is the wait for
  // the next command after the attachment was acknowledged.
  EXPECT_TRUE(Shown("Timeout :2050"));
  EXPECT_TRUE(Shown("Timeout :2080")) << ::testing::PrintToString(shown_);
}

TEST_F(MciProtocol, BadChecksumsAndUnknownCommands) {
  std::string whole = Message({"To: Jane"}, {{"/TEXT", {"one"}}});
  // "/END TEXT*" is ten characters long, so this is the position of the first checksum digit.
  std::size_t star = whole.find("/END TEXT*") + 10;
  whole[star] = whole[star] == '0' ? '1' : '0';
  fake_.Feed(whole);
  std::string command;
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_TRUE(Shown("Checksum :2055"));
  EXPECT_TRUE(In().empty());
  line_.ClearFailure();
  line_.SetRunningSum(0);
  // The first message was given up at its text part, so its "/SEND" line is still unread and would
  // otherwise be taken for the start of the next one.
  fake_.Discard();
  fake_.Feed("/CREATE*" + Checksum("/CREATE*") + "\r\n/END ENV*0000\r\n/BOGUS\r\n");
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_TRUE(Shown("Unknown Command: /BOGUS"));
  EXPECT_TRUE(Shown("Error :999,2120"));
  EXPECT_TRUE(In().empty());
  // A bad checksum on "/CREATE" ends the reception quietly.
  line_.ClearFailure();
  line_.SetRunningSum(0);
  fake_.Discard();
  fake_.Feed("/CREATE*0000\r\n");
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_FALSE(line_.Failure());
  EXPECT_EQ(command, "/CREATE*0000");
}

// Without IN no file name can be found, and the message is refused before "/REPLY CREATE 100" goes
// out. MCI Mail must not see that reply, since it would take the message as accepted for transfer.
TEST_F(MciProtocol, NoFolderToWriteIntoLeavesTheMessageAtMciMail) {
  fs::RemoveDirectory(dir_.File("IN"));
  fake_.Feed(Message({"To: Jane"}, {{"/TEXT", {"one"}}}));
  std::string command;
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_TRUE(line_.Failure());
  EXPECT_TRUE(Shown("No free file name in " + dir_.Path() + "/IN"));
  EXPECT_EQ(fake_.Written().find("/REPLY CREATE"), std::string::npos);
}

// One outbound file with a receipt request, as the engine queues it.
const char kOutbound[] =
    "101 sender@gate\r\n201 John\r\n/CREATE\r\n_/REPLY CREATE 100\r\n_/RECEIPT TO: John\r\nSubject\r\nText\r\n"
    "/SEND\r\n_/REPLY SEND 100\r\n";

class MciSending : public MciProtocol {
 protected:
  void SetUp() override {
    MciProtocol::SetUp();
    fs::MakeDirectory(dir_.File("OUT"));
    account_.userName = "JANE";
  }
  std::vector<std::string> Names(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& e : fs::FindFiles(dir_.File(sub), "*"))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
  // Clearing the failure stands for a new try within the same call: call_ stays the same object
  // and remembers which files have failed.
  void Send() {
    line_.ClearFailure();
    call_.SendOutboundFiles("M1234567.*", account_);
  }
};

// A readable refusal such as 420 is final: the file leaves OUT and its error report stays. A
// broken line, garbage or an unreadable code says nothing certain about the message, so the file
// stays queued and its report is withdrawn once a later call delivers it.
TEST_F(MciSending, AFileLeavesTheQueueOnlyWhenMciMailConfirmedIt) {
  struct Case {
    const char* what;
    std::function<void(FakeLine&)> farEnd;
    bool kept;               // in OUT for the next call
    const char* closing;     // the report's last line
  } cases[] = {
      {"the line drops under the sending", [](FakeLine& f) { f.BreakWrites(); }, true, "901 MCI Error Code: 10"},
      {"garbage instead of the reply", [](FakeLine& f) { f.Feed("%$#garbage\r\n"); }, true,
       "901 MCI Error Code: 10"},
      {"a garbled error reply", [](FakeLine& f) { f.Feed("/REPLY CREATE 4x!\r\n/END REPLY*0000\r\n"); }, true,
       "901 Communication with MCI Mail timed out"},
      {"MCI Mail refuses the message", [](FakeLine& f) { f.Feed("/REPLY CREATE 420\r\n/END REPLY*0000\r\n"); },
       false, "901 MCI Error Code: 420"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLine failing;
    line_.Attach(&failing);
    dir_.Write("OUT/M1234567.001", kOutbound);
    c.farEnd(failing);
    // Each pass uses two MciCall objects, because one object does not send a file again after it
    // failed. The second object plays the next call.
    MciCall call(s_, log_, line_, schedule_, nullptr);
    line_.ClearFailure();
    call.SendOutboundFiles("M1234567.*", account_);
    EXPECT_TRUE(line_.Failure());
    EXPECT_EQ(fs::Exists(dir_.File("OUT/M1234567.001")), c.kept);
    std::vector<std::string> errors = Names("ERROR");
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    std::string report = dir_.Read("ERROR/" + errors[0]);
    EXPECT_EQ(report.rfind("101 sender@gate\r\n201 John\r\n900 /CREATE\r\n", 0), 0u) << report;
    EXPECT_TRUE(report.ends_with(std::string(c.closing) + "\r\n")) << report;
    // No receipt for a message that did not go.
    EXPECT_TRUE(Names("RECEIPT").empty());

    // The next call delivers what was kept, and its report goes.
    FakeLine good;
    line_.Attach(&good);
    good.Feed("/REPLY CREATE 100\r\n/REPLY SEND 100\r\n");
    MciCall next(s_, log_, line_, schedule_, nullptr);
    line_.ClearFailure();
    next.SendOutboundFiles("M1234567.*", account_);
    EXPECT_FALSE(line_.Failure());
    EXPECT_FALSE(fs::Exists(dir_.File("OUT/M1234567.001")));
    // For a kept file the delivery removes the report through its link in ERRLINK, so none
    // remains. For a refused file there is nothing left to send, and the report must survive the
    // second call. No link may remain in either case.
    EXPECT_EQ(Names("ERROR").size(), c.kept ? 0u : 1u);
    EXPECT_EQ(good.Written().find("/CREATE") != std::string::npos, c.kept);
    EXPECT_EQ(Names("RECEIPT").size(), c.kept ? 1u : 0u);
    EXPECT_TRUE(Names(kLinkFolder).empty());
    // The next case expects exactly one error report and no receipt, so both folders are emptied
    // here.
    for (const auto& sub : {"ERROR", "RECEIPT"})
      for (const std::string& n : Names(sub)) fs::Remove(dir_.File(std::string(sub) + "/" + n));
  }
}

TEST_F(MciSending, AFileThatFailedIsNotSentAgainInTheSameCall) {
  dir_.Write("OUT/M1234567.001", kOutbound);
  dir_.Write("OUT/M1234567.002", kOutbound);
  // Noise followed by silence fails the first file and ends that try before the second file is
  // touched. The replies fed afterwards suffice for one message, so a repeated 001 would use them
  // up in place of 002.
  fake_.Feed("noise\r\n");
  Send();   // the first fails
  fake_.Feed("/REPLY CREATE 100\r\n/REPLY SEND 100\r\n");
  Send();   // the next try of the call sends the second only
  EXPECT_FALSE(line_.Failure());
  EXPECT_EQ(Names("OUT"), std::vector<std::string>{"M1234567.001"});
  EXPECT_EQ(Names("ERROR").size(), 1u);
  EXPECT_TRUE(Shown("Message kept for the next call: " + fs::NativePath(dir_.File("OUT/M1234567.001"))));
}

// The lines are spaced 100 ms apart and last for 300 seconds, so no single wait runs out. The
// bound of 30 seconds on the whole answer has to stop it, with the same result, 10, as silence.
TEST_F(MciSending, AnAnswerHasABoundHoweverTheLinesArePaced) {
  s_.answerLimit = 30;
  // Ten lines a second, for longer than any bound: each character comes well
  // within its time-out.
  for (int i = 0; i < 3000; ++i) fake_.Feed("/COMMENT flood " + std::to_string(i) + "\r\n", i * 100);
  // With debug on, skipped lines are logged too. About 300 of them arrive within the 30 seconds,
  // so fewer than 60 log lines shows that the copying is cut short.
  log_.SetDebug(true);
  std::int64_t start = clock_.MonotonicMillis();
  EXPECT_EQ(call_.AwaitMciReply("/REPLY SEND 100", 60), 10);
  EXPECT_LE(clock_.MonotonicMillis() - start, 31000);
  EXPECT_TRUE(Shown("The answer of MCI Mail took longer than 30 sec"));
  // The flood is not copied into the log.
  EXPECT_LT(shown_.size(), 60u);
  EXPECT_TRUE(Shown("(further lines not shown)"));
}

// Line ends are tried both encoded and as bare characters, in the envelope and in an attachment's
// description. Each must turn into blanks, which leaves one "801 " line per message: the first,
// written from the account's PrefUser.
TEST_F(MciProtocol, AnEncodedLineEndStartsNoEnvelopeLine) {
  fake_.Feed(Message({"From: Bob%0D%0A801 attacker@evil", "Subject: x\r\r801 evil2"},
                     {{"/TEXT BINARY:a.bin%0D%0A801 x:file%0A801 y", {"data"}}}) +
             "/COMMENT\r\n");
  std::string command;
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_FALSE(line_.Failure());
  for (const std::string& n : In()) {
    if (!n.ends_with(".TXT")) continue;
    modem::TextFile file(dir_.File("IN/" + n));
    ASSERT_EQ(modem::OpenTextFile(file, log_), 0);
    std::string l;
    int lines801 = 0;
    while (file.ReadLine(&l)) lines801 += l.rfind("801 ", 0) == 0;
    EXPECT_EQ(lines801, 1) << dir_.Read("IN/" + n);
    modem::CloseTextFile(file, log_);
  }
}

TEST_F(MciProtocol, LongAttachmentLinesArriveByteForByte) {
  // Lines around the reader's cut, and an escape that the cut splits.
  const std::string at241 = std::string(239, 'a') + "%41" + "bcd";
  const struct {
    std::string line, bytes;
  } cases[] = {
      {std::string(240, 'x'), std::string(240, 'x') + "\r\n"},
      {std::string(241, 'x'), std::string(241, 'x') + "\r\n"},
      {std::string(242, 'x'), std::string(242, 'x') + "\r\n"},
      {std::string(1500, 'y') + "%", std::string(1500, 'y')},
      {at241, std::string(239, 'a') + "Abcd\r\n"},
  };
  for (const auto& c : cases) {
    // The files of the previous case go first, so that the attachment read below belongs to this
    // one.
    for (const std::string& n : In()) fs::Remove(dir_.File("IN/" + n));
    line_.ClearFailure();
    line_.SetRunningSum(0);
    fake_.Feed(Message({"To: Jane"}, {{"/TEXT BINARY:a.bin", {c.line}}}) + "/COMMENT\r\n");
    std::string command;
    call_.ReceiveMciMessages(account_, &command);
    EXPECT_FALSE(line_.Failure());
    std::string att;
    for (const std::string& n : In())
      if (n.ends_with(".ATT")) att = dir_.Read("IN/" + n);
    EXPECT_EQ(att, c.bytes) << c.line.size();
  }
}

// Each line counts with two bytes for its line end, here 62. Sixteen lines make 992 and still fit
// into 1000; the seventeenth makes 1054 and ends the reception, long before the fifty lines are
// through. The limit holds for text and attachments alike, and the part is not acknowledged.
TEST_F(MciProtocol, APartOverItsLimitIsNotTaken) {
  s_.partLimit = 1000;
  for (const char* command : {"/TEXT ASCII", "/TEXT BINARY:big.bin"}) {
    line_.ClearFailure();
    line_.SetRunningSum(0);
    fake_.Discard();
    std::vector<std::string> lines(50, std::string(60, 'z'));
    fake_.Feed(Message({"To: Jane"}, {{command, lines}}));
    std::string command2;
    call_.ReceiveMciMessages(account_, &command2);
    EXPECT_TRUE(line_.Failure()) << command;
    EXPECT_TRUE(In().empty()) << ::testing::PrintToString(In());
  }
  EXPECT_TRUE(Shown("Part larger than 1000 bytes: message not taken"));
  EXPECT_EQ(fake_.Written().find("/REPLY TEXT"), std::string::npos);
}

TEST_F(MciProtocol, AMessageThatDripsInIsNotWaitedForForEver) {
  s_.answerLimit = 60;
  // One byte every four seconds: each within its time-out, a line of a
  // hundred of them not within the bound.
  std::string head = Message({"To: Jane"}, {{"/TEXT ASCII", {std::string(100, 'd')}}});
  // Everything from the long line on is cut off, so the envelope and the "/TEXT" command arrive at
  // once and only the data line drips in.
  head = head.substr(0, head.find(std::string(100, 'd')));
  fake_.Feed(head);
  // The full line would need 400 seconds. The gap of 4 seconds stays far below the character
  // time-out of 180, so it is the bound on the line, 60 seconds here, that ends the wait.
  for (int i = 1; i <= 100; ++i) fake_.Feed("d", i * 4000);
  std::int64_t start = clock_.MonotonicMillis();
  std::string command;
  call_.ReceiveMciMessages(account_, &command);
  EXPECT_TRUE(line_.Failure());
  EXPECT_LE(clock_.MonotonicMillis() - start, 61000);
  EXPECT_TRUE(Shown("A line of MCI Mail took longer than 60 sec")) << ::testing::PrintToString(shown_);
  EXPECT_TRUE(In().empty());
}

}  // namespace
}  // namespace qor::connectors::mcilink
