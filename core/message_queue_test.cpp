/*
 * Runs the message queue against real files in a CoreGateway directory: a test writes settings
 * text and a message, calls the queue and compares the files left behind. A message is a .MSG file
 * of numbered lines plus a .STA file holding two 16-bit words, the second being the count of
 * pending recipients. Routing matches the gate name after the at sign to a settings section and
 * appends the recipient's line number, counted from 1, to an .IDX file in that section's
 * directory. New message names come from the time of day, so tests that expect a fixed name set
 * LocalClock first. A session log is bound and opened before the call and closed before its text
 * is read.
 */
#include "core/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/gateway_settings.h"
#include "core/io_error.h"
#include "core/session_log.h"
#include "core/gateway_state.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::CoreGateway;
using testing::LocalClock;
using testing::MakeGroup;
using testing::MakeUser;
using testing::Words;

// The two sections give Dir and GateName in opposite orders, so both orders are exercised. The
// text ends inside [LAN] without an empty line: a setting that a test appends directly, such as
// CopyAdmin or AutoSort, becomes a line of that section.
const char* const kRouting =
    "[SMTP]\r\n"
    "Dir=SMTP\r\n"
    "GateName=Internet {smtp}\r\n"
    "\r\n"
    "[LAN]\r\n"
    "GateName=PO1\r\n"
    "Dir=LAN\r\n";

// The names keep the order FindFiles gives, so callers compare against one name or none, or just
// loop over them.
std::vector<std::string> Names(const CoreGateway& gw, const char* pattern) {
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::FindFiles(gw.File("GATES/FILES"), pattern)) names.push_back(e.name);
  return names;
}

// Uses the engine's own encoder, so comparing with this result cannot reveal a wrong byte layout;
// NoticeGivesTheExpectedFiles therefore also compares with literal bytes.
std::string StatusBytes(std::uint16_t word0, std::uint16_t pending) {
  auto b = EncodeMessageStatus({word0, pending});
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A message of the engine's form written straight into GATES\FILES.
void PutMessage(const CoreGateway& gw, const std::string& name, const std::string& lines, std::uint16_t pending) {
  // The pending count is stored as passed and not derived from the recipient lines, which lets
  // PendingCountNeverWraps claim fewer recipients than the message has.
  gw.Write("GATES/FILES/" + name + ".MSG", lines);
  gw.Write("GATES/FILES/" + name + ".STA", StatusBytes(0, pending));
}

// The five letters after QOR are the hundredths of a second since local midnight in base 26, A
// standing for 0, highest digit first. Five digits reach 26^5 = 11881376, more than the 8640000
// hundredths of a day, so the number always fits.
TEST(MessageNameTest, HundredthsOfTheDayInBaseTwentySix) {
  struct Case {
    int hour, minute, second, millis;
    const char* name;
  };
  // 260 ms is 26 hundredths, the first carry into the second digit: BA. 23:59:59.990 is 8639999 =
  // 18*26^4 + 23*26^3 + 15*26^2 + 1*26 + 17, which gives S, X, P, B, R.
  const Case cases[] = {
      {0, 0, 0, 0, "QORAAAAA"},
      {0, 0, 0, 10, "QORAAAAB"},
      {0, 0, 0, 260, "QORAAABA"},
      {23, 59, 59, 990, "QORSXPBR"},
  };
  LocalClock clock;
  for (const Case& c : cases) {
    clock.Set(2007, 3, 5, c.hour, c.minute, c.second, c.millis);
    EXPECT_EQ(MakeMessageName(), c.name) << c.name;
  }
  // The clock still stands at the last case, so a limit of 5 characters leaves the start of
  // QORSXPBR.
  std::string cut;
  MakeMessageName(cut, 5);
  EXPECT_EQ(cut, "QORSX");
}

TEST(MessageQueueTest, NoticeGivesTheExpectedFiles) {
  CoreGateway gw;
  gw.Settings(kRouting);
  gw.State().Settings.GatewayAdminAddress = "admin@po1";
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);

  // The body is split at each carriage return. The one at the end leaves an empty last piece,
  // which becomes the final "900 " line.
  const std::string name = SendAdminNotice(gw.State(), "joe@po1 {joe@example.com}", "Dir Sync aborted", "first\rsecond\r");
  // The returned name ends with the dot, so callers append a bare extension such as "IDX" or
  // "MSG".
  EXPECT_EQ(name, "QORAAAAA.");
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.MSG"),
            "101 admin@po1\r\n201 joe@po1 {joe@example.com}\r\n301 Dir Sync aborted\r\n"
            "900 first\r\n900 second\r\n900 \r\n");
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.STA"), StatusBytes(0, 1));
  // Spells out the layout: word 0 first, then the pending count 1, each with its low byte first.
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.STA"), std::string("\0\0\1\0", 4));
  // Routed to line 2 in the LAN module's directory.
  EXPECT_EQ(gw.Read("LAN/QORAAAAA.IDX"), std::string("\2\0", 2));
  // The temporary file must not outlive the call, whichever way the message was written.
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORAAAAA.$$$"));
}

