// lnvim32 killed with SIGKILL again and again while it moves 100 messages
// each way, and started again: every message arrives once (the one in
// flight at a kill at most twice), none keeps an error report, and no
// temporary stays behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connectors/lan/common/testing/kill_run.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
using testing::GroupProcess;
using testing::Subject;

constexpr int kMessages = 100;
// Each kill may duplicate the message in flight, so this also bounds the extra copies accepted at
// the end.
constexpr int kKills = 5;

std::string Bin(const std::string& program) { return kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/" + program; }
// Adds quotes but escapes nothing, so an argument must not contain a single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class Lnvim32Killed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.File("LN");
    store_ = root_.File("store");
    fs::MakeDirectories(dir_ + "/IN");
    fs::MakeDirectories(dir_ + "/OUT");
    fs::MakeDirectories(root_.File("run"));
    // INT=60 makes the program wait an hour after a cycle, so the cycles seen here come from
    // restarts or from files waiting in OUT.
    root_.Write("LN/QORLN.INI", "[NOTES]\r\nDIR=" + dir_ + "\r\nQOR=QOR.NSF\r\nPW=secret\r\nINT=60\r\n");
    VimStore({"init", store_, "--flavour", "notes", "--user", "QOR:secret"});
    root_.Write("store/QOR.NSF", "");
  }
  // Runs vimstore through the shell to catch both output streams in a file. Calls share that one
  // file, so they must not overlap. A non-zero exit code fails the test, but the text is still
  // returned.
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
  std::vector<std::string> Files(const std::string& sub, const std::string& pattern) {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(dir_ + "/" + sub, pattern))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }

  fs::testing::ScratchDir root_;   // goes after the process below has ended
  std::string dir_, store_;
  GroupProcess process_;
};

