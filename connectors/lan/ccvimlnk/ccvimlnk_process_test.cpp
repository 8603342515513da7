// ccvimlnk as a process under the offscreen platform, on a connector
// directory with a message store: mail both ways, a refused send, the
// directory exchange, run-now from a second start, and the end on a stop
// signal.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
using testing::BinPath;
using testing::CcGateway;

// Polls every 50 ms for 20 seconds unless told otherwise. The condition is tested before the
// clock, so one that already holds passes at once, and a timeout gives false for the caller to
// assert on with the log.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A running ccvimlnk, stopped at the end of the test.
class Connector {
 public:
  // The start does not wait for the connector to be ready, so tests watch files and log lines to
  // learn how far it got. The gateway is held by reference and must be declared before the
  // connector.
  explicit Connector(const CcGateway& gw) : gw_(gw) { pid_ = kernel::StartProcess({BinPath("ccvimlnk"), gw.Dir()}); }
  // A test that leaves early through a failed ASSERT never reaches Stop(); the kill here keeps its
  // process from running on while the gateway's directory is taken down. After Stop() pid_ is -1
  // and nothing happens.
  ~Connector() {
    if (pid_ > 0) kernel::KillProcess(pid_);
  }
  // Sends the stop signal; the exit code.
  int Stop() {
    // Starts at a value no test expects, so an exit code that was never filled in cannot pass for
    // 0 or 1.
    int code = -1;
    kernel::AskProcessToStop(pid_);
    EXPECT_TRUE(kernel::WaitProcess(pid_, 20000, &code));
    pid_ = -1;
    return code;
  }
  // The log does not exist until the connector first writes to it. The empty string for that time
  // lets WaitFor keep polling instead of failing on a missing file.
  std::string Log() const { return gw_.Has("CCVIMLNK.LOG") ? gw_.Get("CCVIMLNK.LOG") : std::string(); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

 private:
  const CcGateway& gw_;
  int pid_ = -1;
};

// A complete outbound message with one text item and one attachment. The 13 is the size of the
// text with its line end: "Hello there" is 11 characters, CR LF adds 2. The attachment is named by
// its full path with backslashes, and the test has to put ATT00001.BIN there itself.
std::string OutboundFile(const CcGateway& gw, const std::string& subject) {
  return "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + subject +
         "\r\nTo: Smith John at HQ\r\n*cc: Other at HQ\r\nContents:\r\n\r\nText item: Body\r\n13\r\nHello there\r\n"
         "File item: report.txt\r\n" + gw.Dir() + "\\OUT\\ATT00001.BIN\r\n";
}

// Both directions are prepared before the connector starts, so its first session has a message to
// fetch and one to send.
TEST(CcVimLinkProcess, MailMovesBothWays) {
  CcGateway gw(60);
  gw.Put("body.txt", "Line one\r\nLine two\r\n");
  gw.Put("plan.doc", "PLAN");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR", "--from", "Smith_John at HQ", "--subject", "Plans", "--text",
               gw.Dir() + "/body.txt", "--attach", gw.Dir() + "/plan.doc", "--rcpt", "97", "Doe_Jane at INTERNET",
               "--full-name", "Jane Doe", "--rcpt", "10", "Boss at BRANCH", "--receipt"});
  gw.Put("OUT/QORAAAAA.TMP", OutboundFile(gw, "Hello"));
  gw.Put("OUT/ATT00001.BIN", "REPORT");

  Connector c(gw);
  // Both signs are needed before the stop: the vanished OUT file alone would not show that the
  // rest of the session is done.
  ASSERT_TRUE(WaitFor([&] { return !gw.Has("OUT/QORAAAAA.TMP") && c.LogHas("Message Removed"); })) << c.Log();
  EXPECT_EQ(c.Stop(), 0) << "the stop signal acts as Exit";

  // Out: the message reached "sent" with its class, text and attachment.
  std::string sent = gw.VimStore({"list", gw.StorePath(), "sent"});
  // The number before an item's name is its size: 13 for the text, as the outbound file declared,
  // and 6 for the bytes of "REPORT". The To line arrives as class 97 and the *cc line as 264.
  EXPECT_EQ(sent, "Type VIM_MAIL\nFrom jdoe@example.com\nSubject Hello\nReceipt 0\nRcpt 97 Smith John at HQ\n"
                  "Rcpt 264 Other at HQ\nItem 62 VIM_TEXT 13  Body\nItem 6 - 6 report.txt\n\n");
  EXPECT_FALSE(gw.Has("OUT/ATT00001.BIN")) << "sent, so its file went";
  EXPECT_FALSE(gw.Has("ERROR")) << "no error report for a message that went";

  // In: one inbound file naming its attachment files, the mailbox empty.
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "QOR"}), "0\n");
  std::vector<std::string> in = gw.Files("IN", "*.TMP");
  ASSERT_EQ(in.size(), 1u);
  // Inbound files are written under a $$$ name and renamed when complete, so a leftover here would
  // mean a message that was never published.
  EXPECT_TRUE(gw.Files("IN", "*.$$$").empty());
  std::string file = gw.Get("IN/" + in[0]);
  // The 20 is two lines of 8 characters, each with CR LF. Jane Doe shows the full name taking the
  // place of Doe_Jane, while Boss, delivered without one, keeps the name from the address.
  const std::string head =
      "Message:\r\nFrom: Smith_John at HQ\r\nSubject: Plans\r\nReceipt Requested\r\nTo: Jane Doe at INTERNET\r\n"
      "*cc: Boss at BRANCH\r\nContents:\r\n\r\nText item: Message\r\n20\r\nLine one\r\nLine two\r\nFile item: MSGCC.RTF\r\n";
  // Only the start is compared, because the path after MSGCC.RTF is a drawn name that differs from
  // run to run.
  ASSERT_EQ(file.substr(0, head.size()), head) << file;
  std::vector<std::string> atts = gw.Files("IN", "*.ATT");
  // One file is the MSGCC.RTF item, the other is plan.doc.
  ASSERT_EQ(atts.size(), 2u);
  std::size_t plan = file.find("File item: plan.doc\r\n");
  ASSERT_NE(plan, std::string::npos) << file;
  // 21 is the length of the line just found: 11 for "File item: ", 8 for "plan.doc" and 2 for CR
  // LF. The path is what follows, up to the next line end.
  std::string planPath = file.substr(plan + 21, file.find("\r\n", plan + 21) - plan - 21);
  std::string planText;
  ASSERT_EQ(fs::ReadFile(planPath, &planText), fs::kOk) << planPath;
  EXPECT_EQ(planText, "PLAN");
  EXPECT_NE(c.Log().find("> From: Smith_John at HQ\r\n"), std::string::npos);
  EXPECT_NE(c.Log().find("> *cc: Boss at BRANCH\r\n"), std::string::npos);
}