// A settings file another program holds past the wait is an error, logged,
// and the settings in force stay: the administrator's address is not lost,
// so its notices still have a sender and a route.
TEST(MessageQueueTest, SettingsFileHeldPastTheWaitLosesNoNotice) {
  CoreGateway gw;
  gw.Settings(std::string(kRouting) + "\r\n[Administrator]\r\nQORAdmin=admin@po1\r\n");
  gw.State().SessionLog.Bind(gw.File("GATES/SYNC.LOG"));
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  {
    testing::TestUi ui;
    fs::File holder;
    // Denying all sharing makes the next open of the settings file fail with access denied, which
    // differs from the file not existing. The holder lives only in this block, so it is gone
    // before the notice is sent.
    ASSERT_EQ(fs::Open(gw.File("QOR3.INI"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                       fs::Disposition::kOpenExisting, &holder),
              0);
    try {
      // The call must throw before it touches the settings in the state; otherwise the address
      // checked after the block would already be empty.
      ReadGatewaySettings(gw.State());
      ADD_FAILURE() << "a held settings file read as a missing one";
    } catch (const IoError& e) {
      EXPECT_EQ(e.Code(), fs::kAccessDenied);
    }
  }
  EXPECT_EQ(gw.State().Settings.GatewayAdminAddress, "admin@po1");
  const std::string name = SendAdminNotice(gw.State(), "joe@po1", "Report", "text");
  EXPECT_EQ(gw.Read("LAN/" + name + "IDX"), std::string("\2\0", 2));
  EXPECT_TRUE(gw.Exists("GATES/FILES/" + name + "MSG"));
  CloseSessionLog(gw.State());
  // The log is read after CloseSessionLog. The number 5 in its text is the code of the IoError
  // caught above.
  EXPECT_NE(gw.Read("GATES/SYNC.LOG").find("could not be opened (I/O error 5)"), std::string::npos);
}

// A message with neither a route nor a sender to tell stays, and the log
// says so; it never disappears without a trace.
TEST(MessageQueueTest, UnroutableMessageWithoutSenderIsKeptAndLogged) {
  CoreGateway gw;
  gw.Settings("[LAN]\r\nGateName=PO1\r\nDir=LAN\r\n");
  gw.State().SessionLog.Bind(gw.File("GATES/SYNC.LOG"));
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  // A precondition of the case: a notice takes the administrator's address as its sender, so an
  // empty one leaves nobody to receive a failure reply.
  ASSERT_TRUE(gw.State().Settings.GatewayAdminAddress.empty());
  const std::string name = SendAdminNotice(gw.State(), "joe@nowhere", "Report", "text");
  CloseSessionLog(gw.State());
  EXPECT_TRUE(gw.Exists("GATES/FILES/" + name + "MSG"));
  EXPECT_TRUE(gw.Exists("GATES/FILES/" + name + "STA"));
  const std::string log = gw.Read("GATES/SYNC.LOG");
  EXPECT_NE(log.find("No route found to local post office: joe@nowhere"), std::string::npos) << log;
  EXPECT_NE(log.find("Message kept without route or sender: " + name + "MSG"), std::string::npos) << log;
}

TEST(MessageQueueTest, NoticeBodyFromAFile) {
  CoreGateway gw;
  gw.State().Settings.GatewayAdminAddress = "admin@po1";
  // With AutoSort off the notice is written but not routed, so this test needs no routing
  // settings.
  gw.State().Settings.AutoSort = false;
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);
  gw.Write("REPORT.TXT", "line 1\r\nline 2\r\n");
  // The text argument is the path of an existing file, so the file's lines become the body, below
  // two heading lines. Unlike text passed directly, the file's final line end adds no empty 900
  // line.
  SendAdminNotice(gw.State(), "joe@po1", "Report", gw.File("REPORT.TXT"));
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.MSG"),
            "101 admin@po1\r\n201 joe@po1\r\n301 Report\r\n"
            "900 The following text was generated automatically by QOR Gateway Release 3\r\n"
            "900 =======================================================================\r\n"
            "900 line 1\r\n900 line 2\r\n");
}