TEST_F(Lnvim32Killed, EveryMessageGoesOnceAndNothingStaysBehind) {
  root_.Write("LN/body.txt", "Hello from Notes\r\n");
  root_.Write("LN/plan.doc", "PLAN");
  for (int i = 0; i < kMessages; ++i) {
    std::vector<std::string> args{"deliver", store_, "--to", "QOR.NSF", "--from", "Smith John/HQ", "--subject",
                                  Subject("in-", i), "--text", dir_ + "/body.txt", "--rcpt", "97", "jane@example.com"};
    // Even numbers carry an attachment, so 50 of the 100 messages have one, in both directions.
    if (i % 2 == 0) args.insert(args.end(), {"--attach", dir_ + "/plan.doc"});
    VimStore(args);
    // The 8 is the length of the body text: 6 letters of Thanks and 2 bytes of line end.
    std::string file = "Message:\r\nFrom: jdoe@example.com\r\nSubject: " + Subject("out-", i) +
                       "\r\nTo: Smith John/HQ\r\nContents:\r\n\r\nText item: Body\r\n8\r\nThanks\r\n";
    if (i % 2 == 0) {
      file += "File item: r.bin\r\n" + Subject("A", i) + ".BIN\r\n";
      root_.Write("LN/OUT/" + Subject("A", i) + ".BIN", "REPORT");
    }
    root_.Write("LN/OUT/" + Subject("MSG", i) + ".TXT", file);
  }
  auto inbound = [&] { return static_cast<int>(Files("IN", "QOR*.TMP").size()); };
  auto outbound = [&] { return static_cast<int>(Files("OUT", "*.TXT").size()); };
  // The file check comes first, so vimstore is started only once OUT holds no more messages.
  auto done = [&] { return outbound() == 0 && VimStore({"count", store_, "QOR.NSF"}) == "0\n"; };

  const std::string command = Quote(Bin("lnvim32")) + " " + Quote(dir_) + " </dev/null >>" + Quote(root_.File("console.txt")) + " 2>&1";
  const std::vector<std::pair<std::string, std::string>> env{{"QOR_VIM_STORE", store_},
                                                             {"QOR_RUNTIME_DIR", root_.File("run")}};
  process_.Start(command, env);
  int kills = 0;
  for (int k = 0; k < kKills; ++k) {
    // Progress in both directions is added up. With 10 files in IN and 90 left in OUT it is 10 +
    // 10 = 20, and the next kill comes at 35. An empty OUT also ends the wait, since fewer than 15
    // moves may remain. The result is not checked: after a timeout the kill simply happens anyway.
    const int moved = inbound() + (kMessages - outbound());
    testing::WaitUntil([&] { return inbound() + (kMessages - outbound()) >= moved + 15 || outbound() == 0; }, 60000);
    process_.Kill();
    ++kills;
    // Placed between the kill and the next start, so that only files from before the restart are
    // aged.
    testing::AgeFiles({dir_, dir_ + "/IN", dir_ + "/OUT"});
    process_.Start(command, env);
  }
  ASSERT_TRUE(testing::WaitUntil(done, 120000)) << root_.Read("console.txt");
  process_.Kill();
  testing::AgeFiles({dir_, dir_ + "/IN", dir_ + "/OUT"});
  // Counts the finished cycles of all runs so far, because the command appends to console.txt.
  auto waits = [&] {
    const std::string text = root_.Read("console.txt");
    std::size_t n = 0;
    for (std::size_t at = text.find("Waiting 60 minutes"); at != std::string::npos; at = text.find("Waiting 60 minutes", at + 1))
      ++n;
    return n;
  };
  // Taken before the start: the old lines remain in the console, so only a higher count proves
  // that the new run completed a cycle and had its chance to clear leftovers.
  const std::size_t before = waits();
  process_.Start(command, env);
  ASSERT_TRUE(testing::WaitUntil([&] { return waits() > before; }, 30000)) << root_.Read("console.txt");
  EXPECT_EQ(process_.Stop(), 0);

  std::string in;
  // The added line end closes a last line that has none, so that the searches below find an end
  // for every file name.
  for (const std::string& n : Files("IN", "QOR*.TMP")) in += root_.Read("LN/IN/" + n) + "\r\n";
  // The kill count is the allowance for repeated messages.
  testing::ExpectEachOnce(in, "Subject: ", "in-", kMessages, kills);
  testing::ExpectEachOnce(VimStore({"list", store_, "sent"}), "Subject ", "out-", kMessages, kills);
  // Each message's attachment and rich text; the file line of its last file
  // item has no line end.
  std::size_t named = 0;
  for (std::size_t at = in.find("File item: "); at != std::string::npos;
       at = in.find("File item: ", at + 1)) {
    // The stored name is on the line after the "File item: " one: start skips to just behind the
    // first line end, and end stops at the next carriage return.
    const std::size_t start = in.find("\r\n", at) + 2;
    const std::size_t end = in.find('\r', start);
    EXPECT_TRUE(fs::Exists(dir_ + "/IN/" + in.substr(start, end - start))) << in.substr(start, end - start);
    ++named;
  }
  // Together with the existence checks this rules out orphans: an attachment written by a killed
  // run but named in no message would make the left side larger.
  EXPECT_EQ(Files("IN", "ATT*.TMP").size() + Files("IN", "RTF*.TMP").size(), named);
  // A lower bound only, because repeated messages and rich text files add to the 50 attachments.
  EXPECT_GE(named, static_cast<std::size_t>(kMessages / 2));
  EXPECT_TRUE(Files("IN", "*.$$$").empty());
  // The pattern takes in the .BIN files as well, so an attachment left after its message was sent
  // is noticed.
  EXPECT_TRUE(Files("OUT", "*").empty()) << "every outbound file and attachment went";
  EXPECT_TRUE(Files("", "*.$$$").empty());
  EXPECT_TRUE(Files("", "QOR*.TMP").empty());
  EXPECT_FALSE(fs::Exists(dir_ + "/ERROR")) << "no error report for a message that went";
}

}  // namespace
}  // namespace qor::connectors::lan