TEST(CcVimLinkProcess, RefusedSendAndFetchLoseNothing) {
  CcGateway gw(60);
  // Arms the store before the connector starts: one send fails with 5 and one item fetch with 9.
  // Both codes come back in the log lines awaited below.
  gw.VimStore({"fail", gw.StorePath(), "VIMSENDMESSAGE", "5", "1"});
  gw.VimStore({"fail", gw.StorePath(), "VIMGETMESSAGEITEM", "9", "1"});
  gw.Put("plan.doc", "PLAN");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR", "--from", "a at HQ", "--subject", "S", "--attach",
               gw.Dir() + "/plan.doc"});
  gw.Put("OUT/QORAAAAA.TMP", OutboundFile(gw, "Hello"));
  gw.Put("OUT/ATT00001.BIN", "REPORT");
  Connector c(gw);
  // Each error is armed for one call, so a second session would succeed and undo what is checked
  // here. The interval of 60 keeps that session away until the stop.
  ASSERT_TRUE(WaitFor([&] { return c.LogHas("Error sending message 5"); })) << c.Log();
  ASSERT_TRUE(WaitFor([&] { return c.LogHas("Error 9 when trying to extract an attachment."); })) << c.Log();
  EXPECT_EQ(c.Stop(), 0);
  EXPECT_TRUE(gw.Has("OUT/QORAAAAA.TMP")) << "the outbound file waits for the next session";
  EXPECT_EQ(gw.Get("OUT/ATT00001.BIN"), "REPORT");
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "0\n");
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "QOR"}), "1\n") << "the message stays in cc:Mail";
  EXPECT_TRUE(gw.Files("IN", "*.*").empty()) << "no half message reaches the engine";
}