TEST(MessageQueueTest, NamesAreClaimedNeverReused) {
  CoreGateway gw;
  gw.State().Settings.AutoSort = false;
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);
  // QORAAAAA has a message, QORAAAAB only a status file left behind.
  gw.Write("GATES/FILES/QORAAAAA.MSG", "someone else's");
  // A status file alone is enough to occupy a name. The search must therefore pass over both taken
  // names and leave neither a changed file nor a new QORAAAAB.MSG behind.
  gw.Write("GATES/FILES/QORAAAAB.STA", "keep");
  EXPECT_EQ(SendAdminNotice(gw.State(), "joe@po1", "s", "b"), "QORAAAAC.");
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.MSG"), "someone else's");
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAB.STA"), "keep");
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORAAAAB.MSG"));

  // Without GATES\FILES no name can be had: an error, not an endless search.
  fs::Remove(gw.File("GATES/FILES/QORAAAAA.MSG"));
  // The folder has to be empty before RemoveDirectory can take it away.
  for (const std::string& n : Names(gw, "*.*")) fs::Remove(gw.File("GATES/FILES/" + n));
  fs::RemoveDirectory(gw.File("GATES/FILES"));
  EXPECT_THROW(SendAdminNotice(gw.State(), "joe@po1", "s", "b"), IoError);
}

TEST(MessageQueueTest, RouteDirectoryFromTheSettingsText) {
  CoreGateway gw;
  // The lookup compares gate names without regard to case, and a section may have several of them.
  // The search for Dir stays within the matching section and ends at an empty line or the next
  // header: FAR loses its FARDIR to the empty line, and LOST must not pick up NEXT.
  gw.Settings(
      "[SMTP]\r\nDir=SMTP\r\nGateName=Internet {smtp}\r\n"
      "[LAN]\r\nGateName=PO1\r\nGateName=Other\r\nDir=LAN\r\n"
      "[Far]\r\nGateName=FAR\r\n\r\nDir=FARDIR\r\n"
      "[Nameless]\r\nGateName=\r\nDir=NONAME\r\n"
      "[Dirless]\r\nGateName=LOST\r\n[Next]\r\nDir=NEXT\r\n");
  struct Case {
    const char* line;
    const char* dir;   // nullptr: unroutable
  };
  const Case cases[] = {
      {"201 joe@Internet {joe@example.com}", "SMTP"},  // the foreign part plays no part
      {"201 joe@po1", "LAN"},                          // DIR after the gate name
      {"241 x@OTHER", "LAN"},
      {"201 far@far", nullptr},                        // DIR beyond the empty line
      {"201 nobody", "NONAME"},                        // no at sign: the gate named NONE or nothing
      {"201 lost@lost", nullptr},                      // never another section's DIR
      {"201 who@unknown", nullptr},
  };
  for (const Case& c : cases) {
    auto dir = RouteDirectory(gw.State(), c.line);
    if (c.dir) {
      // The fallback text turns a missing route into an ordinary mismatch that is reported
      // together with the line, instead of an exception that would end the loop.
      EXPECT_EQ(dir.value_or("<none>"), c.dir) << c.line;
    } else {
      EXPECT_FALSE(dir.has_value()) << c.line << " -> " << dir.value_or("");
    }
  }
}

