// The cc:Mail connector's window after a session, under the offscreen
// platform: menu, title, the fixed-pitch log and its trim, Exit, and the key
// that ends a connector with unusable settings. Saves the window for a
// person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <chrono>
#include <functional>

#include "connectors/lan/ccvimlnk/cc_link.h"
#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"
#include "connectors/lan/common/vim_link_window.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
using testing::CcGateway;

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("ccvimlnk_window_test");

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList t;
  for (QAction* a : actions) t << a->text();
  return t;
}

TEST(CcVimLinkWindow, AfterASession) {
  CcGateway gw(60);
  gw.Put("body.txt", "Hello\r\n");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR", "--from", "Smith_John at HQ", "--subject", "Quarterly plans",
               "--text", gw.Dir() + "/body.txt", "--rcpt", "97", "Doe_Jane at INTERNET", "--full-name", "Jane Doe"});
  gw.Put("OUT/QORAAAAA.TMP",
         "Message:\r\nFrom: jdoe@example.com\r\nSubject: Re: plans\r\nTo: Smith John at HQ\r\nContents:\r\n\r\n"
         "Text item: Body\r\n7\r\nThanks\r\n");
  core::GatewayState state;
  CcVimLink link(state, gw.Dir());
  VimLinkWindow window(link, ParseCommandLine({gw.Dir(), "40", "50", "620", "420"}));
  window.show();

  EXPECT_EQ(window.windowTitle(), "QOR cc:Mail VIM Release 3.11");
  EXPECT_EQ(Texts(window.menuBar()->actions()), (QStringList{"&File", "&Immediate", "&About"}));
  EXPECT_EQ(window.Command(VimLinkWindow::kCmdExit)->text(), "E&xit");
  EXPECT_TRUE(window.LogEdit()->isReadOnly());
  EXPECT_TRUE(QFontInfo(window.LogEdit()->font()).fixedPitch());

  link.OnTimer();
  ASSERT_TRUE(link.SettingsRead());
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdImmediate));
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdAbout));
  QString log = window.LogEdit()->toPlainText();
  for (const char* line : {"> Reading settings", "> Settings OK", "> To: Jane Doe at INTERNET", "> Message Removed",
                           "> Message sent OK", "> Module: QOR cc:Mail VIM Release 3.11", "> Build:  100"})
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TMP"));

  std::string shots = fs::DirName(fs::DirName(testing::BinPath("x"))) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(window.SaveScreenshot(shots + "/ccvimlnk-main.png"));

  // A full log loses its oldest text and still shows the newest line.
  for (int i = 0; i < 2000; ++i) link.WriteLogLine("filler line " + std::to_string(i));
  EXPECT_EQ(window.Text().Text().find("Reading settings"), std::string::npos);
  EXPECT_LE(window.Text().Text().size(), LogText::kCapacity);
  EXPECT_TRUE(window.LogEdit()->toPlainText().endsWith("filler line 1999"));
  EXPECT_FALSE(window.LogEdit()->toPlainText().contains("Reading settings"));

  window.RunCommand(VimLinkWindow::kCmdExit);
  ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
  EXPECT_EQ(window.ExitCode(), 0);
}

// INT 0: a session at every tick. A message without text items gets no
// rich-text item even with RTFFILE set.
TEST(CcVimLinkTicks, IntervalZeroRunsASessionAtEveryTick) {
  CcGateway gw(0);
  core::GatewayState state;
  CcVimLink link(state, gw.Dir());
  link.OnTimer();
  ASSERT_TRUE(link.SettingsRead());
  EXPECT_EQ(link.Interval(), 0);
  for (const char* name : {"OUT/QORAAAAA.TMP", "OUT/QORBBBBB.TMP"}) {
    gw.Put(name, "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\n");
    link.OnTimer();
    EXPECT_FALSE(gw.Has(name));
  }
  gw.Put("a.doc", "A");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR", "--from", "a at HQ", "--subject", "S", "--attach",
               gw.Dir() + "/a.doc"});
  link.OnTimer();
  std::vector<std::string> in = gw.Files("IN", "*.TMP");
  ASSERT_EQ(in.size(), 1u);
  std::string file = gw.Get("IN/" + in[0]);
  EXPECT_EQ(file.find("MSGCC.RTF"), std::string::npos) << file;
  EXPECT_NE(file.find("File item: a.doc\r\n"), std::string::npos) << file;
  EXPECT_EQ(gw.VimStore({"count", gw.StorePath(), "sent"}), "2\n");
}

TEST(CcVimLinkWindow, UnusableSettingsEndOnAKey) {
  CcGateway gw(60);
  fs::Remove(gw.Dir() + "/QOR3.INI");
  core::GatewayState state;
  CcVimLink link(state, gw.Dir());
  VimLinkWindow window(link, ParseCommandLine({gw.Dir()}));
  window.show();
  link.OnTimer();
  QString log = window.LogEdit()->toPlainText();
  EXPECT_TRUE(log.contains("> QOR3.INI could not be found in " + QString::fromStdString(gw.Dir()))) << log.toStdString();
  EXPECT_TRUE(log.endsWith("> Press any key to abort and reconfigure...")) << log.toStdString();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(window.LogEdit(), &key);
  ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
  EXPECT_EQ(window.ExitCode(), 1);
}

}  // namespace
}  // namespace qor::connectors::lan
