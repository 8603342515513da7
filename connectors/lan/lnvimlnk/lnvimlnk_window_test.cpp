// The Notes connector under the offscreen platform, on a connector
// directory with a Notes store: its window after a session, mail both ways
// with the routing to the server, refused sessions, and the directory
// exchange. Saves the window for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <chrono>
#include <functional>
#include <thread>

#include "connectors/lan/common/vim_link_window.h"
#include "connectors/lan/lnvimlnk/ln_link.h"
#include "connectors/lan/lnvimlnk/testing/ln_gateway.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
using testing::BinPath;
using testing::LnGateway;

// Initialised at namespace scope, so the call is made before the tests run; the widgets below need
// a QApplication.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("lnvimlnk_window_test");

// Checks the condition first, then the deadline, then handles pending events, so a condition that
// already holds returns true without touching the event loop. A condition that never holds turns
// the call into a plain pump of about ms milliseconds that returns false.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// One outbound message as it stands in a queue file. Blocks can be joined end to end: a file
// holding three of them holds three messages.
std::string Block(const std::string& subject) {
  return "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + subject +
         "\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n7\r\nThanks\r\n";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The search moves on by one character after a hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A link with its settings read.
struct Session {
  // The first timer call reads the settings. The session log is opened here because tests call
  // steps such as ImportMessages directly and then look for their lines in the log file. The
  // checks are EXPECT, since ASSERT returns from the function and cannot be used in a constructor.
  explicit Session(const LnGateway& gw) : link(state, gw.Dir()) {
    link.OnTimer();
    EXPECT_TRUE(link.SettingsRead());
    EXPECT_TRUE(link.Log().OpenSessionLog());
  }
  ~Session() {
    link.Log().CloseSessionLog();
    link.Done();
  }
  // A log that was not written yet reads as empty text, so a test can also check that a line is
  // absent.
  static std::string Log(const LnGateway& gw) { return gw.Has("QORWLNV.LOG") ? gw.Get("QORWLNV.LOG") : ""; }
  // Must stay above link: members are built in order of declaration and destroyed in reverse, so
  // the state exists before the link that is built with it and outlives it.
  core::GatewayState state;
  LnVimLink link;
};

// Puts one message in each direction, one in QOR.NSF and one in OUT, so that a single session
// started from the window has to move both. The log lines cover the start, the inbound message,
// the outbound message and the About command.
TEST(LnVimLinkWindow, AfterASession) {
  LnGateway gw(60);
  gw.Put("body.txt", "Hello\r\n");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR.NSF", "--from", "Smith John/HQ", "--from-domain", "ACME",
               "--subject", "Quarterly plans", "--text", gw.Dir() + "/body.txt", "--rcpt", "97", "jane@example.com"});
  gw.Put("OUT/QORAAAAA.TXT", Block("Re: plans"));
  core::GatewayState state;
  LnVimLink link(state, gw.Dir());
  VimLinkWindow window(link, ParseCommandLine({gw.Dir(), "40", "50", "620", "420"}));
  window.show();
  EXPECT_EQ(window.windowTitle(), "QORW Lotus Notes 3.11");

  link.OnTimer();
  ASSERT_TRUE(link.SettingsRead());
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdImmediate));
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdAbout));
  // The 60 is the interval given to LnGateway, which writes it as Int=60. Before the session the
  // title showed the version instead.
  EXPECT_EQ(window.windowTitle(), "QORW Lotus Notes: 60 min until next session");
  QString log = window.LogEdit()->toPlainText();
  for (const char* line : {"> VIM Initialized", "> API Initialized", "> Opening VIM session: 0", "> Settings OK",
                           "> Real domain: REAL", "> FromDomain (4): ACME", "> From: Smith John/HQ @ ACME",
                           "> ********* Message exported *********", "> ******** Message sent *********",
                           "> Module: QORW Lotus Notes 3.11"})
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TXT"));

  // Two DirName calls drop the file name and the folder that holds it: from /b/bin/x the pictures
  // would go to /b/tests/artifacts.
  std::string shots = fs::DirName(fs::DirName(BinPath("x"))) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  // The condition is never true, so this handles events for 200 ms and lets the window paint
  // before the picture is taken. The false result is expected and ignored.
  PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(window.SaveScreenshot(shots + "/lnvimlnk-main.png"));
  window.RunCommand(VimLinkWindow::kCmdExit);
  // The window may close only when events are handled, so its disappearance is waited for rather
  // than checked at once.
  ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
}

