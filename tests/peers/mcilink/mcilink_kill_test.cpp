// mcilink killed (SIGKILL, the whole process group) again and again while it
// sends 100 queued messages and receives 20, then left to finish: every
// message arrives, each at most twice (only the one in flight at a kill),
// no error report stays for a delivered message and no temporary is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/common/testing/module_process.h"
#include "connectors/modem/mcilink/testing/mci_double.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::mcilink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;
using modem::testing::ModuleProcess;

constexpr int kOutbound = 100;
constexpr int kInbound = 20;

bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class McilinkKill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem_.Device().empty());
    portEnv_.emplace("QOR_COM1", modem_.Device());
    modem_.SetFarEnd(&mci_);
    mod_ = dir_.File("MCI");
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/IN"), fs::kOk);
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/OUT"), fs::kOk);
    dir_.Write("USA.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE2\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\n");
    dir_.Write("QORMCI.INI", "[MCIMail]\r\nDir=" + mod_ + "\r\nPort=COM1\r\nBaud=9600\r\nTel=5551234\r\n"
                           "ScriptFile=USA.SCR\r\nInt=0\r\nOfficeInt=0\r\nTimeOut=5\r\n\r\n"
                           "[MCI:1234567]\r\nUserName=JANE\r\nPW=pw\r\nPrefUser=jane@gate\r\nAccountType=REMS\r\n");
    for (int n = 1; n <= kOutbound; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "MCI/OUT/M1234567.%03d", n);
      dir_.Write(name, "101 sender@gate\r\n201 Rcpt " + std::to_string(n) + "\r\n/CREATE\r\n_/REPLY CREATE 100\r\n"
                     "/ENV\r\nTO: Rcpt " + std::to_string(n) + "\r\n/SEND\r\n_/REPLY SEND 100\r\n");
    }
    for (int n = 1; n <= kInbound; ++n)
      mci_.Queue({{"Subject: in " + std::to_string(n)},
                  {{"/TEXT ASCII", {"body " + std::to_string(n)}}, {"/TEXT BINARY:a.bin", {std::string(300, 'q')}}}});
  }
  void TearDown() override {
    program_.Kill();
    portEnv_.reset();
  }
  void Start() {
    ASSERT_TRUE(program_.Start(
        {platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/mcilink", dir_.Path()},
        dir_.File("output.txt")));
  }
  std::vector<std::string> Names(const std::string& sub, const std::string& pattern = "*") {
    std::vector<std::string> names;
    for (const auto& e : fs::FindFiles(mod_ + "/" + sub, pattern))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }
  // Temporaries a killed call left: a minute older, as if the restart came later.
  void AgeTemporaries() {
    for (const char* sub : {"IN", "ERROR", "RECEIPT", "ERRLINK"})
      for (const std::string& n : Names(sub, "*.$$$"))
        fs::SetFileTime(mod_ + "/" + sub + "/" + n, platform::clock::Now() - 120);
  }

  fs::testing::ScratchDir dir_;
  std::string mod_;
  testing::MciDouble mci_{"JANE", "pw"};
  HayesModem modem_;
  ModuleProcess program_;
  std::optional<platform::testing::ScopedEnv> portEnv_;
};

TEST_F(McilinkKill, EveryMessageOnceThroughKills) {
  int kills = 0;
  // Kills while sending, each after a few more messages went.
  for (std::size_t after : {7u, 31u, 58u, 83u}) {
    Start();
    ASSERT_TRUE(WaitFor([&] { return mci_.Taken().size() >= after; }, 120)) << dir_.Read("MCI/QOR3MCI.LOG");
    std::this_thread::sleep_for(std::chrono::milliseconds(13 * after % 400));
    program_.Kill();
    ++kills;
    AgeTemporaries();
  }
  // And once while receiving.
  Start();
  ASSERT_TRUE(WaitFor([&] { return mci_.Handed() >= 5; }, 180)) << dir_.Read("QOR3MCI.LOG");
  program_.Kill();
  ++kills;
  AgeTemporaries();

  Start();
  ASSERT_TRUE(WaitFor([&] { return Names("OUT").empty() && mci_.Handed() >= kInbound; }, 240))
      << dir_.Read("QOR3MCI.LOG");
  int exitCode = -1;
  EXPECT_TRUE(program_.Stop(30000, &exitCode));

  // Out: each message at least once, no more than one extra per kill.
  std::map<std::string, int> taken;
  for (const auto& m : mci_.Taken())
    for (const std::string& l : m)
      if (l.rfind("TO: ", 0) == 0) ++taken[l];
  int extra = 0;
  for (int n = 1; n <= kOutbound; ++n) {
    int times = taken["TO: Rcpt " + std::to_string(n)];
    EXPECT_GE(times, 1) << n;
    extra += times > 1 ? times - 1 : 0;
  }
  EXPECT_LE(extra, kills);
  // In: each message at least once, its attachment with it.
  std::map<std::string, int> received;
  for (const std::string& n : Names("IN", "*.TXT")) {
    std::string text = dir_.Read("MCI/IN/" + n);
    std::size_t at = text.find("900 Subject: in ");
    ASSERT_NE(at, std::string::npos) << text;
    ++received[text.substr(at, text.find("\r\n", at) - at)];
    std::size_t att = text.find("902 Attachment:");
    ASSERT_NE(att, std::string::npos) << text;
    EXPECT_EQ(dir_.Read("MCI/IN/" + text.substr(att + 15, 12)), std::string(300, 'q') + "\r\n");
  }
  int inExtra = 0;
  for (int n = 1; n <= kInbound; ++n) {
    int times = received["900 Subject: in " + std::to_string(n)];
    EXPECT_GE(times, 1) << n;
    inExtra += times > 1 ? times - 1 : 0;
  }
  EXPECT_LE(inExtra, kills);
  EXPECT_EQ(Names("IN", "*.ATT").size(), Names("IN", "*.TXT").size());
  // Nothing failed for good: no report, no receipt of a failure, no leftovers.
  EXPECT_TRUE(Names("ERROR").empty()) << ::testing::PrintToString(Names("ERROR"));
  EXPECT_TRUE(Names("ERRLINK").empty());
  for (const char* sub : {"IN", "OUT", "ERROR", "RECEIPT", "ERRLINK"})
    EXPECT_TRUE(Names(sub, "*.$$$").empty()) << sub;
}

TEST_F(McilinkKill, AStopSignalEndsTheCallAndRemovesWhatWasHalfReceived) {
  for (const std::string& n : Names("OUT")) fs::Remove(mod_ + "/OUT/" + n);
  std::string ini = dir_.Read("QORMCI.INI");
  ini.replace(ini.find("TimeOut=5"), 9, "TimeOut=600");
  dir_.Write("QORMCI.INI", ini);
  // MCI Mail stops in the middle of the first message's text.
  mci_.SilenceInFirstPart(1);
  Start();
  ASSERT_TRUE(WaitFor([&] { return !Names("IN", "*.$$$").empty(); }, 60)) << dir_.Read("MCI/QOR3MCI.LOG");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int exitCode = -1;
  EXPECT_TRUE(program_.Stop(30000, &exitCode)) << "mcilink did not end on SIGTERM";
  EXPECT_TRUE(Names("IN").empty()) << ::testing::PrintToString(Names("IN"));
  EXPECT_NE(dir_.Read("QOR3MCI.LOG").find("> Abort pressed...\r\n"), std::string::npos) << dir_.Read("QOR3MCI.LOG");
}

}  // namespace
}  // namespace qor::connectors::mcilink