// A message goes whole or not at all: one whose attachment cannot go stays
// in OUT with an error report, and no file but its own is touched. A body
// line never names a file.
TEST(CcVimLinkProcess, AMessageWithAPartThatCannotGoIsKeptWithAReport) {
  CcGateway gw(60);
  // The error is used up by the first item the store is asked to add. The case that expects it,
  // QORA0001, therefore has to be handled before the messages that do go out.
  gw.VimStore({"fail", gw.StorePath(), "VIMSETMESSAGEITEM", "9", "1"});
  const std::string out = gw.Dir() + "\\OUT\\";
  auto message = [&](const std::string& subject, const std::string& items) {
    return "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + subject + "\r\nTo: Smith John at HQ\r\nContents:\r\n\r\n" +
           items;
  };
  // Body text that imitates item lines and names two files that really exist in OUT. Its declared
  // size spans all of it, so a reader that honours the size never takes these lines for items.
  const std::string hostile = "Hi\r\nFile item: payroll.txt\r\n" + out + "QORV0001.TMP\r\nFile item: cfg\r\n" + out +
                              "QORCC.INI\r\n";
  struct Case {
    std::string file;
    std::string text;
    std::string report;   // "" = sent
  } cases[] = {
      // The first attachment add is refused by the store.
      {"QORA0001.TMP", message("Refused", "File item: a.bin\r\n" + out + "A.BIN\r\n"), "A.BIN refused: 9"},
      {"QORA0002.TMP", message("Missing", "File item: m.bin\r\n" + out + "NONE.BIN\r\n"), "NONE.BIN is missing"},
      {"QORA0003.TMP", message("Outside", "File item: s.txt\r\n" + gw.Root() + "/outside.txt\r\n"), "lies outside"},
      {"QORA0004.TMP", message("Settings", "File item: s.ini\r\n" + gw.Dir() + "\\QORCC.INI\r\n"), "lies outside"},
      {"QORA0005.TMP", message("Other", "File item: o\r\n" + out + "QORV0001.TMP\r\n"), "is a message file"},
      // Item lines inside a sized text are text.
      {"QORA0006.TMP", message("Body", "Text item: Body\r\n" + std::to_string(hostile.size()) + "\r\n" + hostile), ""},
  };
  for (const Case& c : cases) gw.Put("OUT/" + c.file, c.text);
  gw.Put("OUT/A.BIN", "A");
  // A decoy in OUT for the imitated item line. The settings the connector really uses lie one
  // level up and are the target of QORA0004.
  gw.Put("OUT/QORCC.INI", "PW=secret\r\n");
  // Serves twice: QORA0005 names it as an attachment, and it is a valid message in its own right.
  // It has to leave OUT through its own sending, not as part of another message.
  gw.Put("OUT/QORV0001.TMP", message("Someone else's", "Text item: Body\r\n4\r\nMine\r\n"));
  // Put() works below CC, so this lands beside that directory, at the path QORA0003 names.
  gw.Put("../outside.txt", "SECRET");
  const std::string settings = gw.Get("QORCC.INI");

  Connector c(gw);
  // These are the two messages that can go. Waiting for them and then for the five reports covers
  // every file put into OUT as a message before the connector is stopped.
  ASSERT_TRUE(WaitFor([&] { return !gw.Has("OUT/QORA0006.TMP") && !gw.Has("OUT/QORV0001.TMP"); })) << c.Log();
  ASSERT_TRUE(WaitFor([&] { return gw.Files("ERROR", "*.ERR").size() == 5; })) << c.Log();
  EXPECT_EQ(c.Stop(), 0);

  for (const Case& k : cases) {
    // The report shares the message's eight-character name: QORA0001.TMP is reported in
    // ERROR/QORA0001.ERR.
    const std::string report = "ERROR/" + k.file.substr(0, 8) + ".ERR";
    if (k.report.empty()) {
      EXPECT_FALSE(gw.Has("OUT/" + k.file)) << k.file;
      EXPECT_FALSE(gw.Has(report)) << k.file;
      continue;
    }
    EXPECT_EQ(gw.Get("OUT/" + k.file), k.text) << "kept as it was";
    ASSERT_TRUE(gw.Has(report)) << k.file;
    EXPECT_NE(gw.Get(report).find(k.report), std::string::npos) << gw.Get(report);
    EXPECT_NE(gw.Get(report).find("To: Smith John at HQ\r\n"), std::string::npos) << gw.Get(report);
  }
  EXPECT_EQ(gw.Get("OUT/A.BIN"), "A");
  EXPECT_EQ(gw.Get("OUT/QORCC.INI"), "PW=secret\r\n");
  EXPECT_EQ(gw.Get("QORCC.INI"), settings);
  EXPECT_EQ(gw.Get("../outside.txt"), "SECRET");
  // Two went: the one with the hostile body, as text only, and the other
  // user's message on its own.
  const std::string sent = gw.VimStore({"list", gw.StorePath(), "sent"});
  // The empty line right after the text item ends this message's listing, which proves that no
  // attachment item followed it.
  EXPECT_NE(sent.find("Subject Body\nReceipt 0\nRcpt 97 Smith John at HQ\nItem 62 VIM_TEXT " + std::to_string(hostile.size()) +
                      "  Body\n\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Subject Someone else's"), std::string::npos) << sent;
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "2\n");
  EXPECT_EQ(c.Log().find("Attachment: "), std::string::npos) << c.Log();
}