// Each routing address is matched against the recipients. Jane Doe/HQ is a prefix of Jane
// Doe/HQ@ACME and comes in plain, Nobody/HQ has no routing address and gets a star, and the two
// routing addresses that match no recipient come in as further To lines.
TEST(LnVimLinkMail, RoutingRecipientsComeInMatchedOrAsFurtherTo) {
  LnGateway gw(60);
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR.NSF", "--from", "Smith John/HQ\r\nTo: forged", "--from-domain",
               "ACME", "--subject", "Plans", "--rcpt", "97", "Jane Doe/HQ", "--rcpt", "10", "Nobody/HQ", "--routing",
               "Jane Doe/HQ@ACME", "--routing", "a@b@REAL", "--routing", "c@OTHER"});
  Session s(gw);
  s.link.ExportMessages();
  std::vector<std::string> in = gw.Inbound();
  ASSERT_EQ(in.size(), 1u);
  const std::string& m = in[0];
  // The sender's name holds a CR and an LF followed by "To: forged". Each of the two characters
  // becomes a blank, so the text stays inside the From line and cannot start a recipient line of
  // its own.
  EXPECT_TRUE(Has(m, "From: Smith John/HQ  To: forged @ ACME\r\n")) << m;
  EXPECT_TRUE(Has(m, "\r\nTo: Jane Doe/HQ\r\n")) << "a prefix of a routing address: no star\n" << m;
  EXPECT_TRUE(Has(m, "*cc: Nobody/HQ\r\n")) << m;
  EXPECT_TRUE(Has(m, "\r\nTo: a @ b\r\n")) << "the real domain goes\n" << m;
  EXPECT_TRUE(Has(m, "\r\nTo: c @ OTHER\r\n")) << m;
  // An exported message without a category is removed from the Notes database.
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "QOR.NSF"}), "0\n");
}

TEST(LnVimLinkMail, AMessageWithACategoryLosesItStaysAndComesInOnce) {
  LnGateway gw(60);
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR.NSF", "--from", "A/HQ", "--subject", "Filed", "--category",
               "Sales", "--category", "Urgent"});
  Session s(gw);
  // Two sessions are needed: the message is still in Notes after the first, so only the second can
  // show that it is not brought in again.
  s.link.RunMailSession();
  s.link.RunMailSession();
  EXPECT_EQ(gw.Inbound().size(), 1u);
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "QOR.NSF"}), "1\n") << "it stays in Notes";
  EXPECT_TRUE(Has(Session::Log(gw), "Removing category: 0"));
}

// Runs the same import twice, once for each way of emptying the local mail box after routing:
// removing the messages through VIM, or putting a fresh file in place of MAIL.BOX. The counts must
// come out the same both ways.
TEST(LnVimLinkMail, ThreeBlocksAreThreeMessagesAndOneRouting) {
  for (bool mailboxNew : {false, true}) {
    SCOPED_TRACE(mailboxNew ? "MAILBOXNEW" : "emptied through VIM");
    LnGateway gw(60, "MailBox=SRV!!MAIL.BOX\r\n" + std::string(mailboxNew ? "MailBoxNew=" : ""), {"--outbox", "MAIL.BOX"});
    // A message already in the server's box shows that routing adds to it and does not replace it.
    gw.VimStore({"deliver", gw.StorePath(), "--to", "SRV!!MAIL.BOX", "--from", "x", "--subject", "made"});
    gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR.NSF", "--from", "x", "--subject", "drop"});
    gw.VimStore({"count", gw.StorePath(), "SRV!!MAIL.BOX"});
    std::string fresh;
    if (mailboxNew) {
      // MAILBOXNEW names the store's folder: a fresh MAILBOX.NEW replaces MAIL.BOX.
      ASSERT_EQ(fs::ReadFile(gw.StorePath() + "/QOR.NSF", &fresh), fs::kOk);
      ASSERT_EQ(fs::WriteFileAtomic(gw.StorePath() + "/MAILBOX.NEW", ""), fs::kOk);
    }
    std::string ini = gw.Get("QORLN.INI");
    if (mailboxNew) {
      // The store's path is known only once the gateway exists, so the setting is first written
      // empty and filled in here. "MailBoxNew=" has 11 characters, which puts the path right
      // behind the equals sign.
      std::size_t at = ini.find("MailBoxNew=");
      ini.insert(at + 11, gw.StorePath());
      gw.Put("QORLN.INI", ini);
    }
    gw.Put("OUT/QORAAAAA.TXT", Block("one") + Block("two") + Block("three"));
    Session s(gw);
    s.link.ImportMessages();
    std::string log = Session::Log(gw);
    // One message was there before and three were routed, which makes four.
    EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "SRV!!MAIL.BOX"}), "4\n") << log;
    EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "MAIL.BOX"}), "0\n") << log;
    EXPECT_TRUE(Has(log, "> Mail routed to server")) << log;
    EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TXT"));
    if (mailboxNew) EXPECT_TRUE(Has(log, "Opening VIM session: 0")) << log;
    else EXPECT_TRUE(Has(log, "********* Message removed from temp NSF *********")) << log;
  }
}

