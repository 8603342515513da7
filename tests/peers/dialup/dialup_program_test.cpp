/*
 * Runs the dialup executable as a child process against simulated phone lines and checks what it
 * leaves behind: dialup.ok or dialup.err in its working directory, its exit code and the state of
 * the line. The fixture gives each test its own root, with a phone book and a runtime directory
 * named in environment variables, so that the child and the queries made here work on the same
 * simulation. Exit code 1 goes with a connection and with a failed dial alike, so the result files
 * are what tell the two apart.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kernel/kernel.h"
#include "platform/ras/ras.h"
#include "platform/testing/scoped_env.h"

namespace qor::transports::dialup {
namespace {

namespace kernel = platform::kernel;
namespace ras = platform::ras;
namespace stdfs = std::filesystem;

std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DialUpProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs out of each other's directories; a tree
    // left under the same name is cleared first.
    root_ = stdfs::temp_directory_path() /
            ("dialup-" + std::to_string(kernel::ProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root_);
    stdfs::create_directories(root_ / "run");
    // With replace the mode becomes exactly 0700, whatever the umask left.
    stdfs::permissions(root_ / "run", stdfs::perms::owner_all, stdfs::perm_options::replace);
    for (const char* d : {"a", "b"}) stdfs::create_directories(root_ / d);
    // Slow's 1500 is in milliseconds, the 1.5 s the password test relies on. Broken ends with
    // error 678. The temporary stream closes at the end of the statement, so the book is complete
    // before a child reads it.
    std::ofstream(root_ / "phonebook") << "; test phone book\n"
                                          "Provider=connect,300\n"
                                          "Slow=connect,1500\n"
                                          "Other=connect,50\n"
                                          "Broken=fail,100,678\n";
    runtimeEnv_.emplace("QOR_RUNTIME_DIR", (root_ / "run").string());
    phoneBookEnv_.emplace("QOR_RAS_PHONEBOOK", (root_ / "phonebook").string());
    ras::ResetSimulation();
    bin_ = kernel::GetEnv("QOR_BIN_DIR").value_or("bin") + "/dialup";
  }
  void TearDown() override {
    phoneBookEnv_.reset();
    runtimeEnv_.reset();
    stdfs::remove_all(root_);
  }

  int Run(std::vector<std::string> args, const char* dir = "a") {
    args.insert(args.begin(), bin_);
    // The working directory decides where the result files appear.
    kernel::ProcessResult r = kernel::RunProcess(args, 60000, (root_ / dir).string());
    EXPECT_TRUE(r.started);
    return r.exitCode;
  }
  bool Has(const char* dir, const char* file) { return stdfs::exists(root_ / dir / file); }

  stdfs::path root_;
  std::string bin_;
  std::optional<platform::testing::ScopedEnv> runtimeEnv_, phoneBookEnv_;
};

TEST_F(DialUpProgram, DialsOnceAndReusesTheLine) {
  std::ofstream(root_ / "a" / "dialup.err") << "from an older run";
  EXPECT_EQ(Run({"Provider", "joe", "secret"}), 1);
  EXPECT_TRUE(Has("a", "dialup.ok"));
  EXPECT_FALSE(Has("a", "dialup.err"));   // removed before the new run
  EXPECT_TRUE(ras::EntryConnected("Provider"));
  // This run gives no user or password and still succeeds; the dial count of 1 below shows that it
  // took over the open line.
  EXPECT_EQ(Run({"provider"}), 1);        // entry names compare case-blind
  EXPECT_TRUE(Has("a", "dialup.ok"));
  EXPECT_EQ(ras::DialCount("Provider"), 1);
}

TEST_F(DialUpProgram, PasswordLeavesTheCommandLineOnceRead) {
  int pid = kernel::StartProcess({bin_, "Slow", "joe", "DialPw-Secret5"}, (root_ / "a").string());
  ASSERT_GT(pid, 0);
  // The dial takes 1.5 s; well inside it the process shows no password.
  kernel::RunProcess({"sleep", "0.5"}, 5000);
  // The arguments in cmdline are separated by NUL bytes, which std::string keeps, so the search
  // covers them all.
  std::string shown = ReadText(stdfs::path("/proc") / std::to_string(pid) / "cmdline");
  int code = -1;
  if (!kernel::WaitProcess(pid, 30000, &code)) kernel::KillProcess(pid);
  EXPECT_EQ(shown.find("DialPw-Secret5"), std::string::npos) << shown;
  EXPECT_TRUE(Has("a", "dialup.ok"));
}

TEST_F(DialUpProgram, TwoCopiesAtOnceDialOnce) {
  int first = kernel::StartProcess({bin_, "Slow"}, (root_ / "a").string());
  // Separate directories give each copy its own result file; both must report success from a
  // single dial.
  int second = kernel::StartProcess({bin_, "Slow"}, (root_ / "b").string());
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  int rc1 = 0, rc2 = 0;
  ASSERT_TRUE(kernel::WaitProcess(first, 60000, &rc1));
  ASSERT_TRUE(kernel::WaitProcess(second, 60000, &rc2));
  EXPECT_TRUE(Has("a", "dialup.ok"));
  EXPECT_TRUE(Has("b", "dialup.ok"));
  EXPECT_EQ(ras::DialCount("Slow"), 1);
}

TEST_F(DialUpProgram, HangUpWritesNoResult) {
  ASSERT_EQ(Run({"Provider"}), 1);
  ASSERT_TRUE(ras::EntryConnected("Provider"));
  EXPECT_EQ(Run({"h"}), 0);
  EXPECT_FALSE(ras::EntryConnected("Provider"));
  // The dialup.ok of the first run must be gone too.
  EXPECT_FALSE(Has("a", "dialup.ok"));
  EXPECT_FALSE(Has("a", "dialup.err"));
  EXPECT_EQ(Run({"h"}), 0);   // nothing to hang up
}

TEST_F(DialUpProgram, FailedDialLeavesTheErrorText) {
  std::unique_ptr<ras::Library> lib;
  // The library supplies the expected text for 678, so the test holds no copy of it.
  ASSERT_EQ(ras::Library::Load(&lib), 0);
  EXPECT_EQ(Run({"Broken"}), 1);
  EXPECT_FALSE(Has("a", "dialup.ok"));
  ASSERT_TRUE(Has("a", "dialup.err"));
  EXPECT_EQ(ReadText(root_ / "a" / "dialup.err"), lib->ErrorString(678));
  EXPECT_FALSE(ras::EntryConnected("Broken"));
}

TEST_F(DialUpProgram, AnotherEntryUpIsNotSuccess) {
  ASSERT_EQ(Run({"Other"}), 1);
  ASSERT_TRUE(ras::EntryConnected("Other"));
  EXPECT_EQ(Run({"Broken"}), 1);
  EXPECT_FALSE(Has("a", "dialup.ok"));
  EXPECT_TRUE(Has("a", "dialup.err"));
  // Broken was really dialled, though Other was already up.
  EXPECT_EQ(ras::DialCount("Broken"), 1);
  EXPECT_EQ(Run({"Provider"}), 1);
  EXPECT_TRUE(Has("a", "dialup.ok"));
  EXPECT_TRUE(ras::EntryConnected("Provider"));
}

}  // namespace
}  // namespace qor::transports::dialup
