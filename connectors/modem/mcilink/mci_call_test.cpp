// Whole calls of mcilink against a simulated Hayes modem on a pty pair and
// an MCI Mail double behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/mcilink/mci_module.h"
#include "connectors/modem/mcilink/testing/mci_double.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scripted_ui.h"

namespace qor::connectors::mcilink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;
using testing::MciDouble;

// The C line holds only the dial prefix: the Tel of the alternative is put behind it, so
// Tel=5551234 reaches the modem as ATDT5551234, which the first test checks.
const char kScript[] =
    "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE1\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\nR3\"OK\"\r\n";
// The settings and the MCI double both take it from here, so logins succeed, and the first test
// searches the written files for this same text.
const char kPassword[] = "s3cret!pw";

// Builds one queue file. The 101, 201 and 301 lines are its header, which comes back at the top of
// an error report. The "/" lines and the text between them are sent to the double, while each
// "_/REPLY" line names a reply and its code to wait for and is not sent, so it must not turn up in
// Taken().
std::string Outbound(const std::string& to, const std::string& text) {
  return "101 sender@gate\r\n201 " + to + "\r\n301 Greetings\r\n/CREATE\r\n_/REPLY CREATE 100\r\n/ENV\r\nTO: " + to +
         "\r\n/END ENV\r\n_/REPLY ENV 100\r\n/TEXT\r\n" + text + "\r\n/END TEXT\r\n_/REPLY TEXT 100\r\n/SEND\r\n"
         "_/REPLY SEND 100\r\n";
}