// Mail routed but not yet cleared from the local mail box (a run ended in
// between) is routed by the next session, with or without new mail, and
// reaches the server once.
TEST(LnVimLinkMail, EachMessageReachesTheServerOnce) {
  // VIMREMOVEMESSAGE is made to fail, so the first import routes the three messages but leaves
  // them in the local box. The sessions after it must clear them without sending them to the
  // server again.
  LnGateway gw(60, "MailBox=SRV!!MAIL.BOX\r\n", {"--outbox", "MAIL.BOX"});
  gw.VimStore({"deliver", gw.StorePath(), "--to", "SRV!!MAIL.BOX", "--from", "x", "--subject", "made"});
  gw.VimStore({"fail", gw.StorePath(), "VIMREMOVEMESSAGE", "4", "3"});
  gw.Put("OUT/QORAAAAA.TXT", Block("one") + Block("two") + Block("three"));
  Session s(gw);
  s.link.ImportMessages();
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "SRV!!MAIL.BOX"}), "4\n");
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "MAIL.BOX"}), "3\n") << "not cleared";

  s.link.RunMailSession();   // nothing new to send
  // Still 1 + 3: the three left-over messages were not copied a second time.
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "SRV!!MAIL.BOX"}), "4\n") << Session::Log(gw);
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "MAIL.BOX"}), "0\n") << "cleared by the next session";

  // A session with nothing in the local mail box, or none there yet, routes
  // nothing and logs nothing of it.
  const std::size_t routings = Count(Session::Log(gw), "MAIL.BOX open");
  s.link.RunMailSession();
  EXPECT_EQ(Count(Session::Log(gw), "MAIL.BOX open"), routings);
  {
    // The inner scope matters: quiet points QOR_VIM_STORE at its own store, and the session s
    // needs the store of gw again right after it.
    LnGateway quiet(60, "MailBox=SRV!!MAIL.BOX\r\n", {"--outbox", "MAIL.BOX"});
    Session q(quiet);
    q.link.RunMailSession();
    EXPECT_FALSE(Has(Session::Log(quiet), "MAIL.BOX")) << Session::Log(quiet);
  }

  gw.Put("OUT/QORBBBBB.TXT", Block("four"));
  s.link.RunMailSession();
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "SRV!!MAIL.BOX"}), "5\n");
  std::string server = gw.VimStore({"list", gw.StorePath(), "SRV!!MAIL.BOX"});
  for (const char* subject : {"one", "two", "three", "four"}) {
    // The newline in the search text ties the subject to the end of its line, so a longer subject
    // that begins the same does not count. If the first search fails, first + 1 wraps round to 0
    // and the second search finds nothing either, so only the first expectation reports it.
    std::size_t first = server.find(std::string("Subject ") + subject + "\n");
    EXPECT_NE(first, std::string::npos) << subject;
    EXPECT_EQ(server.find(std::string("Subject ") + subject + "\n", first + 1), std::string::npos) << subject;
  }
}

TEST(LnVimLinkMail, AFailedSendKeepsTheBlocksNotSent) {
  LnGateway gw(60);
  // The first send fails and the second goes through, so block "one" has to be kept while block
  // "two" leaves.
  gw.VimStore({"fail", gw.StorePath(), "VIMSENDMESSAGE", "1", "1"});
  gw.Put("OUT/QORAAAAA.TXT", Block("one") + Block("two"));
  Session s(gw);
  s.link.ImportMessages();
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TXT"));
  // The kept block is still in OUT but under a new name, so it is found by pattern and not by the
  // old name.
  std::vector<std::string> kept = gw.Files("OUT", "QOR*.TXT");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(gw.Get("OUT/" + kept[0]), Block("one"));
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "1\n");
  // The report shares the base name of the kept file. Queue names have eight characters before the
  // dot, as in QORAAAAA.TXT, so substr(0, 8) cuts off the extension.
  EXPECT_TRUE(Has(gw.Get("ERROR/" + kept[0].substr(0, 8) + ".ERR"), "Error: a message was not sent: 1\r\n"));
}