TEST(MessageQueueTest, TwoUnknownPostOfficesGiveOneReply) {
  CoreGateway gw;
  gw.Settings(kRouting);
  gw.State().Settings.GatewayAdminAddress = "admin@po1";
  LocalClock clock;
  clock.Set(2007, 3, 5, 0, 0, 0);
  PutMessage(gw, "QORTESTA",
             "101 sender@po1\r\n201 a@nowhere\r\n201 b@elsewhere {b@x.org}\r\n301 Hello\r\n900 body\r\n", 2);
  gw.Write("GATES/FILES/QORTESTA.ATT", "attachment");
  // Appends the attachment line after the body, so the file is rewritten while the status file
  // keeps its count of 2.
  gw.Write("GATES/FILES/QORTESTA.MSG", gw.Read("GATES/FILES/QORTESTA.MSG") + "802 QORTESTA.ATT\r\n");

  ProcessMessage(gw.State(), "QORTESTA.");
  // Nothing left to deliver: the message and its attachment are gone.
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTA.MSG"));
  // Both recipients lack a route, so the count goes from 2 to 0 and the message is removed.
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTA.STA"));
  EXPECT_EQ(Names(gw, "*.MSG"), std::vector<std::string>{"QORAAAAA.MSG"});
  // Both failed addresses are collected into a single reply from the administrator to the sender,
  // with a copy to the administrator. A foreign part in braces is quoted as it stood.
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.MSG"),
            "101 admin@po1\r\n201 sender@po1\r\n241 admin@po1\r\n301 Delivery Failure: Hello\r\n"
            "900 No route found to local post office:\r\n900 a@nowhere\r\n900 b@elsewhere {b@x.org}\r\n");
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.STA"), StatusBytes(0, 2));
  EXPECT_EQ(Words(gw.Read("LAN/QORAAAAA.IDX")), (std::vector<std::uint16_t>{2, 3}));
}

TEST(MessageQueueTest, AttachmentCleanUpStaysInsideTheFilesFolder) {
  CoreGateway gw;
  gw.Settings(kRouting);
  gw.Write("GATES/SECRET.DB", "keep");
  gw.Write("GATES/FILES/SUB/X.ATT", "keep");
  gw.Write("GATES/FILES/OWN.ATT", "mine");
  // The 802 lines name files through a parent folder with either slash, a subfolder and a drive
  // prefix, then a file that does not exist. OWN.ATT comes last on purpose: it is deleted only if
  // the entries before it do not end the clean-up.
  PutMessage(gw, "QORTESTB",
             "101 s@po1\r\n201 a@nowhere\r\n802 ..\\SECRET.DB\r\n802 ../SECRET.DB\r\n802 SUB/X.ATT\r\n"
             "802 C:SECRET.DB\r\n802 GONE.ATT\r\n802 OWN.ATT\r\n900 body\r\n",
             1);
  RouteMessage(gw.State(), "QORTESTB.");
  EXPECT_EQ(gw.Read("GATES/SECRET.DB"), "keep");
  EXPECT_EQ(gw.Read("GATES/FILES/SUB/X.ATT"), "keep");
  EXPECT_FALSE(gw.Exists("GATES/FILES/OWN.ATT"));
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTB.MSG"));
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTB.STA"));
}

TEST(MessageQueueTest, PendingCountNeverWraps) {
  CoreGateway gw;
  gw.Settings(kRouting);
  // One pending recipient claimed, two that cannot be routed and one that can.
  PutMessage(gw, "QORTESTC", "101 s@po1\r\n201 a@nowhere\r\n201 b@nowhere\r\n201 c@po1\r\n900 x\r\n", 1);
  RouteMessage(gw.State(), "QORTESTC.");
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTC.MSG"));
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTC.STA"));
  EXPECT_EQ(Words(gw.Read("LAN/QORTESTC.IDX")), std::vector<std::uint16_t>{4});

  // A routed message keeps its count.
  PutMessage(gw, "QORTESTD", "101 s@po1\r\n201 a@nowhere\r\n201 c@po1\r\n", 2);
  RouteMessage(gw.State(), "QORTESTD.");
  // Only the unroutable recipient is subtracted, 2 - 1 = 1; the routed one stays pending.
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTD.STA"), StatusBytes(0, 1));
  // A message whose status file is taken is left alone.
  fs::File held;
  ASSERT_EQ(fs::Open(gw.File("GATES/FILES/QORTESTD.STA"), fs::Access::kRead, fs::Share::kDenyAll,
                     fs::Disposition::kOpenExisting, &held), 0);
  RouteMessage(gw.State(), "QORTESTD.");
  held.Close();
  // Still a single entry: had the second call gone on despite the held status file, the index
  // would read 3, 3.
  EXPECT_EQ(Words(gw.Read("LAN/QORTESTD.IDX")), std::vector<std::uint16_t>{3});
}

