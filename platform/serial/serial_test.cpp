// The serial port on a pseudo-terminal pair: what a pty keeps of the line
// settings, bytes both ways, bounded and abortable waits, the trace.
#include "platform/serial/serial.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/testing/pty.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::serial {
namespace {

// Every test gets a fresh pty pair with COM3 pointed at its slave through the environment, so
// Port::Open(3, ...) reaches a device whose far end the test drives through pty_. Trace files go
// into dir_.
class SerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a pair that did
    // not open.
    ASSERT_TRUE(pty_.Open());
    setenv("QOR_COM3", pty_.SlaveName().c_str(), 1);
  }
  void TearDown() override { unsetenv("QOR_COM3"); }
  // Returns a value, so it cannot use ASSERT; it records the failure with its reason and hands
  // back null, which the caller has to check before use.
  std::unique_ptr<Port> OpenPort(LineSettings s, std::string trace = {}) {
    std::string error;
    auto port = Port::Open(3, s, trace, &error);
    EXPECT_TRUE(port) << error;
    return port;
  }
  PtyPair pty_;
  fs::testing::ScratchDir dir_;
};

TEST(SerialNames, ComNumberNamesTheDevice) {
  // Without the variable the number falls back to the built-in name, counted from zero: COM2 gives
  // ttyS1.
  unsetenv("QOR_COM2");
  EXPECT_EQ(DeviceName(2), "/dev/ttyS1");
  setenv("QOR_COM2", "/tmp/ttyA", 1);
  EXPECT_EQ(DeviceName(2), "/tmp/ttyA");
  unsetenv("QOR_COM2");
  LineSettings s{2400, 7, Parity::kEven, 1, Flow::kXonXoff};
  EXPECT_EQ(SettingsText(s), "2400 7E1 XON/XOFF");
}

TEST_F(SerialPort, PtyKeepsSpeedAndRtsCtsButNotSevenBitsOrParity) {
  struct Case {
    LineSettings asked;
    LineSettings kept;
  };
  const Case cases[] = {
      {{2400, 7, Parity::kEven, 1, Flow::kXonXoff}, {2400, 8, Parity::kNone, 1, Flow::kXonXoff}},
      {{115200, 8, Parity::kMark, 2, Flow::kRtsCts}, {115200, 8, Parity::kNone, 2, Flow::kRtsCts}},
      {{1200, 7, Parity::kSpace, 1, Flow::kNone}, {1200, 8, Parity::kNone, 1, Flow::kNone}},
      // Asked again once the pty has forced 8N1: still opens.
      {{2400, 7, Parity::kEven, 1, Flow::kXonXoff}, {2400, 8, Parity::kNone, 1, Flow::kXonXoff}},
      {{2400, 7, Parity::kEven, 1, Flow::kXonXoff}, {2400, 8, Parity::kNone, 1, Flow::kXonXoff}},
  };
  // The pty stays the same for all cases while the port is local to one pass, so each open starts
  // from the settings the case before left on the device. All passes append to one trace.
  for (const Case& c : cases) {
    auto port = OpenPort(c.asked, dir_.File("APD.LOG"));
    ASSERT_TRUE(port);
    // Comparing the texts checks all five settings at once and prints readably on failure.
    EXPECT_EQ(SettingsText(port->InForce()), SettingsText(c.kept)) << SettingsText(c.asked);
  }
  std::string trace = dir_.Read("APD.LOG");
  EXPECT_NE(trace.find("asked 2400 7E1 XON/XOFF, in force 2400 8N1 XON/XOFF"), std::string::npos) << trace;
  struct stat st;
  ASSERT_EQ(stat((dir_.File("APD.LOG")).c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SerialPort, BytesBothWaysAndDtrRefusedOnAPty) {
  auto port = OpenPort({9600, 8, Parity::kNone, 1, Flow::kNone}, dir_.File("APD.LOG"));
  ASSERT_TRUE(port);
  EXPECT_FALSE(port->SetDtr(false));
  EXPECT_FALSE(port->CharWaiting());
  ASSERT_TRUE(pty_.Write("OK\r"));
  ASSERT_EQ(port->WaitForChar(2000, nullptr), WaitResult::kReady);
  std::uint8_t c = 0;
  ASSERT_TRUE(port->ReadChar(&c));
  EXPECT_EQ(c, 'O');
  EXPECT_TRUE(port->OutputRoom());
  for (char ch : std::string("AT")) ASSERT_TRUE(port->WriteChar(static_cast<std::uint8_t>(ch)));
  // Only the 'p' (0x70) is written masked. The far side must still receive it, while the trace
  // shows "W ** *" and no "W 70 p".
  port->SetTraceMasked(true);
  ASSERT_TRUE(port->WriteChar('p'));
  port->SetTraceMasked(false);
  std::string got, part;
  // The three bytes may arrive in pieces, so they are gathered; 50 reads of up to 100 ms bound the
  // loop to about 5 seconds.
  for (int i = 0; i < 50 && got.size() < 3; ++i)
    if (pty_.Read(&part, 100) == PtyPair::ReadResult::kData) got += part;
  EXPECT_EQ(got, "ATp");
  port->Close();
  std::string trace = dir_.Read("APD.LOG");
  EXPECT_NE(trace.find("DTR off refused"), std::string::npos) << trace;
  EXPECT_NE(trace.find("R 4F O"), std::string::npos);
  EXPECT_NE(trace.find("W 41 A"), std::string::npos);
  EXPECT_NE(trace.find("W ** *"), std::string::npos);
  EXPECT_EQ(trace.find("W 70 p"), std::string::npos);
}

TEST_F(SerialPort, WaitsEndOnTimeOutOnAbortAndOnHangUp) {
  auto port = OpenPort({9600, 8, Parity::kNone, 1, Flow::kNone});
  ASSERT_TRUE(port);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port->WaitForChar(200, nullptr), WaitResult::kTimeout);
  // The lower bound is 50 ms short of the timeout, as slack for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

  AbortSignal abort;
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    abort.Set();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(port->WaitForChar(60000, &abort), WaitResult::kAborted);
  // Far below the 60 second timeout, so passing means the signal ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  presser.join();
  // The signal stays set until Clear, so a wait begun after Set ends as aborted too.
  EXPECT_EQ(port->WaitForChar(60000, &abort), WaitResult::kAborted);
  abort.Clear();
  EXPECT_EQ(port->WaitForChar(50, &abort), WaitResult::kTimeout);

  // The far side goes away: the wait ends and the read fails.
  pty_.CloseMaster();
  EXPECT_EQ(port->WaitForChar(60000, &abort), WaitResult::kReady);
  EXPECT_TRUE(port->CharWaiting());
  std::uint8_t c;
  EXPECT_FALSE(port->ReadChar(&c));
}

TEST_F(SerialPort, OpenFailsClearly) {
  std::string error;
  setenv("QOR_COM4", (dir_.File("missing")).c_str(), 1);
  EXPECT_FALSE(Port::Open(4, {}, {}, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  // An existing regular file gets past the missing-path case and has to be turned down for not
  // being a terminal.
  dir_.Write("plain", "x");
  setenv("QOR_COM4", (dir_.File("plain")).c_str(), 1);
  EXPECT_FALSE(Port::Open(4, {}, {}, &error));
  EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
  // COM3 is a working pty here; the open fails because 300 baud lies below the 1200 that
  // LineSettings allows.
  EXPECT_FALSE(Port::Open(3, {300, 8, Parity::kNone, 1, Flow::kNone}, {}, &error));
  unsetenv("QOR_COM4");
}

}  // namespace
}  // namespace qor::platform::serial
