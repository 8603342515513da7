/*
 * Checks the first-line replacement on its own with a table of strings, then the pass over a whole
 * OUT directory in a test gateway. The directory tests share one fixture that fills a queue and
 * lists its names, so each can compare contents and look for leftover files after a run. One
 * covers a pass that succeeds, the other a pass stopped by a held envelope and then repeated.
 */
#include "admin/setup/channels/envelope_rewrite.h"

#include <gtest/gtest.h>

#include "core/file_mode.h"
#include "core/testing/core_gateway.h"
#include "core/testing/file_holder.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup::channels {
namespace {

using core::testing::CoreGateway;
using core::testing::TestUi;

TEST(SetupEnvelopeRewrite, FirstLineReplaced) {
  struct Case {
    const char* envelope;
    const char* rewritten;
  };
  const Case cases[] = {
      {"Connect: a b\r\nFROM: <x@y>\r\nTO: <z@w>\r\n", "Connect: NEW\r\nFROM: <x@y>\r\nTO: <z@w>\r\n"},
      {"Connect: old", "Connect: NEW\r\n"},               // a one-line envelope
      {"Connect: old\nFROM: <x@y>\n", "Connect: NEW\r\nFROM: <x@y>\n"},
      {"", "Connect: NEW\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceConnectLine(c.envelope, "NEW"), c.rewritten) << c.envelope;
}

struct QueueFixture {
  CoreGateway gw;
  void Fill() {
    gw.Write("OUT/A.B.RCP", "Connect: old\r\nFROM: <a@b>\r\nTO: <c@d>\r\n");
    gw.Write("OUT/X.R01", "Connect: mx1 old\r\nFROM: <a@b>\r\nTO: <e@f>\r\n");
    gw.Write("OUT/X.R02", "Connect: mx2\r\n");
    // Opens with the same word as an envelope, so only its name keeps it from being rewritten.
    gw.Write("OUT/X.DAT", "Connect: not an envelope\r\nbody\r\n");
  }
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    // Lists with "*", not the "*.R*" of the pass itself, so a leftover temporary file shows up
    // whatever its name.
    for (const auto& e : platform::fs::FindFiles(gw.File("OUT"), "*")) n.push_back(e.name);
    return n;
  }
};

TEST(SetupEnvelopeRewrite, EveryEnvelopeOfOutAndNoDataFile) {
  TestUi ui;
  QueueFixture q;
  q.Fill();
  ASSERT_EQ(RewriteQueuedEnvelopes(q.gw.File("OUT"), "127.0.0.1"), 0);
  EXPECT_EQ(q.gw.Read("OUT/A.B.RCP"), "Connect: 127.0.0.1\r\nFROM: <a@b>\r\nTO: <c@d>\r\n");
  EXPECT_EQ(q.gw.Read("OUT/X.R01"), "Connect: 127.0.0.1\r\nFROM: <a@b>\r\nTO: <e@f>\r\n");
  EXPECT_EQ(q.gw.Read("OUT/X.R02"), "Connect: 127.0.0.1\r\n");
  EXPECT_EQ(q.gw.Read("OUT/X.DAT"), "Connect: not an envelope\r\nbody\r\n");
  // No work file is left beside them.
  EXPECT_EQ(q.Names(), (std::vector<std::string>{"A.B.RCP", "X.DAT", "X.R01", "X.R02"}));
}

TEST(SetupEnvelopeRewrite, AnEnvelopeInUseKeepsItsContent) {
  TestUi ui;
  QueueFixture q;
  q.Fill();
  {
    core::testing::FileHolder holder(q.gw.File("OUT/X.R01"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    // Set up before the call, because the error box comes up inside RewriteQueuedEnvelopes.
    ui->Expect("X.R01", platform::ui::kIdOk, "I/O error #5");
    EXPECT_EQ(RewriteQueuedEnvelopes(q.gw.File("OUT"), "NEW"), 5);
    // 14 is the length of the new first line: 9 for "Connect: ", 3 for NEW and 2 for CR LF.
    EXPECT_EQ(q.gw.Read("OUT/A.B.RCP").substr(0, 14), "Connect: NEW\r\n");   // before it: done
    EXPECT_EQ(q.gw.Read("OUT/X.R02"), "Connect: mx2\r\n");   // after it: untouched
  }
  // Read only after the block, once the exclusive hold on X.R01 has ended.
  EXPECT_EQ(q.gw.Read("OUT/X.R01"), "Connect: mx1 old\r\nFROM: <a@b>\r\nTO: <e@f>\r\n");
  ASSERT_EQ(RewriteQueuedEnvelopes(q.gw.File("OUT"), "NEW"), 0);
  EXPECT_EQ(q.gw.Read("OUT/X.R01"), "Connect: NEW\r\nFROM: <a@b>\r\nTO: <e@f>\r\n");
  EXPECT_EQ(q.Names(), (std::vector<std::string>{"A.B.RCP", "X.DAT", "X.R01", "X.R02"}));
}

}  // namespace
}  // namespace qor::admin::setup::channels
