// The pagelink window under the offscreen platform: its caption and strip,
// the read-only log view with both scroll bars, a call from "Immediate"
// while the window lives, the two-digit minutes of the label, and a
// screenshot.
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
#include "connectors/modem/pagelink/paging_module.h"
#include "connectors/modem/pagelink/testing/provider_double.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scripted_ui.h"

namespace qor::connectors::pagelink {
namespace {

namespace fs = platform::fs;
using modem::testing::HayesModem;

// Being a namespace constant, it is initialised before any test body runs; the widgets need a
// QApplication to exist by then.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("pagelink_window_test");

// Runs the event loop until done() holds or ms have passed. The condition is tested before the
// clock, so one that already holds succeeds without pumping. Sleeping instead would leave the
// window's events undelivered.
bool PumpUntil(const std::function<bool()>& done, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Sends one queue set with two recipients through the window, the simulated modem and the TAP
// double, then checks the countdown labels around that call.
TEST(PagelinkWindow, ACallFromImmediateAndTheTimeToTheNextCall) {
  // A message box during the test counts as a failure and shows its text.
  platform::ui::ScopedScriptedUi boxes([](const std::string& m) { ADD_FAILURE() << m; });
  fs::testing::ScratchDir dir;
  // The double outlives the modem, whose thread may still call it.
  testing::ProviderDouble tap(testing::ProviderDouble::Kind::kTap);
  HayesModem modem;
  modem.SetFarEnd(&tap);
  platform::testing::ScopedEnv port("QOR_COM1", modem.Device());
  ASSERT_EQ(fs::MakeDirectories(dir.File("PAGE/IN")), fs::kOk);
  ASSERT_EQ(fs::MakeDirectories(dir.File("PAGE/OUT")), fs::kOk);
  dir.Write("DEFAULT.SCR", "T\"ATZ\"\r\nR3\"OK\"\r\nC\"ATDT\"\r\nE5\r\nM\r\nS\"+++\"\r\nD1\r\nT\"ATH0\"\r\n");
  // The blank line matters: the settings reader ends [PAGING] at an empty line. Prot=TAP selects
  // the protocol letter "N".
  dir.Write("QORPAGE.INI", "[PAGING]\r\nDir=" + dir.File("PAGE") +
                             "\r\n\r\n[SMS:US NDC]\r\nTel=5551234\r\nPort=COM1\r\nBaud=2400\r\nProt=TAP\r\n");
  // The section has no Ext, so the provider keeps "NR" and this is the extension its recipient
  // list must have.
  dir.Write("PAGE/OUT/QORABCDE.NR", "<5550100>\r\n<5550101>\r\n");
  dir.Write("PAGE/OUT/QORABCDE.DAT", "Backup finished\r\n");
  dir.Write("PAGE/IN/QORABCDE.SND", "");

  PagingModule module(dir.Path());
  ASSERT_TRUE(module.Load());
  modem::ModemFrame frame(module, {kPageCaption, true, true});
  frame.show();
  frame.Start();
  EXPECT_EQ(frame.windowTitle(), "QOR Paging Release 3.1 Build 103");
  EXPECT_TRUE(frame.Memo1()->isReadOnly());
  EXPECT_EQ(frame.Memo1()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(frame.Memo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(frame.CheckBox1()->isChecked());   // debug starts off
  // One tick of the one-minute interval leaves 59 seconds.
  module.Tick();
  EXPECT_EQ(frame.Label1()->text(), "Time to next call: 00:59");
  EXPECT_EQ(frame.Label2()->text(), "Interval: 1 (min)");

  frame.Button1()->click();
  EXPECT_FALSE(frame.Button1()->isEnabled());
  EXPECT_TRUE(frame.Button2()->isEnabled());
  // Button1 is disabled while the call runs, so its return marks the end; the checks on the double
  // and the log text have to wait for it.
  ASSERT_TRUE(PumpUntil([&] { return frame.Button1()->isEnabled(); }));
  // One block for each of the two recipients.
  EXPECT_EQ(tap.Blocks().size(), 2u);
  QString text = frame.Memo1()->toPlainText();
  EXPECT_TRUE(text.contains("Calling US NDC")) << text.toStdString();
  EXPECT_TRUE(text.contains("Closing Port"));
  EXPECT_TRUE(fs::Exists(dir.File("PAGE/IN/QORABCDE.CHK")));

  // With 59 minutes and 5 seconds left the minutes have two digits.
  module.Timing().SetInterval(60);
  // The counter holds the seconds gone by: the tick makes it 55, and 3600 - 55 = 3545 seconds are
  // 59:05.
  module.Timing().SetCounter(54);
  module.Tick();
  EXPECT_EQ(frame.Label1()->text(), "Time to next call: 59:05");
  EXPECT_EQ(frame.Label2()->text(), "Interval: 60 (min)");

  std::string binDir = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin");
  // With the fallback "build/bin" the picture goes to build/tests/artifacts.
  std::string shots = fs::DirName(binDir) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  EXPECT_TRUE(frame.SaveScreenshot(shots + "/pagelink-main.png"));
}

}  // namespace
}  // namespace qor::connectors::pagelink
