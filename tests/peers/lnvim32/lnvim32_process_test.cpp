// lnvim32 as a process: a connector directory with QORLN.INI, a Notes store
// set up and read with vimstore, input from /dev/null, the end by SIGTERM.
// Mail both ways, the wait that new outbound files end (and kept ones do
// not), the directory exchange on a plain and a padded store, and the
// start-up failures that end with code 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = qor::platform::fs;
namespace kernel = qor::platform::kernel;
using qor::platform::fs::testing::ScratchDir;

std::string Bin(const std::string& program) { return kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/" + program; }
std::string Quote(const std::string& s) { return "'" + s + "'"; }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The search moves on by one character, so overlapping matches count as well: "aa" is found twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Real time: the program runs beside the test.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  // Polls every 50 ms, 600 times for the default of 30 s. Only the sleeps are counted, so a slow
  // condition makes the real wait longer. The check after the loop catches a change during the
  // last sleep.
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    qor::platform::clock::Sleep(50);
  }
  return done();
}

// SetUp makes directories only. A test then prepares the store with InitStore, writes the
// settings, puts its files in place and calls Start; from there it follows the program through the
// wait lines on its console.
class Lnvim32Process : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.File("LN");
    store_ = root_.File("store");
    fs::MakeDirectories(dir_ + "/IN");
    fs::MakeDirectories(dir_ + "/OUT");
    fs::MakeDirectories(root_.File("run"));
  }
  void TearDown() override {
    // A positive pid_ here means the test ended early with the program still running. Tests that
    // see it end by themselves set pid_ to -1.
    if (pid_ > 0) Stop();
  }
  void InitStore(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"init", store_, "--flavour", "notes", "--user", "QOR:secret"};
    args.insert(args.end(), extra.begin(), extra.end());
    VimStore(args);
    // Put works from the LN directory, so the path climbs out of it to reach the store beside it.
    Put("../store/QOR.NSF", "");
  }
  void Settings(const std::string& extra) {
    // The extra lines come last and so belong to the [NOTES] section, unless they open another
    // one.
    Put("QORLN.INI", "[NOTES]\r\nDIR=" + dir_ + "\r\nQOR=QOR.NSF\r\nPW=secret\r\nINT=60\r\n" + extra);
  }
  // vimstore's output; the test fails when it fails.
  std::string VimStore(const std::vector<std::string>& args) {
    std::string command = "exec " + Quote(Bin("vimstore"));
    for (const std::string& a : args) command += " " + Quote(a);
    const std::string out = root_.File("vimstore.out");
    kernel::ProcessResult r = kernel::RunProcess({"sh", "-c", command + " >" + Quote(out) + " 2>&1 </dev/null"}, 60000);
    std::string text;
    fs::ReadFile(out, &text);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << text;
    return text;
  }
  void Start() {
    // Both exec and env replace the process they run in, so pid_ is lnvim32 itself and the SIGTERM
    // of Stop reaches it directly, not a shell. The console file is emptied at each start.
    pid_ = kernel::StartProcess({"sh", "-c",
                                 "exec env QOR_VIM_STORE=" + Quote(store_) + " QOR_RUNTIME_DIR=" + Quote(root_.File("run")) +
                                     " " + Quote(Bin("lnvim32")) + " " + Quote(dir_) + " </dev/null >" +
                                     Quote(root_.File("console.txt")) + " 2>&1"});
    ASSERT_GT(pid_, 0);
  }
  // The number of cycles that reached their wait.
  std::size_t Waits() { return Count(Console(), "         Waiting 60 minutes"); }
  // The count runs from the last Start, so 2 means the second cycle of this process. A failed
  // ASSERT leaves only this helper; the test itself goes on.
  void WaitForCycle(std::size_t n) {
    ASSERT_TRUE(WaitFor([&] { return Waits() >= n; })) << Console() << "\n" << Log();
  }
  void Stop() {
    ASSERT_TRUE(kernel::AskProcessToStop(pid_));
    int code = -1;
    bool ended = kernel::WaitProcess(pid_, 30000, &code);
    if (!ended) kernel::KillProcess(pid_);
    // Cleared even when the program had to be killed, so that TearDown does not try to stop it a
    // second time.
    pid_ = -1;
    EXPECT_TRUE(ended) << "lnvim32 did not end on SIGTERM";
    EXPECT_EQ(code, 0) << Console();
  }
  void Put(const std::string& name, const std::string& text) { root_.Write("LN/" + name, text); }
  std::string Get(const std::string& name) {
    std::string text;
    fs::ReadFile(dir_ + "/" + name, &text);
    return text;
  }
  bool Exists(const std::string& name) { return fs::Exists(dir_ + "/" + name); }
  std::string Console() { return root_.Read("console.txt"); }
  std::string Log() { return Exists("LNVIM32.LOG") ? Get("LNVIM32.LOG") : ""; }
  // The texts come in the order the directory search gives, so a test should not tie a message to
  // a position.
  std::vector<std::string> Inbound() {
    std::vector<std::string> texts;
    for (const fs::DirEntry& e : fs::FindFiles(dir_ + "/IN", "QOR*.TMP")) texts.push_back(Get("IN/" + e.name));
    return texts;
  }
  std::string Journal() {
    std::string text;
    fs::ReadFile(store_ + "/JOURNAL.LOG", &text);
    return text;
  }
  // The count keeps vimstore's line end, hence comparisons with "1\n".
  std::string Messages(const std::string& container) { return VimStore({"count", store_, container}); }

  ScratchDir root_;
  std::string dir_, store_;
  int pid_ = -1;
};

