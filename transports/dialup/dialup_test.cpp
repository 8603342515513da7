/*
 * Checks how a command line splits into fields and how a run ends when its dial does not answer.
 * The parser is tested from a table; the runs use LateLibrary, which keeps the notifier instead of
 * calling it, so a test decides when the report comes. Short waits keep the runs brief, and the
 * verdict is read from files in a scratch directory.
 */
#include "transports/dialup/dialup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::dialup {
namespace {

TEST(DialUpCommandLine, FieldSplit) {
  struct Case {
    const char* line;
    bool hangUp;
    const char* entry;
    const char* user;
    const char* password;
    bool userWithoutPassword;
  } cases[] = {
      {"h", true, "", "", "", false},
      {"H", false, "H", "", "", false},
      {"h Provider", false, "h", "Provider", "", true},
      {"Provider", false, "Provider", "", "", false},
      {"Provider joe", false, "Provider", "joe", "", true},
      {"Provider joe secret", false, "Provider", "joe", "secret", false},
      {"Provider joe secret extra", false, "Provider", "joe", "secret", false},
      // single blanks separate: a second blank makes an empty word
      {"Provider  secret", false, "Provider", "", "secret", false},
      {"Provider joe ", false, "Provider", "joe", "", true},
  };
  for (const Case& c : cases) {
    DialUpCommand cmd = ParseDialUpCommandLine(c.line);
    EXPECT_EQ(cmd.hangUp, c.hangUp) << c.line;
    EXPECT_EQ(cmd.entry, c.entry) << c.line;
    EXPECT_EQ(cmd.user, c.user) << c.line;
    EXPECT_EQ(cmd.password, c.password) << c.line;
    EXPECT_EQ(cmd.userWithoutPassword, c.userWithoutPassword) << c.line;
  }
}

// A dial-up library whose dial never answers by itself: the test plays the
// dial's thread and calls the notifier when it likes.
class LateLibrary : public platform::ras::Library {
 public:
  // Returning 0 tells the run that the dial has started, so it waits out dialWaitMs and gives up.
  // The kept notifier holds its own share of the run's outcome, which is what keeps that outcome
  // alive after RunDialUp returns.
  unsigned Dial(const platform::ras::DialParams&, platform::ras::DialNotify notify,
                platform::ras::Handle* handle) override {
    notify_ = std::move(notify);
    *handle = 7;
    return 0;
  }
  unsigned HangUp(platform::ras::Handle) override { return 0; }
  // Only the line in active_ has a status. Other handles, the dialled 7 included, get an error,
  // which the run takes as no line.
  unsigned GetConnectStatus(platform::ras::Handle h, unsigned* state, unsigned* error) override {
    if (h == 0 || h != active_.handle) return platform::ras::kErrorInvalidHandle;
    *state = activeState_;
    *error = 0;
    return 0;
  }
  unsigned EnumConnections(std::vector<platform::ras::Connection>* out, std::size_t) override {
    out->clear();
    if (active_.handle != 0) out->push_back(active_);
    return 0;
  }
  std::string ErrorString(unsigned code) override { return "error " + std::to_string(code); }

  platform::ras::DialNotify notify_;
  platform::ras::Connection active_;   // a line another program holds
  unsigned activeState_ = 0;
};

TEST(DialUpRun, NotifierThatOutlivesTheRunIsHarmless) {
  platform::fs::testing::ScratchDir dir;
  platform::fs::MakeDirectory(dir.File("run"));
  platform::testing::ScopedEnv runtime("QOR_RUNTIME_DIR", dir.File("run"));
  LateLibrary lib;
  DialUpOptions options;
  options.resultDir = dir.Path();
  options.mutexWaitMs = 5000;
  options.dialWaitMs = 20;
  EXPECT_EQ(RunDialUp("Provider", lib, options), 1);
  EXPECT_EQ(dir.Read("dialup.err"), "RAS timeout.");
  EXPECT_FALSE(platform::fs::Exists(dir.File("dialup.ok")));
  // The dial's thread reports after the run has given up and returned; what
  // it reaches must still be alive, and the verdict stays.
  ASSERT_TRUE(lib.notify_);
  // The notifier finds finished already set by the run that gave up and returns before storing
  // anything. Had the outcome lived in the run's frame, this call would touch dead memory.
  lib.notify_(platform::ras::kStateConnected, 0);
  EXPECT_EQ(dir.Read("dialup.err"), "RAS timeout.");
  EXPECT_FALSE(platform::fs::Exists(dir.File("dialup.ok")));
}

TEST(DialUpRun, EntryStillConnectingElsewhereIsNotSuccess) {
  platform::fs::testing::ScratchDir dir;
  platform::testing::ScopedEnv runtime("QOR_RUNTIME_DIR", dir.File("run"));
  LateLibrary lib;
  // The entry differs from the dialled "Provider" in case only, so the line is found just because
  // names are compared case-blind.
  lib.active_ = {3, "provider"};
  lib.activeState_ = 1;   // dialling, and it never gets further
  DialUpOptions options;
  options.resultDir = dir.Path();
  // Also bounds the wait for the other dial. With polls 250 ms apart, the looks at about 0 and 250
  // ms still wait, and the one at about 500 ms is past the limit; then the line is hung up and
  // dialled.
  options.mutexWaitMs = 300;
  options.dialWaitMs = 20;
  EXPECT_EQ(RunDialUp("Provider", lib, options), 1);
  EXPECT_FALSE(platform::fs::Exists(dir.File("dialup.ok")));
  EXPECT_EQ(dir.Read("dialup.err"), "RAS timeout.");
  EXPECT_TRUE(lib.notify_) << "dialled itself once the other dial did not settle";
}

}  // namespace
}  // namespace qor::transports::dialup
