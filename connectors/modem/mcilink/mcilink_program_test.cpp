// The mcilink program itself, offscreen: with both intervals 0 the first
// tick makes a call; a call that finds no dial script ends the program with
// an error, and a call that works empties the queue while the window stays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/mcilink/testing/mci_double.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::mcilink {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
using modem::testing::HayesModem;

// Runs the real program as a child process against a modem and far end simulated in the test
// process. The child finds the modem through QOR_COM1 in its environment. The far end is declared
// before the modem that refers to it, so it is destroyed after it.
class McilinkProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no program is started without a
    // modem.
    ASSERT_FALSE(modem_.Device().empty());
    portEnv_.emplace("QOR_COM1", modem_.Device());
    modem_.SetFarEnd(&mci_);
    ASSERT_EQ(fs::MakeDirectories(dir_.File("MCI/IN")), fs::kOk);
    ASSERT_EQ(fs::MakeDirectories(dir_.File("MCI/OUT")), fs::kOk);
    dir_.Write("USA.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE2\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\n");
  }
  void TearDown() override { portEnv_.reset(); }
  // Writes the settings with the given dial script. Int=0 and OfficeInt=0 are kept as explicit
  // zeros rather than becoming 60, which lets the first tick start a call without a click.
  void Settings(const std::string& script) {
    dir_.Write("QORMCI.INI", "[MCIMail]\r\nDir=" + dir_.File("MCI") + "\r\nPort=COM1\r\nBaud=9600\r\nTel=5551234\r\n"
                           "ScriptFile=" + script + "\r\nInt=0\r\nOfficeInt=0\r\nTimeOut=5\r\n\r\n"
                           "[MCI:1234567]\r\nUserName=JANE\r\nPW=pw\r\nAccountType=REMS\r\nReceive=OFF\r\n");
  }
  std::string Program() const {
    return kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/mcilink";
  }

  fs::testing::ScratchDir dir_;
  testing::MciDouble mci_{"JANE", "pw"};
  HayesModem modem_;
  std::optional<platform::testing::ScopedEnv> portEnv_;
};

TEST_F(McilinkProgram, AMissingDialScriptEndsTheProgram) {
  // SetUp writes only USA.SCR, so this name leads to no file.
  Settings("GONE.SCR");
  kernel::ProcessResult r = kernel::RunProcess({Program(), dir_.Path()}, 60000);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  // The exit code is also 1 when no settings file opens, so the log line below is what ties the
  // end to the script.
  EXPECT_EQ(r.exitCode, 1);
  std::string log = dir_.Read("QOR3MCI.LOG");
  EXPECT_NE(log.find("> Error opening Script File\r\n"), std::string::npos) << log;
}

TEST_F(McilinkProgram, TheTimerCallsAndTheQueueEmpties) {
  Settings("USA.SCR");
  // The file name carries the account number from the [MCI:1234567] section.
  dir_.Write("MCI/OUT/M1234567.001",
           "101 a@gate\r\n201 John\r\n/CREATE\r\n_/REPLY CREATE 100\r\n/SEND\r\n_/REPLY SEND 100\r\n");
  int pid = kernel::StartProcess({Program(), dir_.Path()});
  ASSERT_GT(pid, 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the end of the session and for the queue file to go, since either may come first.
  // Running out of time is not reported here; the checks below then fail. The count is compared
  // with "< 1" because the zero interval may bring further calls.
  while (std::chrono::steady_clock::now() < end && (mci_.Terms() < 1 || fs::Exists(dir_.File("MCI/OUT/M1234567.001"))))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int exitCode = 0;
  // A wait of 0 only asks whether the process has ended. It should not have, so it is killed next.
  EXPECT_FALSE(kernel::WaitProcess(pid, 0, &exitCode));   // the window is still there
  kernel::KillProcess(pid);
  EXPECT_EQ(mci_.Taken().size(), 1u);
  EXPECT_FALSE(fs::Exists(dir_.File("MCI/OUT/M1234567.001")));
  EXPECT_NE(dir_.Read("QOR3MCI.LOG").find("> Sending message 1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qor::connectors::mcilink