TEST_F(Lnvim32Process, MailBothWaysAndNewFilesEndTheWait) {
  InitStore();
  Settings("DEBUGLEVEL=2\r\n");
  Put("body.txt", "Hello\r\n");
  const std::string body = dir_ + "/body.txt";
  // The routing list names one recipient, spelled without the space, and one person who is not a
  // recipient. The header expected below shows the three outcomes: no mark for the routed
  // recipient, * for Nobody, who is not in the routing, and + for Other Person, who is only there.
  VimStore({"deliver", store_, "--to", "QOR.NSF", "--from", "Doe Jane/HQ", "--from-domain", "ACME", "--subject",
            "Routed", "--text", body, "--rcpt", "97", "Smith John/HQ", "--rcpt", "10", "Nobody/HQ", "--routing",
            "SmithJohn/HQ@ACME", "--routing", "Other Person/HQ"});
  // A message with a category is delivered but stays in the database, which is why QOR.NSF still
  // counts 1 after the cycle.
  VimStore({"deliver", store_, "--to", "QOR.NSF", "--from", "Doe Jane/HQ", "--subject", "Filed", "--text", body,
            "--rcpt", "97", "Smith John/HQ", "--category", "Projects"});
  // A message of this type has no text of its own; the program is expected to write one that
  // quotes the subject.
  VimStore({"deliver", store_, "--to", "QOR.NSF", "--from", "Doe Jane/HQ", "--subject", "Your plans", "--type",
            "VIM_RTRC", "--rcpt", "97", "Smith John/HQ"});
  // One starred and one plain recipient, which must reach the store as two different classes, 263
  // and 97. The 6 counts the letters of Thanks; the line end after them is not included.
  Put("OUT/MSG1.TXT",
      "Message:\r\nFrom: jane@example.com\r\nSubject: Out\r\n*To: Smith John/HQ\r\nTo: Jones/HQ\r\nContents:\r\n\r\n"
      "Text item: Body\r\n6\r\nThanks\r\n");
  Start();
  WaitForCycle(1);

  EXPECT_FALSE(Exists("OUT/MSG1.TXT"));
  EXPECT_TRUE(Has(Journal(), "VIMSETMESSAGERECIPIENT class=263")) << Journal();
  EXPECT_TRUE(Has(Journal(), "VIMSETMESSAGERECIPIENT class=97")) << Journal();
  // Two recipients, but one message sent.
  EXPECT_EQ(Messages("sent"), "1\n");
  std::vector<std::string> in = Inbound();
  ASSERT_EQ(in.size(), 3u) << Log();
  // Joined into one string, since the order of the files is not fixed.
  std::string all;
  for (const std::string& t : in) all += t + "\n=====\n";
  EXPECT_TRUE(Has(all, "From: Doe Jane/HQ @ ACME\r\n")) << all;
  EXPECT_TRUE(Has(all, "To: SmithJohn/HQ@ACME\r\n*cc: Nobody/HQ\r\n+cc: Other Person/HQ\r\n")) << all;
  EXPECT_TRUE(Has(all, "Subject: Filed\r\n*To: Smith John/HQ\r\n")) << "no routing: every recipient marked";
  EXPECT_TRUE(Has(all, "Text item: MESSAGE.TXT\r\n126\r\nI have received and read Your message regarding:\r\nYour plans\r\n"));
  EXPECT_EQ(Messages("QOR.NSF"), "1\n") << "the filed message stays";
  EXPECT_TRUE(Has(Log(), "Category Projects removed 0\r\n")) << Log();
  EXPECT_TRUE(Has(Log(), "Found TXT file MSG1.TXT\r\n")) << "DEBUGLEVEL 2 shows it";
  EXPECT_TRUE(Has(Console(), "         Mail router database: QOR.NSF\n"));
  EXPECT_TRUE(Has(Console(), "         Session of LNVIM32 started.\n"));

  // A new outbound file ends the hour's wait at once; the filed message is
  // not taken again.
  Put("OUT/MSG2.TXT", "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n2\r\nHi\r\n");
  // The interval is 60 minutes and this wait gives up after 30 s, so only the new file can have
  // started the second cycle.
  WaitForCycle(2);
  EXPECT_FALSE(Exists("OUT/MSG2.TXT"));
  EXPECT_EQ(Messages("sent"), "2\n");
  // Still three, although the filed message was in QOR.NSF during the second cycle too.
  EXPECT_EQ(Inbound().size(), 3u);
  Stop();
}