// A block whose attachment cannot go is kept, with an error report, and no
// file but its own is touched; item lines inside a sized text are text.
TEST(LnVimLinkMail, ABlockWithAPartThatCannotGoIsKeptWithAReport) {
  LnGateway gw(60);
  auto block = [](const std::string& subject, const std::string& items) {
    return "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + subject + "\r\nTo: Smith John/HQ\r\nContents:\r\n\r\n" + items;
  };
  // A message text with lines that look like attachment items, naming another queue file and the
  // settings file. The block states its length in bytes, so the reader has to take all of it as
  // text and must not act on those lines.
  const std::string hostile = "Hi\r\nFile item: pay\r\nQORV0001.TXT\r\nFile item: cfg\r\nQORLN.INI\r\n";
  const std::string missing = block("missing", "File item: a\r\nNONE.DOC\r\n");
  const std::string other = block("other", "File item: o\r\nQORV0001.TXT\r\n");
  // The block that can go stands between two that cannot, which shows that a failure neither stops
  // the blocks behind it nor takes along those already sent.
  gw.Put("OUT/QORAAAAA.TXT", missing + block("body", "Text item: Body\r\n" + std::to_string(hostile.size()) + "\r\n" + hostile) +
                                 other);
  // The size 6 is "Mine" with its CR and LF.
  const std::string theirs = block("theirs", "Text item: Body\r\n6\r\nMine\r\n");
  gw.Put("OUT/QORV0001.TXT", theirs);
  Session s(gw);
  s.link.ImportMessages();
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TXT"));
  EXPECT_FALSE(gw.Has("OUT/QORV0001.TXT")) << "sent on its own";
  std::vector<std::string> kept = gw.Files("OUT", "QOR*.TXT");
  ASSERT_EQ(kept.size(), 1u);
  // Both refused blocks share one file, unchanged and in their first order; the block sent from
  // between them is gone.
  EXPECT_EQ(gw.Get("OUT/" + kept[0]), missing + other);
  const std::string report = gw.Get("ERROR/" + kept[0].substr(0, 8) + ".ERR");
  EXPECT_TRUE(Has(report, "NONE.DOC is missing\r\n")) << report;
  EXPECT_TRUE(Has(report, "QORV0001.TXT is a message file\r\n")) << report;
  const std::string sent = gw.VimStore({"list", gw.StorePath(), "sent"});
  EXPECT_TRUE(Has(sent, "Subject body\n")) << sent;
  EXPECT_TRUE(Has(sent, "Subject theirs\n")) << sent;
  // The two are "body" and "theirs". Nothing of "missing" or "other" was sent in part.
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "2\n");
  EXPECT_TRUE(Has(gw.Get("QORLN.INI"), "[NOTES]"));
}

// A working folder that is not there is named in the window and in the log
// of the base directory, instead of sessions that move nothing.
TEST(LnVimLinkSettings, AWorkingFolderThatIsNotThereIsNamed) {
  LnGateway gw(60);
  std::string ini = gw.Get("QORLN.INI");
  // Replaces the whole Dir line up to its line end and leaves the other settings as the fixture
  // wrote them.
  const std::size_t at = ini.find("Dir=");
  ini.replace(at, ini.find("\r\n", at) - at, "Dir=" + gw.Dir() + "/none");
  gw.Put("QORLN.INI", ini);
  core::GatewayState state;
  // Built by hand and not through Session, whose constructor expects the settings to be read; here
  // that has to fail.
  LnVimLink link(state, gw.Dir());
  VimLinkWindow window(link, ParseCommandLine({gw.Dir()}));
  link.OnTimer();
  EXPECT_FALSE(link.SettingsRead());
  const std::string line = "could not be found (DIR= of [NOTES])";
  EXPECT_TRUE(Has(window.Text().Text(), line)) << window.Text().Text();
  EXPECT_TRUE(Has(gw.Get("QORWLNV.LOG"), line));
  link.Done();
}