TEST(MessageQueueTest, FailedIndexFileIsLoggedAndRaised) {
  CoreGateway gw;
  // A plain file in place of the parent folder makes it impossible to create the module's
  // directory or an index in it.
  gw.Write("BLOCKER", "a file where a folder should be");
  gw.Settings("[LAN]\r\nGateName=PO1\r\nDir=BLOCKER\\SUB\r\n");
  gw.State().SessionLog.Bind(gw.File("GATES/SYNC.LOG"));
  ASSERT_TRUE(OpenSessionLog(gw.State()));
  PutMessage(gw, "QORTESTE", "101 s@po1\r\n201 a@po1\r\n900 x\r\n", 1);
  // RouteMessage passes the failure on to its caller, whereas ProcessMessage below must absorb it;
  // both leave a line in the log.
  EXPECT_THROW(RouteMessage(gw.State(), "QORTESTE."), IoError);
  EXPECT_TRUE(gw.Exists("GATES/FILES/QORTESTE.MSG"));

  // Post-processing logs the same and goes on.
  ProcessMessage(gw.State(), "QORTESTE.");
  CloseSessionLog(gw.State());
  const std::string log = gw.Read("GATES/SYNC.LOG");
  std::size_t count = 0;
  for (std::size_t at = log.find("> Error creating idx file\r\n"); at != std::string::npos;
       at = log.find("> Error creating idx file\r\n", at + 1))
    ++count;
  // One entry from each of the two calls.
  EXPECT_EQ(count, 2u);
  // A failed index write must not lower the count, or the message could be removed before it was
  // ever queued.
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTE.STA"), StatusBytes(0, 1));
}

TEST(MessageQueueTest, CopyToTheAdministratorBecomesLineOne) {
  CoreGateway gw;
  gw.Settings(std::string(kRouting) + "CopyAdmin=Copy@PO1\r\n");
  PutMessage(gw, "QORTESTF", "101 s@po1\r\n201 joe@internet\r\n301 Hi\r\n900 a\r\n900 b\r\n", 1);
  ProcessMessage(gw.State(), "QORTESTF.");
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTF.MSG"),
            "241 Copy@PO1\r\n101 s@po1\r\n201 joe@internet\r\n301 Hi\r\n900 a\r\n900 b\r\n");
  // The administrator's copy is a recipient too, so the count rises from 1 to 2.
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTF.STA"), StatusBytes(0, 2));
  EXPECT_EQ(Words(gw.Read("LAN/QORTESTF.IDX")), std::vector<std::uint16_t>{1});
  EXPECT_EQ(Words(gw.Read("SMTP/QORTESTF.IDX")), std::vector<std::uint16_t>{3});
  EXPECT_TRUE(Names(gw, "*.$$$").empty());
}

class TranslationTest : public ::testing::Test {
 protected:
  // GoogleTest calls SetUp after the whole object is constructed, so the value a derived fixture's
  // constructor gives translatorInGroup is already in place when the group is made.
  void SetUp() override {
    gw.Settings(kRouting);
    gw.State().Settings.GatewayAdminAddress = "admin@po1";
    clock.Set(2007, 3, 5, 0, 0, 0);
    UserRecord system;
    UserRecord sender = MakeUser(1, 1, 1);
    UserRecord other = MakeUser(2, 0, 2);
    sender.SetTranslatorActive(kGroupValue16);   // from the group
    // The default record takes position 0, which puts sender and other at 1 and 2, the numbers
    // used in the address lists below.
    gw.Users({system, sender, other});
    gw.Groups({MakeGroup(0, 1, translatorInGroup)});
    gw.InternetAddresses({{1, "sender@example.com"}});
    gw.GatewayAddresses({{1, "SENDER@PO1"}, {2, "OTHER@PO1"}});
    // The language request is the prefix of the 301 line. The 803 line names an earlier body file,
    // so a test can see it being replaced.
    PutMessage(gw, "QORTESTG",
               "101 sender@po1\r\n201 joe@internet {joe@example.com}\r\n301 ENGGER: Hello\r\n803 OLD.BDY\r\n"
               "900 Good day\r\n900 to you\r\n",
               1);
  }
  std::int16_t translatorInGroup = 1;
  CoreGateway gw;
  LocalClock clock;
};