// A file the cycle had to leave (Notes would not send it) does not end the
// wait again and again; it is sent with the next new file's cycle.
TEST_F(Lnvim32Process, KeptFilesDoNotSpinTheWait) {
  InitStore();
  Settings("DEBUGLEVEL=0\r\n");
  // Makes the next send fail with status 4, once: KEPT.TXT meets the failure in the first cycle
  // and goes through in the second.
  VimStore({"fail", store_, "VIMSENDMESSAGE", "4", "1"});
  const std::string msg = "Message:\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n2\r\nHi\r\n";
  Put("OUT/KEPT.TXT", msg);
  Start();
  WaitForCycle(1);
  EXPECT_TRUE(Exists("OUT/KEPT.TXT"));
  EXPECT_TRUE(Has(Log(), "Error sending message: 4")) << Log();
  // Time enough for a kept file to start further cycles, if it ended the wait; the count must
  // still be 1 afterwards.
  qor::platform::clock::Sleep(3000);
  EXPECT_EQ(Waits(), 1u) << "a kept file ended the wait";
  Put("OUT/NEW.TXT", msg);
  WaitForCycle(2);
  EXPECT_FALSE(Exists("OUT/KEPT.TXT"));
  EXPECT_FALSE(Exists("OUT/NEW.TXT"));
  EXPECT_EQ(Messages("sent"), "2\n");
  EXPECT_FALSE(Has(Log(), "Found TXT file ")) << "DEBUGLEVEL 0 hides it";
  Stop();
}

