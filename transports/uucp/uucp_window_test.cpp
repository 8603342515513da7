// The UUCP window under the offscreen platform: a call from "&Immediate",
// the close question during a call, the log list, and a screenshot of the
// main window for a person to look at.
#include "transports/uucp/uucp_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <chrono>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scripted_ui.h"
#include "transports/uucp/testing/fake_host.h"

namespace qor::transports::uucp {
namespace {

namespace fs = platform::fs;
using testing::FakeHost;
using testing::HostConn;

const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("uucp_window_test");

// The whole file; "" when it is missing.
std::string ReadText(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  return text;
}

// Runs interface events until done() or the bound passes.
bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QStringList Messages(QTreeWidget* list) {
  QStringList texts;
  int col = list->columnCount() - 1;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(col);
  return texts;
}

class UucpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fs::MakeDirectory(root_.File("IN")), fs::kOk);
    ASSERT_EQ(fs::MakeDirectory(root_.File("OUT")), fs::kOk);
    s_.dir = root_.Path();
    s_.debugLevel = 1;
    s_.nodeName = "gatenode";
    s_.tel = "127.0.0.1";
    s_.ipTimeOut = 60;
    s_.officeInt = 600;
    s_.interval = 600;
    s_.systems = "\"\" \"\" ogin: $u1 word: $p1";
  }
  UucpSettings s_;
  fs::testing::ScratchDir root_;
};

TEST_F(UucpWindow, ImmediateStartsACallAndExitAsksFirst) {
  platform::ui::ScopedScriptedUi boxes([](const std::string& m) { ADD_FAILURE() << m; });
  // A host that takes the call and then says nothing: the call stays busy.
  std::atomic<bool> called{false};
  FakeHost host([&](HostConn& c) {
    called = true;
    std::string ignored;
    c.ReadExactly(1, &ignored);
  });
  s_.ipPort = host.Port();
  CUUCPDoc doc(s_);
  UucpFrame frame(doc, 10000);
  frame.show();
  frame.OnInitialUpdate();

  // The menu as the system spells it.
  QStringList bar;
  for (QAction* a : frame.menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar, (QStringList{"&File", "&Immediate", "&Help"}));
  EXPECT_EQ(frame.List()->headerItem()->text(1), "D");
  std::string status = frame.PaneText(UucpFrame::kPaneStatus);
  EXPECT_TRUE(status == "Time to next call : 10:00" || status == "Time to next call : 09:59") << status;

  ASSERT_TRUE(frame.RunCommand(UucpFrame::kCmdImmediate));
  EXPECT_TRUE(doc.Busy());
  ASSERT_TRUE(PumpUntil([&] { return called.load() && Messages(frame.List()).contains("Waiting for string 'ogin:'"); }));
  frame.OnStatusTimer();
  EXPECT_EQ(frame.PaneText(UucpFrame::kPaneStatus), "Call in progress.");
  frame.RunCommand(UucpFrame::kCmdImmediate);
  EXPECT_TRUE(Messages(frame.List()).contains("UUCP call already in progress, can't start a new one."));

  // For a person to look at.
  std::string binDir = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin");
  std::string shots = fs::DirName(binDir) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  EXPECT_TRUE(frame.SaveScreenshot(shots + "/uucp-main.png"));

  // No: the program goes on with its call.
  boxes->Expect("The UUCP is currently working, do you want to exit the program anyway?",
                platform::ui::kIdNo);
  frame.close();
  ASSERT_TRUE(PumpUntil([&] { return boxes->Pending() == 0; }));
  PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(doc.Busy());

  // Yes: the call is cancelled and its worker joined well within the bound.
  boxes->Expect("The UUCP is currently working", platform::ui::kIdYes);
  auto start = std::chrono::steady_clock::now();
  frame.RunCommand(UucpFrame::kCmdExit);
  ASSERT_TRUE(PumpUntil([&] { return !frame.isVisible(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(frame.WorkerJoined());
  EXPECT_FALSE(doc.Busy());
  std::string log = ReadText(root_.File("QOR3NIMB.LOG"));
  EXPECT_NE(log.find("\tThe UUCP session was stopped by an error!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tUUCP session ready.\r\n"), std::string::npos);
  EXPECT_NE(log.find("\tProgram ended.\r\n"), std::string::npos);
}

// The window and its About box show the program's own icon, not a stock one.
TEST_F(UucpWindow, OwnIconInTheWindowAndTheAboutBox) {
  platform::ui::ScopedScriptedUi boxes([](const std::string& m) { ADD_FAILURE() << m; });
  QImage own(":/uucp/uucp.png");
  ASSERT_FALSE(own.isNull()) << "the icon is not in the program's resources";
  auto argb = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
  QImage own64 = own.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage own32 = argb(ProgramIcon().pixmap(32, 32));
  EXPECT_EQ(argb(ProgramIcon().pixmap(64, 64)), own64);
  CUUCPDoc doc(s_);
  UucpFrame frame(doc);
  frame.show();
  EXPECT_FALSE(frame.windowIcon().isNull());
  EXPECT_EQ(argb(frame.windowIcon().pixmap(64, 64)), own64);

  std::unique_ptr<QDialog> about = frame.MakeAboutBox();
  about->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(about->windowTitle(), "About UUCP");
  auto* icon = about->findChild<QLabel*>("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(argb(icon->pixmap()), own32);
  auto* version = about->findChild<QLineEdit*>("1000");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text().toStdString(), VersionText());
  // For a person to look at.
  std::string binDir = platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin");
  std::string shots = fs::DirName(binDir) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  EXPECT_TRUE(about->grab().save(QString::fromStdString(shots + "/uucp-about.png")));
  EXPECT_TRUE(frame.windowIcon().pixmap(64, 64).save(QString::fromStdString(shots + "/uucp-icon.png")));
}

TEST_F(UucpWindow, ListKeepsTheLast1000RowsAndTheFileKeepsAll) {
  platform::ui::ScopedScriptedUi boxes([](const std::string& m) { ADD_FAILURE() << m; });
  s_.debugLevel = 0;
  CUUCPDoc doc(s_);
  UucpFrame frame(doc);
  frame.show();
  EXPECT_EQ(frame.List()->columnCount(), 2);   // no "D" column at level 0
  for (int i = 1; i <= 1001; ++i) doc.LogMessage(0, "line %d", i);
  doc.LogMessage(1, "not shown at level 0");
  QStringList rows = Messages(frame.List());
  ASSERT_EQ(rows.size(), 1000);
  EXPECT_EQ(rows.front(), "line 2");   // the version line and line 1 are gone
  EXPECT_EQ(rows.back(), "line 1001");
  std::string log = ReadText(root_.File("QOR3NIMB.LOG"));
  EXPECT_NE(log.find("\tline 1\r\n"), std::string::npos);
  EXPECT_NE(log.find("\tline 1001\r\n"), std::string::npos);
  EXPECT_EQ(log.find("not shown"), std::string::npos);
}

}  // namespace
}  // namespace qor::transports::uucp