// Makes the opening of the VIM session fail with one status after another. Four statuses have a
// text of their own; 5 stands for the rest, which get a general line with the number in it. Each
// case has its own gateway and link, so no state carries over.
TEST(LnVimLinkSettings, RefusedSessionsSayWhy) {
  struct Case {
    int status;
    const char* line;
  } cases[] = {{1, "General error. Check local MAIL.BOX!"},
               {3, "Incompatible VIM. Make sure cc:Mail VIM is NOT loaded"},
               {11, "Incorrect password given!"},
               {23, "Password missing!"},
               {5, "Error initializing session: 5"}};
  for (const Case& c : cases) {
    LnGateway gw(60);
    gw.VimStore({"fail", gw.StorePath(), "VIMOPENGATEWAYSESSION", std::to_string(c.status), "1"});
    core::GatewayState state;
    LnVimLink link(state, gw.Dir());
    VimLinkWindow window(link, ParseCommandLine({gw.Dir()}));
    link.OnTimer();
    EXPECT_FALSE(link.SettingsRead());
    std::string log = window.Text().Text();
    EXPECT_TRUE(Has(log, "Opening VIM session: " + std::to_string(c.status))) << log;
    EXPECT_TRUE(Has(log, c.line)) << log;
    link.Done();
  }
}

TEST(LnVimLinkDirectory, ExportOfTwoBooksAndImportKeepsItsTriggerWithoutABook) {
  // SYNC.NSF is named as the book for imports but not created, so the first session can export the
  // two books but cannot import.
  LnGateway gw(60, "Names=NAMES.NSF,SALES.NSF\r\nSyncNames=SYNC.NSF\r\n");
  gw.VimStore({"ab-add", gw.StorePath(), "NAMES.NSF", "Name=jdoe@HQ", "FirstName=Jane", "LastName=Doe",
               "MailDomain=HQ", "InternetName=jane@example.com"});
  gw.VimStore({"ab-add", gw.StorePath(), "SALES.NSF", "Name=sam@HQ", "FirstName=Sam"});
  gw.Put("OUT/EXPORT.TXT", "");
  gw.Put("OUT/IMPORT.TXT", "");
  gw.Put("IMPORT.DAT", "900 QOR: a @b\r\n900 FirstName: Jane\r\n900 lastname: Doe\r\n900 \r\n");
  Session s(gw);
  s.link.RunMailSession();
  std::string out = gw.Get("EXPORT.OUT");
  EXPECT_TRUE(Has(out, "MailDomain: HQ\r\nFullName: \r\nDirSync: \r\nFirstName: Jane\r\n")) << out;
  // The expected text runs from the last line of Jane's entry into Sam's, which proves that the
  // books come in the order of NAMES with an empty line between entries.
  EXPECT_TRUE(Has(out, "Int: jane@example.com\r\n\r\nMailDomain: \r\nFullName: \r\nDirSync: \r\nFirstName: Sam\r\n")) << out;
  EXPECT_FALSE(gw.Has("OUT/EXPORT.TXT"));
  EXPECT_TRUE(gw.Has("OUT/IMPORT.TXT")) << "SYNC.NSF cannot be opened: the trigger stays";

  // Adding an entry creates the book, so the trigger left from the first session can now do its
  // work without being written again.
  gw.VimStore({"ab-add", gw.StorePath(), "SYNC.NSF", "Name=old@HQ"});
  s.link.RunMailSession();
  EXPECT_FALSE(gw.Has("OUT/IMPORT.TXT"));
  std::string log = Session::Log(gw);
  EXPECT_TRUE(Has(log, "Notes45")) << log;
  // IMPORT.DAT has "a @b"; the blank is dropped from the name.
  EXPECT_TRUE(Has(log, "Added a@b successfully")) << log;
  std::string book = gw.VimStore({"list", gw.StorePath(), "SYNC.NSF"});
  EXPECT_TRUE(Has(book, "a@b")) << book;
}

// Runs the built program as a process of its own, so the timer, the session and the stop signal
// work together without the test calling into the link.
TEST(LnVimLinkProcess, TheProgramRunsASessionAndEndsOnTheStopSignal) {
  LnGateway gw(60);
  gw.Put("OUT/QORAAAAA.TXT", Block("one") + Block("two") + Block("three"));
  int pid = kernel::StartProcess({BinPath("lnvimlnk"), gw.Dir()});
  ASSERT_GT(pid, 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Running out of time is not reported here; the check for the queue file further down fails in
  // that case, after the process has been stopped and waited for.
  while (gw.Has("OUT/QORAAAAA.TXT") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kernel::AskProcessToStop(pid);
  // Starts at -1 so that an exit code that was never filled in cannot pass for 0.
  int code = -1;
  EXPECT_TRUE(kernel::WaitProcess(pid, 20000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TXT")) << Session::Log(gw);
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "3\n");
}

}  // namespace
}  // namespace qor::connectors::lan