class McilinkCall : public ::testing::Test {
 protected:
  // COM1 and COM2 lead to the two simulated modems, which share one far end, so an account reaches
  // the same MCI double whichever alternative is dialled.
  void SetUp() override {
    ASSERT_FALSE(modem1_.Device().empty());
    com1Env_.emplace("QOR_COM1", modem1_.Device());
    com2Env_.emplace("QOR_COM2", modem2_.Device());
    // COM9 gets no device, so the test that dials over it runs into the error for a port that
    // cannot be opened.
    com9Env_.emplace("QOR_COM9", std::nullopt);
    modem1_.SetFarEnd(&mci_);
    modem2_.SetFarEnd(&mci_);
    mod_ = dir_.File("MCI");
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/IN"), fs::kOk);
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/OUT"), fs::kOk);
    dir_.Write("USA.SCR", kScript);
  }
  void TearDown() override {
    com9Env_.reset();
    com2Env_.reset();
    com1Env_.reset();
  }
  // Baud and ScriptFile get their defaults only when mciMail does not name them, so a test can
  // pass lists such as Baud=2400/2400 without a second key. Port and Tel have no default here.
  // Empty accounts gives one active account, 1234567, whose login matches the double.
  void Settings(const std::string& mciMail, const std::string& accounts = {}) {
    dir_.Write("QORMCI.INI", "[XQTStartup]\r\nTZ=0\r\n\r\n[MCIMail]\r\nDir=" + mod_ +
                               "\r\nDataBits=7\r\nParity=E\r\nStopBits=1\r\n"
                               "TimeOut=5\r\n" + mciMail + (mciMail.find("Baud=") == std::string::npos ? "Baud=2400\r\n" : "") +
                               (mciMail.find("ScriptFile=") == std::string::npos ? "ScriptFile=USA.SCR\r\n" : "") + "\r\n" +
                               (accounts.empty() ? "[MCI:1234567]\r\nUserName=JANE\r\nPW=" + std::string(kPassword) +
                                                       "\r\nPrefUser=jane@gate\r\nAccountType=REMS\r\n"
                                                 : accounts));
  }
  // One call, as "Immediate" makes it; the module log afterwards.
  std::string Call(bool* goOn = nullptr) {
    // The module lives only for this call, so a second Call() loads the settings anew and can
    // carry over only what is on disk.
    MciModule module(dir_.Path());
    EXPECT_EQ(module.Load(), StartUp::kLoaded);
    module.Immediate();
    if (goOn) *goOn = !module.EndRequested();
    // Copied out because the module and its schedule are gone when this function returns.
    counter_ = module.Timing().Counter();
    return dir_.Read("QOR3MCI.LOG");
  }
  // Names come in the order FindFiles gives, so a test that expects two files has to pick them by
  // extension and not by position.
  std::vector<std::string> Files(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& e : fs::FindFiles(mod_ + "/" + sub, "*.*"))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
  // The text must fill the whole rest of a log line after the "> " that ends its prefix: "Sending
  // message 1" does not match a line saying "Sending message 12".
  static bool Has(const std::string& log, const std::string& text) {
    return log.find("> " + text + "\r\n") != std::string::npos;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  // A message box shown by the module fails the running test with the text of the box.
  platform::ui::ScopedScriptedUi boxes_{[](const std::string& m) { ADD_FAILURE() << m; }};
  fs::testing::ScratchDir dir_;
  std::string mod_;
  MciDouble mci_{"JANE", kPassword};
  HayesModem modem1_, modem2_;
  int counter_ = 0;
  // Optional because the device names are known only once the modems exist; SetUp fills them in.
  std::optional<platform::testing::ScopedEnv> com1Env_, com2Env_, com9Env_;
};

TEST_F(McilinkCall, SendsTheQueueReceivesTheMailAndKeepsNoSecret) {
  Settings("Port=COM1\r\nTel=5551234\r\nDebug=ON\r\n");
  dir_.Write("MCI/OUT/M1234567.001", Outbound("John Smith", "Hello John"));
  dir_.Write("MCI/OUT/M1234567.002", Outbound("Ann Lee", "Hello Ann"));
  // A file of another account in the same folder: the number in the name decides who sends it, so
  // it must still be in OUT after the call.
  dir_.Write("MCI/OUT/M7654321.001", Outbound("Other Account", "not this call's"));
  // One message with a text and a binary part. A "%" at the end of a line joins the next one to
  // it, so "line one%" and " and more" become one line, and the "%0D" after "all well" is stored
  // as a space.
  mci_.Queue({{"From: Bob", "Subject: news"},
              {{"/TEXT ASCII", {"Dear Jane,", "all well%0D"}}, {"/TEXT BINARY:notes.txt", {"line one%", " and more"}}}});
  std::string log = Call();

  EXPECT_EQ(modem1_.Dials(), 1);
  EXPECT_EQ(modem1_.Commands().front(), "ATZ");
  EXPECT_EQ(modem1_.Commands()[1], "ATDT5551234");
  EXPECT_EQ(mci_.GoodLogins(), 1);
  ASSERT_EQ(mci_.Taken().size(), 2u);
  EXPECT_EQ(mci_.Taken()[0], (std::vector<std::string>{"/CREATE", "/ENV", "TO: John Smith", "/END ENV", "/TEXT",
                                                       "Hello John", "/END TEXT", "/SEND"}));
  EXPECT_EQ(mci_.Handed(), 1);
  EXPECT_EQ(mci_.Terms(), 1);
  EXPECT_EQ(Files("OUT"), std::vector<std::string>{"M7654321.001"});
  EXPECT_TRUE(Files("ERROR").empty());   // both reports went with their files
  std::vector<std::string> in = Files("IN");
  ASSERT_EQ(in.size(), 2u) << log;
  // The text file and the attachment have different base names, and the 902 line of the text names
  // the attachment by its first eight characters plus .ATT.
  std::string att = in[0].ends_with(".ATT") ? in[0] : in[1];
  std::string txt = in[0].ends_with(".TXT") ? in[0] : in[1];
  EXPECT_EQ(dir_.Read("MCI/IN/" + txt), "801 jane@gate\r\n900 From: Bob\r\n900 Subject: news\r\n901 Dear Jane,\r\n"
                                       "901 all well \r\n902 Attachment:" + att.substr(0, 8) + ".ATT : notes.txt\r\n");
  EXPECT_EQ(dir_.Read("MCI/IN/" + att), "line one and more\r\n");
  for (const char* line : {"Calling MCI account 1234567", "Logging in to MCI Mail", "Sending message 1",
                           "Sending message 2", "From: sender@gate", "Receiving  message 1", "Disconnecting",
                           "Waiting for next call time", "Account Type      : REMS", "Telephone #  : 5551234"})
    EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
  EXPECT_NE(dir_.Read("MCI/QOR3MCIB.LOG").find("MCI Account 1234567\r\n"), std::string::npos);

  // The trace tells what the pty took of the line settings; the password is
  // in no file but the settings the administrator wrote.
  std::string trace = dir_.Read("APD.LOG");
  EXPECT_NE(trace.find("asked 2400 7E1 XON/XOFF, in force 2400 8N1 XON/XOFF"), std::string::npos) << trace;
  EXPECT_NE(trace.find("W ** *"), std::string::npos);
  std::vector<std::string> files;
  for (const std::string& sub : {std::string(), std::string("/MCI"), std::string("/MCI/IN")})
    for (const auto& e : fs::FindFiles(dir_.Path() + sub, "*.*"))
      if (!e.is_directory && e.name != "QORMCI.INI") files.push_back(dir_.Path() + sub + "/" + e.name);
  // Keeps the search honest: with a wrong folder or pattern the list would be empty and the loop
  // below would pass without reading anything.
  ASSERT_GE(files.size(), 5u);
  for (const std::string& f : files) {
    std::string text;
    fs::ReadFile(f, &text);
    EXPECT_EQ(text.find(kPassword), std::string::npos) << f;
  }
}

// Each alternative is dialled three times, six dials in all, yet one receipt is written for the
// whole account and not one for each try.
TEST_F(McilinkCall, EveryTryOfBothAlternativesFailsIntoOneReceipt) {
  Settings("Port=COM1/COM2\r\nTel=111/222\r\nBaud=2400/2400\r\nScriptFile=USA.SCR/USA.SCR\r\n");
  modem1_.SetAnswers({HayesModem::Answer::kBusy});
  modem2_.SetAnswers({HayesModem::Answer::kNoCarrier});
  std::string log = Call();
  auto c1 = modem1_.Commands(), c2 = modem2_.Commands();
  EXPECT_EQ(Count(c1, "ATDT111"), 3);
  EXPECT_EQ(Count(c2, "ATDT222"), 3);
  // The n-th fields of the lists belong together: 111 is dialled only on COM1 and 222 only on
  // COM2.
  EXPECT_EQ(Count(c1, "ATDT222") + Count(c2, "ATDT111"), 0);
  std::vector<std::string> receipts = Files("RECEIPT");
  ASSERT_EQ(receipts.size(), 1u) << log;
  EXPECT_TRUE(receipts[0].ends_with(".RPT"));
  EXPECT_EQ(dir_.Read("MCI/RECEIPT/" + receipts[0]),
            "101 JANE\r\n201 JANE\r\n301 Problems connecting to MCI account 1234567\r\n"
            "900 For some reason QOR was not able to contact MCI Mail.\r\n");
}

// "NONE" counts as an empty field and stops the walk through the alternatives, so COM2 in third
// place is not reached. The three dials are the tries of the first alternative.
TEST_F(McilinkCall, NoneEndsTheAlternatives) {
  Settings("Port=COM1/NONE/COM2\r\nTel=111/222/333\r\n");
  modem1_.SetAnswers({HayesModem::Answer::kSilence});
  std::string log = Call();
  EXPECT_EQ(modem1_.Dials(), 3) << log;
  EXPECT_EQ(modem2_.Dials(), 0);
  EXPECT_EQ(Files("RECEIPT").size(), 1u);
}

TEST_F(McilinkCall, ReceiveOffEndsRightAfterTheFiles) {
  Settings("Port=COM1\r\nTel=1\r\n",
           "[MCI:1234567]\r\nUserName=JANE\r\nPW=" + std::string(kPassword) + "\r\nAccountType=SINGLE\r\nReceive=OFF\r\n");
  dir_.Write("MCI/OUT/M1234567.A", Outbound("John Smith", "Hi"));
  Call();
  // Kept in one variable because the iterators below must point into the same list that end() and
  // Count use.
  std::vector<std::string> lines = mci_.Lines();
  auto send = std::find(lines.begin(), lines.end(), "/SEND");
  ASSERT_NE(send, lines.end());
  ASSERT_NE(send + 1, lines.end());
  // With Receive=OFF the line is not turned round for mail: the session ends directly after the
  // last message, with no /TURN before the /TERM.
  EXPECT_EQ(*(send + 1), "/TERM*ZZZZ");
  EXPECT_EQ(Count(lines, "/TURN*ZZZZ"), 0);
  EXPECT_TRUE(Files("OUT").empty());
}

// The refused envelope ends the first try, and its file leaves the queue with its report kept. The
// second dial then sends only the other file, and since that try succeeds there is no receipt.
TEST_F(McilinkCall, AnEnvelopeErrorKeepsItsReportAndTheNextTrySendsTheRest) {
  Settings("Port=COM1\r\nTel=1\r\n");
  mci_.FailEnvelope("BAD", 310);
  dir_.Write("MCI/OUT/M1234567.1", Outbound("BAD Name", "Hi"));
  dir_.Write("MCI/OUT/M1234567.2", Outbound("Good Name", "Hi"));
  std::string log = Call();
  EXPECT_EQ(modem1_.Dials(), 2);
  EXPECT_TRUE(Files("OUT").empty());
  ASSERT_EQ(mci_.Taken().size(), 1u);
  EXPECT_EQ(mci_.Taken()[0][2], "TO: Good Name");
  EXPECT_TRUE(Has(log, "Envelope Error")) << log;
  std::vector<std::string> errors = Files("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  // The 900 lines repeat what was sent up to the refused step, so they stop at /END ENV and the
  // text is missing. The 901 lines give the code and the wording of the reply.
  EXPECT_EQ(dir_.Read("MCI/ERROR/" + errors[0]),
            "101 sender@gate\r\n201 BAD Name\r\n301 Greetings\r\n900 /CREATE\r\n900 /ENV\r\n900 TO: BAD Name\r\n"
            "900 /END ENV\r\n901 MCI Mail error code: 310\r\n901 Unknown recipient\r\n");
  EXPECT_TRUE(Files("RECEIPT").empty());
}

TEST_F(McilinkCall, ATimeOutInTheMiddleOfATextLeavesInEmpty) {
  Settings("Port=COM1\r\nTel=1\r\nTimeOut=2\r\n");
  // Only the first dial connects, so the broken reception is not made good by a later try and IN
  // shows what the failure itself left behind.
  modem1_.SetAnswers({HayesModem::Answer::kConnect, HayesModem::Answer::kBusy});
  mci_.Queue({{"From: Bob"}, {{"/TEXT ASCII", {"one", "two", "three"}}}});
  mci_.SilenceInFirstPart(1);
  std::string log = Call();
  EXPECT_TRUE(Has(log, "Timeout :2050")) << log;
  EXPECT_TRUE(Files("IN").empty());
  EXPECT_EQ(mci_.Handed(), 0);
  EXPECT_EQ(modem1_.Dials(), 3);
}

TEST_F(McilinkCall, AccountsThatCannotBeCalled) {
  // Each account fails at a later point: 1 names no AccountType and so stays at the default
  // INACTIVE, 2 is active but has no password, and 3 passes both checks and gets as far as opening
  // COM9.
  Settings("Port=COM9\r\nTel=1\r\n",
           "[MCI:1]\r\nUserName=A\r\nPW=x\r\n\r\n[MCI:2]\r\nUserName=B\r\nAccountType=SINGLE\r\n\r\n"
           "[MCI:3]\r\nUserName=C\r\nPW=y\r\nAccountType=REMS\r\n");
  std::string log = Call();
  EXPECT_TRUE(Has(log, "New log file created"));
  EXPECT_TRUE(Has(log, "MCI account: 1 is inactive"));
  EXPECT_TRUE(Has(log, "MCI account: 2 has no USERNAME or PW and is not called"));
  EXPECT_TRUE(Has(log, "Calling MCI account 3"));
  EXPECT_TRUE(Has(log, "Error opening com port"));
  // The next call comes a minute later; no receipt for a port that is not there.
  EXPECT_EQ(counter_, 59 * 60);
  EXPECT_TRUE(Files("RECEIPT").empty());
}

// A script that cannot be opened stops more than the account: the module asks for the program to
// end, and it does so before anything is dialled.
TEST_F(McilinkCall, AMissingDialScriptEndsTheProgram) {
  Settings("Port=COM1\r\nTel=1\r\nScriptFile=GONE.SCR\r\n");
  bool goOn = true;
  std::string log = Call(&goOn);
  EXPECT_FALSE(goOn);
  EXPECT_TRUE(Has(log, "Error opening Script File")) << log;
  EXPECT_EQ(modem1_.Dials(), 0);
}

TEST_F(McilinkCall, AMissingFolderIsSaidInTheLogAndTheWindow) {
  // The gateway's settings, without GATES\MCIMAIL for the log: the log goes
  // to the program directory, says why, and the call is made.
  Settings("Port=COM1\r\nTel=1\r\n");
  // The same settings under the gateway's file name. With QORMCI.INI removed, the module has to
  // take them from here.
  dir_.Write("QOR3.INI", dir_.Read("QORMCI.INI"));
  fs::Remove(dir_.File("QORMCI.INI"));
  dir_.Write("MCI/OUT/M1234567.001", Outbound("John Smith", "Hi"));
  {
    // Built by hand and not through Call(), because the window lines in Memo() must be read while
    // the module still exists.
    MciModule module(dir_.Path());
    ASSERT_EQ(module.Load(), StartUp::kLoaded);
    module.Immediate();
    const std::string said = "Cannot find directory " + fs::NativePath(dir_.File("GATES/MCIMAIL")) +
                             ": the log is written in " + fs::NativePath(dir_.Path());
    std::string log = dir_.Read("QOR3MCI.LOG");
    EXPECT_TRUE(Has(log, said)) << log;
    EXPECT_TRUE(Has(log, "Sending message 1")) << log;
    bool shown = false;
    for (const std::string& l : module.Memo().Lines()) shown = shown || l.ends_with("> " + said);
    EXPECT_TRUE(shown);
  }
  EXPECT_EQ(mci_.Taken().size(), 1u);

  // A module directory that is not there: no call, and it says so.
  fs::Remove(dir_.File("QOR3.INI"));
  Settings("Port=COM1\r\nTel=1\r\n");
  std::string ini = dir_.Read("QORMCI.INI");
  // The 4 is the length of "Dir=", so key and path are replaced as a whole by a path that does not
  // exist.
  ini.replace(ini.find("Dir=" + mod_), 4 + mod_.size(), "Dir=" + mod_ + "X");
  dir_.Write("QORMCI.INI", ini);
  MciModule module(dir_.Path());
  ASSERT_EQ(module.Load(), StartUp::kLoaded);
  module.Immediate();
  const std::string said = "Cannot find directory " + fs::NativePath(mod_ + "X") + ": no call is made";
  EXPECT_TRUE(Has(dir_.Read("QOR3MCI.LOG"), said)) << dir_.Read("QOR3MCI.LOG");
  EXPECT_TRUE(module.Memo().Lines().back().ends_with("> " + said));
  // The one dial is that of the first half, so the second Immediate() made none.
  EXPECT_EQ(modem1_.Dials(), 1);
}

TEST_F(McilinkCall, TemporariesOfAKilledCallAreSweptAtStart) {
  Settings("Port=COM1\r\nTel=1\r\n");
  // Two minutes back, past the one-minute age a leftover must have. QORCCCCC keeps its fresh time
  // and so has to survive the sweep.
  const std::int64_t old = platform::clock::Now() - 120;
  for (const char* f : {"MCI/IN/QORAAAAA.$$$", "MCI/ERROR/QORBBBBB.$$$", "MCI/IN/QORCCCCC.$$$"}) {
    fs::MakeDirectories(dir_.File(std::string(f).substr(0, std::string(f).rfind('/'))));
    dir_.Write(f, "half");
  }
  fs::SetFileTime(dir_.File("MCI/IN/QORAAAAA.$$$"), old);
  fs::SetFileTime(dir_.File("MCI/ERROR/QORBBBBB.$$$"), old);
  // A link to the report of a file that is no longer queued.
  dir_.Write("MCI/ERRLINK/M1234567.009", "QORDDDDD\r\n1 2\r\n");
  {
    // At start, before any call.
    MciModule module(dir_.Path());
    ASSERT_EQ(module.Load(), StartUp::kLoaded);
    EXPECT_FALSE(fs::Exists(dir_.File("MCI/IN/QORAAAAA.$$$")));
    EXPECT_FALSE(fs::Exists(dir_.File("MCI/ERRLINK/M1234567.009")));
  }
  std::string log = Call();
  EXPECT_FALSE(fs::Exists(dir_.File("MCI/IN/QORAAAAA.$$$")));
  EXPECT_FALSE(fs::Exists(dir_.File("MCI/ERROR/QORBBBBB.$$$")));
  EXPECT_TRUE(fs::Exists(dir_.File("MCI/IN/QORCCCCC.$$$")));   // younger than a minute: maybe someone's
  // The file was already removed by the Load() above, so this also shows that a later start keeps
  // the lines written to the log before.
  EXPECT_TRUE(Has(log, "Removed leftover file: " + fs::NativePath(dir_.File("MCI/IN/QORAAAAA.$$$")))) << log;
}

}  // namespace
}  // namespace qor::connectors::mcilink