TEST(CcVimLinkProcess, DirectoryExportAndImport) {
  CcGateway gw(60);
  const std::string s = gw.StorePath();
  // Four entries, of which two are exported. FAR is neither a gateway name in the settings nor
  // listed in PO.MAP, and "List Entry" differs from the others by its 257 value of 300.
  gw.VimStore({"ab-add", s, "", "53=Smith John F", "1=Smith John F at HQ", "14=Sales /INT:jdoe/x", "257=26"});
  gw.VimStore({"ab-add", s, "", "1=John F Kennedy at BRANCH", "257=26"});
  gw.VimStore({"ab-add", s, "", "1=Far Person at FAR", "257=26"});
  gw.VimStore({"ab-add", s, "", "1=List Entry at HQ", "257=300"});
  // Lets the BRANCH entry through under another post office: Kennedy at BRANCH is expected below
  // as "@ HQ".
  gw.Put("PO.MAP", "BRANCH=HQ\r\n");
  // Fails one opening of the address book, so the first run meets the error and the second run
  // does not.
  gw.VimStore({"fail", s, "VIMOPENADDRESSBOOK", "5", "1"});
  gw.Put("OUT/EXPORT.TXT", "");
  Connector c(gw);
  ASSERT_TRUE(WaitFor([&] { return c.LogHas("Error opening address book: 5"); })) << c.Log();
  // Long enough for several one-second ticks, so a job that retried at each of them would show up
  // in the journal count below.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(gw.Has("OUT/EXPORT.TXT")) << "a failed job keeps its trigger";
  EXPECT_FALSE(gw.Has("DIR_SYNC.NEW"));
  std::string journal;
  fs::ReadFile(s + "/JOURNAL.LOG", &journal);
  std::size_t opens = 0;
  // Counts the calls in the store's journal. Stepping on by one character after a hit is enough to
  // find the next one.
  for (std::size_t p = 0; (p = journal.find("VIMOPENADDRESSBOOK", p)) != std::string::npos; ++p) ++opens;
  EXPECT_EQ(opens, 1u) << "not retried every second";
  EXPECT_EQ(c.Stop(), 0);

  // The next run (its first mail session) retries and answers.
  Connector again(gw);
  // The answer and the removal of the trigger are separate steps, so both are awaited before the
  // contents are read.
  ASSERT_TRUE(WaitFor([&] { return !gw.Has("OUT/EXPORT.TXT") && gw.Has("DIR_SYNC.NEW"); })) << again.Log();
  EXPECT_EQ(gw.Get("DIR_SYNC.NEW"),
            "QOR: Smith John F  @ HQ\r\nFirstName: Smith\r\nLastName: John F\r\nINT: jdoe\r\nOrganization: jdoe/x\r\n\r\n"
            "QOR: John F Kennedy  @ HQ\r\nFirstName: John F\r\nLastName: Kennedy\r\nOrganization: \r\n\r\n");
  EXPECT_FALSE(gw.Has("DIR_SYNC.$$$"));

  // The update is in place before its trigger is written, so the job cannot start without data.
  // The lines cover an addition closed by an empty 900 line, a line with another number that must
  // be skipped, and deletions in two spellings, one for a name that is not in the book.
  gw.Put("IMPORT.DAT", "900 QOR: jdoe@HQ\r\n900 FirstName: Jane\r\n900 LastName: Doe\r\n900 \r\n"
                       "800 ignored\r\n900 Delete: Smith John F@HQ\r\n900 DELETE: Nobody@HQ\r\n");
  gw.Put("OUT/IMPORT.TXT", "");
  // The connector that answered the export is still running, so this also shows that a trigger is
  // noticed without a restart.
  ASSERT_TRUE(WaitFor([&] { return !gw.Has("OUT/IMPORT.TXT"); })) << again.Log();
  EXPECT_EQ(again.Stop(), 0);
  std::string book = gw.VimStore({"list", s, "DIRECTORY.BK"});
  // The name is put together from LastName and FirstName, and jdoe@HQ is stored as post office HQ
  // with user jdoe.
  EXPECT_NE(book.find("Name Doe, Jane\nEntryType 260\nAddress HQ jdoe\n"), std::string::npos) << book;
  EXPECT_EQ(book.find("Smith John F at HQ"), std::string::npos) << book;
  EXPECT_TRUE(gw.Has("IMPORT.DAT")) << "the update itself stays";
  EXPECT_TRUE(again.LogHas("Added Doe, Jane successfully"));
  EXPECT_TRUE(again.LogHas("Smith John F at HQ removed"));
  EXPECT_TRUE(again.LogHas("Nobody at HQ not found"));
}

