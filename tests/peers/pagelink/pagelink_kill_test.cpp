// pagelink as a program, killed (SIGKILL, its whole process group) in the
// middle of paging 100 recipients in ten queue sets through a UCP provider
// on a pseudo-terminal, then restarted: every recipient is paged, only the
// one in flight at the kill twice, each set's report lists each of its
// recipients once, and no progress or temporary file is left.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/common/testing/module_process.h"
#include "connectors/modem/pagelink/testing/provider_double.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::pagelink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;
using modem::testing::ModuleProcess;
using testing::ProviderDouble;

constexpr int kSets = 10;
constexpr int kPerSet = 10;

bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Number(int set, int i) { return std::to_string(4670000000LL + set * 100 + i); }

class PagelinkKill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem_.Device().empty());
    portEnv_.emplace("QOR_COM1", modem_.Device());
    // Each answer takes a moment, so that the kill falls in the middle.
    ucp_.OnPage([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    modem_.SetFarEnd(&ucp_);
    mod_ = dir_.File("PAGE");
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/IN"), fs::kOk);
    ASSERT_EQ(fs::MakeDirectories(mod_ + "/OUT"), fs::kOk);
    dir_.Write("DEFAULT.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE5\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\n");
    dir_.Write("QORPAGE.INI", "[PAGING]\r\nDir=" + mod_ + "\r\n\r\n[SMS:Tele]\r\nTel=1\r\nPort=COM1\r\nBaud=9600\r\n"
                            "Ext=NRX\r\nProt=UCP\r\n");
    for (int set = 0; set < kSets; ++set) {
      std::string rcp;
      for (int i = 0; i < kPerSet; ++i) rcp += "<" + Number(set, i) + ">\r\n";
      const std::string base = "QORSET" + std::to_string(10 + set);
      dir_.Write("PAGE/OUT/" + base + ".NRX", rcp);
      dir_.Write("PAGE/OUT/" + base + ".DAT", "Page of set " + std::to_string(set) + "\r\n");
      dir_.Write("PAGE/IN/" + base + ".SND", "snd");
    }
  }
  void TearDown() override {
    program_.Kill();
    portEnv_.reset();
  }
  void Start() {
    ASSERT_TRUE(program_.Start(
        {platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/pagelink", dir_.Path()},
        dir_.File("output.txt")));
  }
  std::vector<std::string> Names(const std::string& sub, const std::string& pattern = "*") {
    std::vector<std::string> names;
    for (const auto& e : fs::FindFiles(mod_ + "/" + sub, pattern))
      if (!e.is_directory) names.push_back(e.name);
    return names;
  }

  fs::testing::ScratchDir dir_;
  std::string mod_;
  ProviderDouble ucp_{ProviderDouble::Kind::kUcp};
  HayesModem modem_;
  ModuleProcess program_;
  std::optional<platform::testing::ScopedEnv> portEnv_;
};

TEST_F(PagelinkKill, EveryRecipientOnceThroughAKill) {
  // The first call comes a minute after the start.
  Start();
  ASSERT_TRUE(WaitFor([&] { return ucp_.Blocks().size() >= 37; }, 150)) << dir_.Read("PAGE/QOR3PAGE.LOG");
  program_.Kill();
  const std::size_t before = ucp_.Blocks().size();
  ASSERT_LT(before, static_cast<std::size_t>(kSets * kPerSet)) << "the kill came too late";
  // A minute later, as far as the killed call's temporaries can tell.
  for (const char* sub : {"IN", "OUT"})
    for (const std::string& n : Names(sub, "*.$$$"))
      fs::SetFileTime(mod_ + "/" + sub + "/" + n, platform::clock::Now() - 120);

  Start();
  ASSERT_TRUE(WaitFor([&] { return Names("OUT").empty(); }, 150)) << dir_.Read("PAGE/QOR3PAGE.LOG");
  EXPECT_TRUE(program_.Stop(30000));

  std::map<std::string, int> paged;
  for (const std::string& b : ucp_.Blocks()) {
    std::size_t at = b.find("/O/01/");
    ASSERT_NE(at, std::string::npos) << b;
    ++paged[b.substr(at + 6, b.find('/', at + 6) - at - 6)];
  }
  int extra = 0;
  for (int set = 0; set < kSets; ++set)
    for (int i = 0; i < kPerSet; ++i) {
      int times = paged[Number(set, i)];
      EXPECT_GE(times, 1) << Number(set, i);
      extra += times > 1 ? times - 1 : 0;
    }
  EXPECT_LE(extra, 1);
  EXPECT_TRUE(ucp_.BadBlocks().empty());
  // Every set reported, each recipient once.
  for (int set = 0; set < kSets; ++set) {
    std::string report = dir_.Read("PAGE/IN/QORSET" + std::to_string(10 + set) + ".CHK");
    for (int i = 0; i < kPerSet; ++i) {
      const std::string line = "Message was sent to    : " + Number(set, i) + "\r\n";
      std::size_t first = report.find(line);
      EXPECT_NE(first, std::string::npos) << report;
      EXPECT_EQ(report.find(line, first + 1), std::string::npos) << report;
    }
  }
  for (const char* sub : {"IN", "OUT"}) {
    EXPECT_TRUE(Names(sub, "*.$$$").empty()) << sub;
    EXPECT_TRUE(Names(sub, "*.PRG").empty()) << sub;
  }
}

}  // namespace
}  // namespace qor::connectors::pagelink