TEST_F(TranslationTest, RequestGoesToTheTranslator) {
  std::string table;
  // The table maps each byte to itself except 'o', which becomes '0'. A converted text is thus
  // easy to recognise: "Good day" turns into "G00d day".
  for (int i = 0; i < 256; ++i) table += static_cast<char>(i == 'o' ? '0' : i);
  std::copy(table.begin(), table.end(), gw.State().OutputTable.begin());
  ProcessMessage(gw.State(), "QORTESTG.");
  // Only "ENGGER:" is cut from the subject, so the blank behind it remains and two blanks follow
  // 301. The 900 lines move out to the .BDY file, and the old 803 line gives way to one with the
  // new name. The table is applied to the body alone: "Hello" and the addresses keep their 'o'.
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTG.MSG"),
            "101 sender@po1\r\n201 joe@internet {joe@example.com}\r\n301  Hello\r\n"
            "801 ORIGINAL.TXT\r\n802 QORAAAAA.ATT\r\n803 QORTESTG.BDY\r\n");
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTG.BDY"), "G00d day\r\nt0 y0u\r\n");
  // The attachment has a name of its own, taken from the clock at midnight, but the same converted
  // content as the body file.
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.ATT"), gw.Read("GATES/FILES/QORTESTG.BDY"));
  EXPECT_TRUE(gw.Exists("GATES/FILES/QORTESTG.ENG"));
  bool readOnly = false;
  ASSERT_EQ(fs::IsReadOnly(gw.File("GATES/FILES/QORTESTG.STA"), &readOnly), 0);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(Words(gw.Read("SMTP/QORTESTG.IDX")), std::vector<std::uint16_t>{2});
  EXPECT_EQ(Names(gw, "*.MSG"), std::vector<std::string>{"QORTESTG.MSG"});   // no reply
}

// A translator lookup that fails (here the address file is gone) counts as
// the translator being off: the recipients are still routed.
TEST_F(TranslationTest, FailedLookupStillRoutesTheRecipients) {
  ASSERT_EQ(fs::Remove(gw.File("GATES/PRIV.INT")), 0);
  ASSERT_EQ(fs::Remove(gw.File("GATES/PRIV.QOR")), 0);
  ProcessMessage(gw.State(), "QORTESTG.");
  EXPECT_EQ(Words(gw.Read("SMTP/QORTESTG.IDX")), std::vector<std::uint16_t>{2});
  // No .ENG file means that no translation was requested.
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTG.ENG"));
}

class RefusedTranslationTest : public TranslationTest {
 protected:
  // Runs after the base class has set the member to 1 and before SetUp reads it, so the group
  // denies what the sender's record leaves to the group.
  RefusedTranslationTest() { translatorInGroup = 0; }
};

TEST_F(RefusedTranslationTest, RefusalIsRepliedAndTheMessageGoesAsItIs) {
  const std::string before = gw.Read("GATES/FILES/QORTESTG.MSG");
  ProcessMessage(gw.State(), "QORTESTG.");
  // The subject keeps its prefix as well: a refusal changes nothing in the message itself, and the
  // explanation travels in a separate reply.
  EXPECT_EQ(gw.Read("GATES/FILES/QORTESTG.MSG"), before);
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTG.ENG"));
  EXPECT_FALSE(gw.Exists("GATES/FILES/QORTESTG.BDY"));
  EXPECT_EQ(gw.Read("GATES/FILES/QORAAAAA.MSG"),
            "101 admin@po1\r\n201 sender@po1\r\n241 admin@po1\r\n"
            "301 You are not allowed to use ENGGER when sending to joe@internet {joe@example.com}\r\n"
            "900 The message went through in its original language\r\n900 \r\n");
}

// The administrator's router works in the state's GatewayDir, here a core
// gateway with the routing table; the working directory is elsewhere.
class QueueMessageRecipientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written straight to disk, without gw.Settings, because the router takes its table from this
    // file when it is called. A test may replace the file after SetUp and the new text counts.
    gw.Write("QOR3.INI", kRouting);
  }

  CoreGateway gw;
  testing::TestUi ui;

 private:
};

