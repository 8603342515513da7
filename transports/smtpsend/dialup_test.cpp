// The sender on a shared dial-up line (simulated phone book): a due pass
// brings the line up before it dispatches; a failed dial dispatches nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/ras/ras.h"
#include "transports/common/ras_share.h"
#include "transports/smtpsend/sender.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scoped_env.h"

namespace qor::transports::smtpsend {
namespace {

namespace ras = platform::ras;
using platform::fs::testing::ScratchDir;

class DialUp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("run");
    dir.MakeDir("OUT");
    dir.MakeDir("IN");
    std::ofstream(dir.File("phonebook")) << "Provider=connect,20\nBusy=fail,20,676\n";
    runtimeEnv_.emplace("QOR_RUNTIME_DIR", dir.File("run"));
    phoneBookEnv_.emplace("QOR_RAS_PHONEBOOK", dir.File("phonebook"));
    ras::ResetSimulation();
    s.sndDir = dir.File("OUT");
    s.srvDir = dir.File("IN");
    s.dialup = "dialup.exe Provider";
    s.idleTimeout = 1;
    // A line that names no host: the file is bounced at once once dispatched.
    dir.Write("OUT/A.R01", "Connect:\r\nFROM: <me@gate.org>\r\nTO: <x@y.org>\r\n");
    dir.Write("OUT/A.DAT", "Subject: s\r\n\r\nbody\r\n");
  }
  // The delivery bounces the file; waits (generously) until it has.
  bool Gone(const std::string& name) {
    for (int i = 0; i < 3000 && dir.Has(name); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !dir.Has(name);
  }
  void TearDown() override {
    ras_.Shutdown();
    phoneBookEnv_.reset();
    runtimeEnv_.reset();
  }
  ScratchDir dir;
  Settings s;
  std::optional<platform::testing::ScopedEnv> runtimeEnv_, phoneBookEnv_;
  RasShare ras_;
};

TEST_F(DialUp, ADuePassDialsFirstAndReusesAnUpLine) {
  s.rasEntry = "Provider";
  ASSERT_LE(ras_.Init(s.rasEntry, "", "", s.idleTimeout, ""), kRasJoined);
  {
    Sender sender(s, nullptr, &ras_);
    ASSERT_TRUE(sender.QueuePass());
    EXPECT_TRUE(Gone("OUT/A.R01"));
    sender.Stop();
  }
  EXPECT_EQ(ras::DialCount("Provider"), 1);
  EXPECT_TRUE(ras::EntryConnected("Provider"));

  dir.Write("OUT/B.R01", "Connect:\r\nFROM: <me@gate.org>\r\nTO: <x@y.org>\r\n");
  dir.Write("OUT/B.DAT", "x\r\n");
  {
    Sender sender(s, nullptr, &ras_);
    ASSERT_TRUE(sender.QueuePass());
    EXPECT_TRUE(Gone("OUT/B.R01"));
    sender.Stop();
  }
  EXPECT_EQ(ras::DialCount("Provider"), 1) << "a line that is up is not dialled again";
}

TEST_F(DialUp, AFailedDialDispatchesNothing) {
  s.rasEntry = "Busy";
  ASSERT_LE(ras_.Init(s.rasEntry, "", "", s.idleTimeout, ""), kRasJoined);
  Sender sender(s, nullptr, &ras_);
  sender.Context().sendNow.Set();   // ends the 30-second wait after the failure
  EXPECT_TRUE(sender.QueuePass());
  sender.Stop();
  EXPECT_EQ(ras::DialCount("Busy"), 1);
  EXPECT_TRUE(dir.Has("OUT/A.R01")) << "the file waits for a line";
}

}  // namespace
}  // namespace qor::transports::smtpsend
