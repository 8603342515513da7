// The shell without a window: the command line, the log window's trim, the
// first tick that reads the settings, Immediate and run-now, the wait for a
// key after unusable settings.
#include "connectors/lan/common/vim_link_shell.h"

#include <gtest/gtest.h>

namespace qor::connectors::lan {
namespace {

// In "D,/gw/a,b" the first comma ends the prefix and the later one stays in the directory. The
// prefix "X," is cut off without asking for a session, and "bad" leaves left at 40.
TEST(CommandLine, DirectoryPrefixAndPlace) {
  struct Case {
    std::vector<std::string> args;
    std::string dir;
    bool runNow;
    int left, width;
  } cases[] = {
      {{"/gw/cc"}, "/gw/cc", false, 40, 460},
      {{"D,/gw/cc"}, "/gw/cc", true, 40, 460},
      {{"X,/gw/cc"}, "/gw/cc", false, 40, 460},
      {{"D,/gw/a,b", "10", "20", "300", "200"}, "/gw/a,b", true, 10, 300},
      {{"/gw", "bad", "20"}, "/gw", false, 40, 460},
      {{}, "", false, 40, 460},
  };
  for (const Case& c : cases) {
    CommandLine l = ParseCommandLine(c.args);
    EXPECT_EQ(l.baseDir, c.dir);
    EXPECT_EQ(l.runNow, c.runNow);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.width, c.width);
  }
}

// Ten lines of 98 + 2 characters fill the 1000 exactly, which still counts as fitting. The next 5
// do not fit, so 512 go and 1000 - 512 + 5 = 493 remain.
TEST(LogTextTrim, FullWindowDropsTheOldest512AndShowsTheLine) {
  LogText text(1000);
  std::string line(98, 'a');
  line += "\r\n";
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(text.Append(line));
  EXPECT_EQ(text.Text().size(), 1000u);
  EXPECT_TRUE(text.Append("new\r\n"));
  EXPECT_EQ(text.Text().size(), 1000u - 512 + 5);
  EXPECT_TRUE(text.Text().ends_with("new\r\n"));
  LogText big;
  EXPECT_EQ(big.Text().size(), 0u);
  // 400 lines of 100 characters make 40000, past the default 30000, so the trim has to run again
  // and again.
  for (int i = 0; i < 400; ++i) big.Append(line);
  EXPECT_LE(big.Text().size(), LogText::kCapacity);
}

class FakeConnector : public VimLinkShell {
 public:
  FakeConnector(core::GatewayState& state, bool usable)
      : VimLinkShell({"QORWTEST", "Test", "Module: Test"}, state), usable_(usable) {
    // Cuts ten characters at the front and two at the end, so that the tests compare bare text; a
    // line shorter than ten would make substr throw.
    Log().SetWindowSink([this](std::string_view l) { lines.emplace_back(l.substr(10, l.size() - 12)); });
  }
  bool ReadConnectorSettings() override {
    interval_ = 1;
    // Puts the counter at the limit of 1 x 60, so the very next tick makes it 61 and starts a
    // session.
    counter_ = 60;
    return usable_;
  }
  void LaterTick() override {
    if (++counter_ > interval_ * 60) {
      ++sessions;
      counter_ = 0;
    }
  }
  void OnRunNow() override { ++runNows; }
  void Terminate() override { ++terminated; }

  bool usable_;
  int sessions = 0, runNows = 0, terminated = 0;
  std::vector<std::string> lines;
};

TEST(Shell, FirstTickReadsTheSettingsThenSessionsFollow) {
  core::GatewayState state;
  FakeConnector c(state, true);
  c.OnTimer();
  EXPECT_EQ(c.lines, (std::vector<std::string>{"Reading settings", "Settings OK"}));
  EXPECT_EQ(c.sessions, 0) << "the first tick only reads";
  c.OnTimer();
  EXPECT_EQ(c.sessions, 1) << "INT x 60 asked for a session at the next tick";
  c.OnTimer();
  EXPECT_EQ(c.sessions, 1);
  c.CMImmediate();
  EXPECT_EQ(c.sessions, 2);
  // Run-now gives a session at once and also calls OnRunNow, which Immediate did not.
  c.WMRunNow();
  EXPECT_EQ(c.sessions, 3);
  EXPECT_EQ(c.runNows, 1);
  c.CMAbout();
  EXPECT_EQ(std::vector<std::string>(c.lines.end() - 5, c.lines.end()),
            (std::vector<std::string>{std::string(40, '='), "QOR mail gateway connector for Linux", "Module: Test",
                                      "Build:  100", std::string(40, '=')}));
  // The window calls Done on closing and again in its destructor, so a second call must not reach
  // Terminate.
  c.Done();
  c.Done();
  EXPECT_EQ(c.terminated, 1);
}

TEST(Shell, UnusableSettingsWaitForAKeyThenEndWithOne) {
  core::GatewayState state;
  FakeConnector c(state, false);
  // Still -1 before the key, which shows that neither the tick nor Immediate ended the program.
  int ended = -1;
  c.SetEndHandler([&](int code) { ended = code; });
  c.OnTimer();
  EXPECT_EQ(c.lines.back(), "Press any key to abort and reconfigure...");
  EXPECT_TRUE(c.WaitingForKey());
  c.OnTimer();
  c.CMImmediate();
  EXPECT_EQ(c.sessions, 0);
  EXPECT_EQ(ended, -1);
  c.KeyPressed();
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace qor::connectors::lan