TEST_F(QueueMessageRecipientsTest, AdministratorMailIsQueuedByGateName) {
  // The administrator's router creates no module folders.
  fs::MakeDirectory(gw.File("LAN"));
  fs::MakeDirectory(gw.File("SMTP"));
  gw.Write("GATES/FILES/QORADMIN.MSG",
           "101 admin@po1\r\n201 a@PO1 (Anna)\r\n201 b@unknown\r\n201 c@Internet {c@example.com}\r\n"
           "900 201 not@po1\r\n");
  EXPECT_TRUE(QueueMessageRecipients(gw.State(), "QORADMIN."));
  EXPECT_EQ(Words(gw.Read("LAN/QORADMIN.IDX")), std::vector<std::uint16_t>{2});
  EXPECT_EQ(Words(gw.Read("SMTP/QORADMIN.IDX")), std::vector<std::uint16_t>{4});
  // Appended on a second run; the status file is never needed.
  EXPECT_TRUE(QueueMessageRecipients(gw.State(), "QORADMIN."));
  EXPECT_EQ(Words(gw.Read("LAN/QORADMIN.IDX")), (std::vector<std::uint16_t>{2, 2}));
  EXPECT_TRUE(gw.Exists("GATES/FILES/QORADMIN.MSG"));

  gw.Write("GATES/FILES/QORNOBOD.MSG", "101 admin@po1\r\n301 nobody\r\n900 x\r\n");
  // False covers both a message without recipients and one whose file does not exist; neither
  // raises an error.
  EXPECT_FALSE(QueueMessageRecipients(gw.State(), "QORNOBOD."));
  EXPECT_FALSE(QueueMessageRecipients(gw.State(), "QORMISSN."));
}

// "Dir = path" with blanks around the "=", relative and absolute: the
// blanks are no part of the module's directory.
TEST_F(QueueMessageRecipientsTest, BlanksAroundTheEqualsSignAreNoPartOfTheDirectory) {
  fs::MakeDirectory(gw.File("LAN"));
  fs::MakeDirectory(gw.File("SMTP"));
  // Covers blanks on both sides of the sign, one after the value and a tab before it. LAN is
  // relative to the gateway directory, while the SMTP path is taken as it is.
  gw.Write("QOR3.INI", "[LAN]\r\nGateName = PO1\r\nDir = LAN \r\n\r\n[SMTP]\r\nGateName=Internet\r\nDir =\t" +
                           gw.File("SMTP") + "\r\n");
  gw.Write("GATES/FILES/QORADMIN.MSG", "101 admin@po1\r\n201 a@PO1\r\n201 c@Internet {c@example.com}\r\n");
  EXPECT_TRUE(QueueMessageRecipients(gw.State(), "QORADMIN."));
  EXPECT_EQ(Words(gw.Read("LAN/QORADMIN.IDX")), std::vector<std::uint16_t>{2});
  EXPECT_EQ(Words(gw.Read("SMTP/QORADMIN.IDX")), std::vector<std::uint16_t>{3});
}

// Several administrators queue the same mail at once: every call that
// reports success has its line number in the index, none lost to another
// writer appending at the same offset or creating the file anew.
TEST_F(QueueMessageRecipientsTest, ConcurrentRunsLoseNoLineNumber) {
  fs::MakeDirectory(gw.File("LAN"));
  gw.Write("GATES/FILES/QORSHARE.MSG", "101 admin@po1\r\n201 a@po1\r\n900 x\r\n");
  constexpr int kThreads = 4, kRuns = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // The counter advances only once a run is settled. A call refused because the index is busy
      // is repeated as the same run, so each thread ends with exactly 25 settled runs.
      for (int run = 0; run < kRuns;) {
        try {
          if (!QueueMessageRecipients(gw.State(), "QORSHARE.")) failures.fetch_add(1);
          ++run;
        } catch (const IoError& e) {
          if (e.Code() != fs::kAccessDenied) {   // another writer holds the index: again
            failures.fetch_add(1);
            ++run;
          }
        }
      }
    });
  }
  // All writers must have finished before the counter and the index are read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Words(gw.Read("LAN/QORSHARE.IDX")), std::vector<std::uint16_t>(kThreads * kRuns, 2));
}

TEST(SubmitMessageTest, OnlyWithAutoSort) {
  CoreGateway gw;
  // The setting lands in the [LAN] section, where kRouting ends, and is still honoured.
  gw.Settings(std::string(kRouting) + "AutoSort=OFF\r\n");
  PutMessage(gw, "QORTESTH", "101 s@po1\r\n201 a@po1\r\n900 x\r\n", 1);
  SubmitMessage(gw.State(), "QORTESTH");
  EXPECT_FALSE(gw.Exists("LAN/QORTESTH.IDX"));
  // Changes the state in memory while the file still says OFF: SubmitMessage goes by the state. It
  // takes the name without the trailing dot that ProcessMessage and RouteMessage are given.
  gw.State().Settings.AutoSort = true;
  SubmitMessage(gw.State(), "QORTESTH");
  EXPECT_EQ(Words(gw.Read("LAN/QORTESTH.IDX")), std::vector<std::uint16_t>{2});
}

}  // namespace
}  // namespace qor::core
