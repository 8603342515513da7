// The mcilink window under the offscreen platform: its strip and log view,
// a call started by "Immediate" running while the window stays alive, Abort
// ending the call (the next account is not dialled), and a screenshot of
// the window during the call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <cstdlib>

#include "connectors/modem/common/modem_window.h"
#include "connectors/modem/common/testing/hayes_modem.h"
#include "connectors/modem/mcilink/mci_module.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scripted_ui.h"

namespace qor::connectors::mcilink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;

// Widgets need a QApplication before they are built, so this is a namespace-scope initialiser that
// runs ahead of the test bodies.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("mcilink_window_test");

// Runs this thread's event loop until done() holds, or gives false after ms milliseconds. Sleeping
// instead would keep the window from handling its events. The condition is tested before the
// clock, so one that comes true in the last round still counts.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(McilinkWindow, ACallRunsWhileTheWindowLivesAndAbortEndsIt) {
  // No message box is expected in this test; one that appears fails it with its own text.
  platform::ui::ScopedScriptedUi boxes([](const std::string& m) { ADD_FAILURE() << m; });
  fs::testing::ScratchDir dir;
  HayesModem modem1, modem2;
  // The dialled number never answers, which holds the call in its wait for CONNECT long enough to
  // look at the window and press Abort.
  modem1.SetAnswers({HayesModem::Answer::kSilence});
  platform::testing::ScopedEnv com1("QOR_COM1", modem1.Device());
  // The settings name only COM1. The second modem is there to show at the end that nothing dialled
  // through it.
  platform::testing::ScopedEnv com2("QOR_COM2", modem2.Device());
  ASSERT_EQ(fs::MakeDirectories(dir.File("MCI/IN")), fs::kOk);
  ASSERT_EQ(fs::MakeDirectories(dir.File("MCI/OUT")), fs::kOk);
  // E20 is the wait that shows up in the log view as "max 20 sec".
  dir.Write("USA.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE20\r\nM\r\nT\"ATH0\"\r\n");
  // The empty line after Debug=ON closes the [MCIMail] section. Two accounts are needed so that
  // the abort has a second call to prevent.
  dir.Write("QORMCI.INI",
          "[MCIMail]\r\nDir=" + dir.File("MCI") +
              "\r\nPort=COM1\r\nBaud=2400\r\nTel=5551234\r\nScriptFile=USA.SCR\r\nInt=60\r\nOfficeInt=60\r\n"
              "Debug=ON\r\n\r\n[MCI:1234567]\r\nUserName=JANE\r\nPW=pw\r\nAccountType=REMS\r\n\r\n"
              "[MCI:7654321]\r\nUserName=JOHN\r\nPW=pw\r\nAccountType=SINGLE\r\n");
  MciModule module(dir.Path());
  ASSERT_EQ(module.Load(), StartUp::kLoaded);
  // The frame works on the module by reference, so the module is declared first and outlives it.
  modem::ModemFrame frame(module, {kMciCaption, false, false});
  frame.show();
  frame.Start();

  EXPECT_EQ(frame.windowTitle(), "QOR MCI Release 3.1 Build 101");
  EXPECT_EQ(frame.Button1()->text(), "Immediate");
  EXPECT_EQ(frame.Button2()->text(), "Abort");
  EXPECT_EQ(frame.CheckBox1()->text(), "Debug");
  EXPECT_TRUE(frame.CheckBox1()->isChecked());   // DEBUG=ON
  EXPECT_TRUE(frame.Button1()->isEnabled());
  EXPECT_FALSE(frame.Button2()->isEnabled());
  // One tick takes a second off the 60 minutes, which gives 059:59.
  module.Tick();
  EXPECT_EQ(frame.Label1()->text(), "Time to next call: 059:59");
  EXPECT_EQ(frame.Label2()->text(), "Interval: 60 (min)");

  // No events are pumped between the click and the checks, so the buttons must change within the
  // click itself.
  frame.Button1()->click();
  EXPECT_FALSE(frame.Button1()->isEnabled());
  EXPECT_TRUE(frame.Button2()->isEnabled());
  // The window goes on while the call waits for the modem.
  ASSERT_TRUE(PumpUntil([&] {
    // The log line shows that the module is waiting, the dial count that the modem really got the
    // command. Both are needed before Abort is tried.
    return frame.Memo1()->toPlainText().contains("Wanting      : CONNECT(max 20 sec)") && modem1.Dials() == 1;
  })) << frame.Memo1()->toPlainText().toStdString();
  module.Tick();   // ticks during a call change nothing
  EXPECT_EQ(frame.Label1()->text(), "Time to next call: 059:59");

  std::string binDir = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin");
  // With the default build/bin the picture goes to build/tests/artifacts.
  std::string shots = fs::DirName(binDir) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  EXPECT_TRUE(frame.SaveScreenshot(shots + "/mcilink-main.png"));

  auto start = std::chrono::steady_clock::now();
  frame.Button2()->click();
  // Both buttons are off while the call winds down; "Immediate" coming back on is the sign that it
  // has ended.
  EXPECT_FALSE(frame.Button1()->isEnabled());
  EXPECT_FALSE(frame.Button2()->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return frame.Button1()->isEnabled(); }));
  // The bound is shorter than the script's 20-second wait, so a call that simply waited for
  // CONNECT to time out right after dialling would miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_FALSE(frame.Button2()->isEnabled());
  QString text = frame.Memo1()->toPlainText();
  EXPECT_TRUE(text.contains("Abort pressed...")) << text.toStdString();
  EXPECT_TRUE(text.contains("Disconnecting"));
  EXPECT_FALSE(text.contains("Calling MCI account 7654321"));
  EXPECT_EQ(modem1.Dials(), 1);
  EXPECT_EQ(modem2.Dials(), 0);
  EXPECT_TRUE(fs::FindFiles(dir.File("MCI/RECEIPT"), "*.*").empty());
  // The log is in the program directory because the settings came from QORMCI.INI.
  std::string log = dir.Read("QOR3MCI.LOG");
  EXPECT_NE(log.find("> Abort pressed...\r\n"), std::string::npos);

  // The Debug box sets the flag at any time.
  frame.CheckBox1()->click();
  // The flag began as true from Debug=ON, so a single click turns it off.
  EXPECT_FALSE(module.Debug());
}

}  // namespace
}  // namespace qor::connectors::mcilink