TEST(CcVimLinkProcess, SecondStartRunsASessionOnlyWithD) {
  CcGateway gw(60);
  gw.Put("OUT/QORAAAAA.TMP", "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\n");
  Connector c(gw);
  // Once the first session is over, the interval of 60 keeps the next timed one away. What leaves
  // OUT from here on was asked for by a second start.
  ASSERT_TRUE(WaitFor([&] { return !gw.Has("OUT/QORAAAAA.TMP"); })) << "the first session";
  gw.Put("OUT/QORBBBBB.TMP", "Message:\r\nFrom: a@b\r\nTo: y at HQ\r\nContents:\r\n\r\n");
  // RunProcess returns when the second copy has ended, so checking the file directly afterwards
  // tests that the copy waited for the session it asked for.
  kernel::ProcessResult r = kernel::RunProcess({BinPath("ccvimlnk"), "D," + gw.Dir()}, 60000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(gw.Has("OUT/QORBBBBB.TMP")) << "returned only after the session";
  gw.Put("OUT/QORCCCCC.TMP", "Message:\r\nFrom: a@b\r\nTo: z at HQ\r\nContents:\r\n\r\n");
  r = kernel::RunProcess({BinPath("ccvimlnk"), gw.Dir()}, 60000);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(gw.Has("OUT/QORCCCCC.TMP")) << "without D, it only restores";
  EXPECT_EQ(c.Stop(), 0);
  // The first message and the one sent through D; the third is still in OUT.
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "2\n");
}