TEST_F(Lnvim32Process, DirectoryExportAndImportOnPlainAndPaddedStores) {
  // The same import of a@b is expected under the spelling each store uses: unchanged in the plain
  // one, with spaces around the @ in the padded one.
  struct Case {
    bool padded;
    const char* entry;
  } cases[] = {{false, "a@b"}, {true, "a @ b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Both rounds share one fixture, so the store's settings and address books are removed first;
    // otherwise entries of the plain round would still be there in the padded one.
    fs::Remove(store_ + "/STORE.INI");
    fs::Remove(store_ + "/NAMES.NSF");
    fs::Remove(store_ + "/SALES.NSF");
    InitStore(c.padded ? std::vector<std::string>{"--padded"} : std::vector<std::string>{});
    VimStore({"ab-add", store_, "NAMES.NSF", "FullName=Jane Doe", "InternetName=jane@x"});
    VimStore({"ab-add", store_, "SALES.NSF", "FullName=John Smith"});
    // Both books are exported, in the order given here, which the position check below confirms.
    // The import goes to NAMES.NSF.
    Settings("NAMES=NAMES.NSF,SALES.NSF\r\nSYNCNAMES=NAMES.NSF\r\n");
    Put("OUT/EXPORT.TXT", "");
    Put("IMPORT.DAT", "900 QOR: a@b\r\n900 FirstName: Ann\r\n900 LastName: Bee\r\n\r\n");
    Put("OUT/IMPORT.TXT", "");
    Start();
    WaitForCycle(1);
    EXPECT_FALSE(Exists("OUT/EXPORT.TXT"));
    EXPECT_FALSE(Exists("OUT/IMPORT.TXT"));
    const std::string out = Get("EXPORT.OUT");
    EXPECT_TRUE(Has(out, "FullName: Jane Doe\r\n")) << out;
    EXPECT_TRUE(Has(out, "FullName: John Smith\r\n")) << out;
    EXPECT_LT(out.find("Jane Doe"), out.find("John Smith"));
    std::string book = VimStore({"list", store_, "NAMES.NSF"});
    EXPECT_TRUE(Has(book, std::string("Name ") + c.entry + "\n")) << book;
    // Exactly one entry, so the name was not added in a second spelling.
    EXPECT_EQ(Count(book, "Name a"), 1u) << book;

    // The program is running now, so the data must be in place before the trigger file IMPORT.TXT
    // appears. The delete uses the plain spelling and must find the padded entry as well.
    Put("IMPORT.DAT", "900 DELETE: a@b\r\n");
    Put("OUT/IMPORT.TXT", "");
    ASSERT_TRUE(WaitFor([&] { return !Exists("OUT/IMPORT.TXT"); })) << Log();
    // The first wait is already on the console, so this one shows that the import cycle has
    // finished and its results can be read.
    WaitForCycle(2);
    book = VimStore({"list", store_, "NAMES.NSF"});
    EXPECT_FALSE(Has(book, "Name a")) << book;
    EXPECT_TRUE(Has(Log(), std::string(c.entry) + " removed\r\n")) << Log();
    Stop();
    // Start returns before the shell has emptied the console file. Left in place, the waits of
    // this round could satisfy WaitForCycle in the next, and old log lines could pass for new
    // ones.
    fs::Remove(root_.File("console.txt"));
    fs::Remove(dir_ + "/LNVIM32.LOG");
  }
}

TEST_F(Lnvim32Process, StartUpFailuresEndWithZero) {
  // No settings file.
  kernel::ProcessResult r = kernel::RunProcess(
      {"sh", "-c", "exec " + Quote(Bin("lnvim32")) + " " + Quote(dir_) + " </dev/null >" + Quote(root_.File("console.txt"))},
      30000);
  // Failures at start-up also end with 0, so only the text on the console tells them from a normal
  // end.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(Console(), "Error opening INI file")) << Console();

  // A refused logon: the status, never the password.
  InitStore();
  Put("QORLN.INI", "[NOTES]\r\nDIR=" + dir_ + "\r\nPW=wrong-word\r\n");
  Start();
  int code = -1;
  ASSERT_TRUE(kernel::WaitProcess(pid_, 30000, &code));
  // The process has already been waited for, so TearDown must not signal this number.
  pid_ = -1;
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Has(Console(), "failed: 11")) << Console();
  EXPECT_FALSE(Has(Console(), "wrong-word")) << Console();

  // A working folder that is not there is named, on the console and in the
  // log beside the settings, instead of cycles that move nothing.
  Put("QORLN.INI", "[NOTES]\r\nDIR=" + root_.File("No Such") + "\r\nPW=secret\r\n");
  Start();
  ASSERT_TRUE(kernel::WaitProcess(pid_, 30000, &code));
  pid_ = -1;
  EXPECT_EQ(code, 0);
  const std::string line = "Directory " + root_.File("No Such") + " could not be found (DIR= of [NOTES])";
  EXPECT_TRUE(Has(Console(), line)) << Console();
  // The log is read from the connector directory, because the folder that DIR names does not
  // exist.
  EXPECT_TRUE(Has(Get("LNVIM32.LOG"), line)) << Get("LNVIM32.LOG");
}

}  // namespace