// 20000 bytes of text go as a text item, one more as "MESSAGE.TXT".
TEST(CcVimLinkProcess, TextLimitAndEmptyFiles) {
  CcGateway gw(60);
  auto file = [](std::size_t chars) {
    // The declared size of 1 is deliberately smaller than the text, which must still arrive whole.
    // The line end counts too: 19998 characters make 20000 bytes, 19999 make 20001.
    return "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\nText item: Body\r\n1\r\n" + std::string(chars, 'a') + "\r\n";
  };
  gw.Put("OUT/QORAAAAA.TMP", file(19998));
  gw.Put("OUT/QORBBBBB.TMP", file(19999));
  gw.Put("OUT/QORCCCCC.TMP", "");
  Connector c(gw);
  ASSERT_TRUE(WaitFor([&] { return gw.Files("OUT", "*.*").empty(); })) << c.Log();
  EXPECT_EQ(c.Stop(), 0);
  std::string sent = gw.VimStore({"list", gw.StorePath(), "sent"});
  EXPECT_NE(sent.find("Item 62 VIM_TEXT 20000  Body\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Item 6 - 20001 MESSAGE.TXT\n"), std::string::npos) << sent;
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "2\n") << "an empty file is deleted unread";
}

// IMPORTEXPORT: no mail moves, the directory exchange still runs.
TEST(CcVimLinkProcess, ImportExportOnlyExchangesTheDirectory) {
  CcGateway gw(60, "ImportExport=ON\r\n");
  gw.VimStore({"ab-add", gw.StorePath(), "", "1=Smith John at HQ", "257=26"});
  gw.Put("OUT/QORAAAAA.TMP", "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\n");
  gw.Put("OUT/EXPORT.TXT", "");
  Connector c(gw);
  ASSERT_TRUE(WaitFor([&] { return gw.Has("DIR_SYNC.NEW"); })) << c.Log();
  // The export may finish before mail would have been handled. The extra time gives a wrongly
  // started mail session the chance to take the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(c.Stop(), 0);
  EXPECT_TRUE(gw.Has("OUT/QORAAAAA.TMP"));
  // 23 is the length of the first line: 5 for "QOR: ", 10 for the name, 6 for "  @ HQ" and 2 for
  // CR LF.
  EXPECT_EQ(gw.Get("DIR_SYNC.NEW").substr(0, 23), "QOR: Smith John  @ HQ\r\n");
}

TEST(VimStoreTool, BadArgumentsGiveAMessageAndTwo) {
  CcGateway gw(60);
  const std::string s = gw.StorePath();
  // Wrong calls of several kinds: no command or an unknown one, options left out or unknown, and
  // values that are not numbers or not of the form number=text.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"init", gw.Root() + "/new"},
      {"init", gw.Root() + "/new", "--flavour", "exchange"},
      {"deliver", s, "--to", "QOR"},
      {"deliver", s, "--to", "QOR", "--from", "a", "--subject", "b", "--rcpt", "x", "y"},
      {"list", s},
      {"ab-add", s, "", "novalue"},
      {"ab-add", s, "", "999=x"},
      {"fail", s, "VIMSENDMESSAGE", "five", "1"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv{BinPath("vimstore")};
    argv.insert(argv.end(), args.begin(), args.end());
    // Started directly, because the gateway's VimStore() fails the test on any exit code other
    // than 0.
    EXPECT_EQ(kernel::RunProcess(argv, 30000).exitCode, 2) << (args.empty() ? "" : args[0]);
  }
  // A refused init must not leave a half-made store behind.
  EXPECT_FALSE(fs::Exists(gw.Root() + "/new"));
}

TEST(CcVimLinkProcess, UnusableSettingsEndWithOne) {
  CcGateway gw(60);
  fs::Remove(gw.Dir() + "/UNIX.ICV");
  Connector c(gw);
  // There is no file to wait for, so a fixed time lets the connector find the missing table and
  // reach its prompt before the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(c.Stop(), 1) << "closed while waiting for a key";
}

}  // namespace
}  // namespace qor::connectors::lan
