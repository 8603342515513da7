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
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/qt/testing/qt_test_app.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {
namespace {

namespace fs = platform::fs;
using testing::CcGateway;

// Set up during static initialisation, so the Qt application is registered before a test builds
// its first widget.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("ccvimlnk_window_test");

// The window lives in the test's own thread, so waiting has to run the event loop; a plain sleep
// would hold back the very events awaited. With a condition that is never true it serves as a
// delay in which the window can paint.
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

// The link is driven by direct calls instead of a timer, which makes the order of settings,
// session and commands exact. State, link and window are declared in that order so that the
// window, which uses the link, is destroyed first.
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

  // The first tick reads the settings, and the Immediate command below depends on them.
  link.OnTimer();
  ASSERT_TRUE(link.SettingsRead());
  // The session runs inside this call, so the log and the OUT directory can be checked without
  // pumping events.
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdImmediate));
  ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdAbout));
  QString log = window.LogEdit()->toPlainText();
  for (const char* line : {"> Reading settings", "> Settings OK", "> To: Jane Doe at INTERNET", "> Message Removed",
                           "> Message sent OK", "> Module: QOR cc:Mail VIM Release 3.11", "> Build:  100"})
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
  EXPECT_FALSE(gw.Has("OUT/QORAAAAA.TMP"));

  // Goes from the program directory to its parent: build/bin/x becomes build/bin, then build, and
  // the picture lands in build/tests/artifacts.
  std::string shots = fs::DirName(fs::DirName(testing::BinPath("x"))) + "/tests/artifacts";
  fs::MakeDirectories(shots);
  PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(window.SaveScreenshot(shots + "/ccvimlnk-main.png"));

  // A full log loses its oldest text and still shows the newest line.
  for (int i = 0; i < 2000; ++i) link.WriteLogLine("filler line " + std::to_string(i));
  EXPECT_EQ(window.Text().Text().find("Reading settings"), std::string::npos);
  // The text kept by the window and the text shown in the widget are checked separately, since the
  // trim has to reach both.
  EXPECT_LE(window.Text().Text().size(), LogText::kCapacity);
  EXPECT_TRUE(window.LogEdit()->toPlainText().endsWith("filler line 1999"));
  EXPECT_FALSE(window.LogEdit()->toPlainText().contains("Reading settings"));

  window.RunCommand(VimLinkWindow::kCmdExit);
  // Closing may need the event loop to run, so the exit code is read only after the window has
  // gone.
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
  // Two rounds, each with a fresh file and a single tick: a session that ran only once, or only at
  // every other tick, would leave the second file behind.
  for (const char* name : {"OUT/QORAAAAA.TMP", "OUT/QORBBBBB.TMP"}) {
    gw.Put(name, "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\n");
    link.OnTimer();
    EXPECT_FALSE(gw.Has(name));
  }
  gw.Put("a.doc", "A");
  gw.VimStore({"deliver", gw.StorePath(), "--to", "QOR", "--from", "a at HQ", "--subject", "S", "--attach",
               gw.Dir() + "/a.doc"});
  // The same kind of tick also fetches, here a message that has an attachment but no text.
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
  // The prompt has to be the very end of the log, with no line end or further text after it.
  EXPECT_TRUE(log.endsWith("> Press any key to abort and reconfigure...")) << log.toStdString();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // The key goes to the log, not to the window, because that is where a user's key press may land.
  // The read-only edit must not swallow it.
  QCoreApplication::sendEvent(window.LogEdit(), &key);
  ASSERT_TRUE(PumpUntil([&] { return !window.isVisible(); }));
  EXPECT_EQ(window.ExitCode(), 1);
}

// The working folder is taken with the blanks in its path; one that is not
// there (or lacks IN or OUT) is named in the window and in the log of the
// base directory, instead of a connector that silently moves nothing.
TEST(CcVimLinkWindow, AWorkingFolderThatIsNotThereIsNamed) {
  struct Case {
    std::string dir;           // below the gateway's root
    std::vector<std::string> made;
    // The missing folder is the one the message must name: the working folder itself when it is
    // absent, or IN when only OUT was made.
    std::string missing;       // "" = the connector starts
  } cases[] = {
      {"My Gate/CC", {"My Gate/CC/IN", "My Gate/CC/OUT"}, ""},
      {"No Such/CC", {}, "No Such/CC"},
      {"Half/CC", {"Half/CC/OUT"}, "Half/CC/IN"},
  };
  for (const Case& c : cases) {
    CcGateway gw(60);
    for (const std::string& d : c.made) fs::MakeDirectories(gw.Root() + "/" + d);
    std::string ini = gw.Get("QORCC.INI");
    // This finds the first match, which is the working folder's line. "ccDir=" contains the same
    // text but comes later in the settings, so the order of the two lines matters here.
    const std::size_t at = ini.find("Dir=");
    ini.replace(at, ini.find("\r\n", at) - at, "Dir=" + gw.Root() + "/" + c.dir);
    gw.Put("QORCC.INI", ini);
    core::GatewayState state;
    CcVimLink link(state, gw.Dir());
    VimLinkWindow window(link, ParseCommandLine({gw.Dir(), "40", "50", "620", "300"}));
    window.show();
    link.OnTimer();
    const std::string shown = window.LogEdit()->toPlainText().toStdString();
    if (c.missing.empty()) {
      EXPECT_TRUE(link.SettingsRead()) << shown;
      // Put() starts in CC, so the leading ".." leads to the gateway's root, where this case's
      // folder lies.
      gw.Put("../" + c.dir + "/OUT/QORAAAAA.TMP", "Message:\r\nFrom: a@b\r\nTo: x at HQ\r\nContents:\r\n\r\n");
      ASSERT_TRUE(window.RunCommand(VimLinkWindow::kCmdImmediate));
      EXPECT_FALSE(gw.Has("../" + c.dir + "/OUT/QORAAAAA.TMP")) << "the folder with a blank is worked";
      EXPECT_TRUE(gw.Has("../" + c.dir + "/CCVIMLNK.LOG"));
      continue;
    }
    EXPECT_FALSE(link.SettingsRead());
    // The folders below the root arrive upper-cased, as every value.
    auto upper = [](std::string t) { return platform::text::UpperAscii(t); };
    // Both sides are upper-cased before they are compared, so the test does not depend on which
    // parts of the path kept their case.
    const std::string line = upper("Directory " + gw.Root() + "/" + c.missing + " could not be found (DIR= of [CCMAIL])");
    EXPECT_NE(upper(shown).find(line), std::string::npos) << shown;
    // The working folder cannot hold the log when it is missing, so the line has to be found in
    // the directory given on the command line.
    EXPECT_NE(upper(gw.Get("CCVIMLNK.LOG")).find(line), std::string::npos) << "the base directory's log";
    if (c.dir == "No Such/CC") {
      std::string shots = fs::DirName(fs::DirName(testing::BinPath("x"))) + "/tests/artifacts";
      fs::MakeDirectories(shots);
      PumpUntil([] { return false; }, 200);
      EXPECT_TRUE(window.SaveScreenshot(shots + "/ccvimlnk-missing-dir.png"));
    }
  }
}

// A start takes what a killed run left: temporaries and attachments no
// message names, once they are older than a minute; the rest stays.
TEST(CcVimLinkTicks, AStartSweepsTheLeftoversOfAKilledRun) {
  CcGateway gw(60);
  // This message names QORKEEP1.ATT, which is the only difference between that attachment and
  // QORLOST1.ATT. Both are old enough to be swept.
  gw.Put("IN/QORAAAAA.TMP", "Message:\r\nContents:\r\n\r\nFile item: a.doc\r\n" + gw.Dir() + "/IN/QORKEEP1.ATT\r\n");
  for (const char* name : {"IN/QORKEEP1.ATT", "IN/QORLOST1.ATT", "IN/QORHALF1.$$$", "OUT/QORHALF2.$$$", "DIR_SYNC.$$$",
                           "VIM_IMP.TMP", "IN/QORNEW01.$$$"})
    gw.Put(name, "x");
  // 120 seconds back, safely past the limit of one minute.
  const std::int64_t old = platform::clock::Now() - 120;
  // QORNEW01.$$$ is left out on purpose. It keeps its fresh time and must survive, as a temporary
  // that may still be in use.
  for (const char* name : {"IN/QORAAAAA.TMP", "IN/QORKEEP1.ATT", "IN/QORLOST1.ATT", "IN/QORHALF1.$$$", "OUT/QORHALF2.$$$",
                           "DIR_SYNC.$$$", "VIM_IMP.TMP"})
    fs::SetFileTime(gw.Dir() + "/" + name, old);
  core::GatewayState state;
  CcVimLink link(state, gw.Dir());
  VimLinkWindow window(link, ParseCommandLine({gw.Dir()}));
  link.OnTimer();
  ASSERT_TRUE(link.SettingsRead());
  EXPECT_EQ(gw.Files("IN", "*.*"), (std::vector<std::string>{"QORAAAAA.TMP", "QORKEEP1.ATT", "QORNEW01.$$$"}));
  EXPECT_TRUE(gw.Files("OUT", "*.*").empty());
  EXPECT_FALSE(gw.Has("DIR_SYNC.$$$"));
  EXPECT_FALSE(gw.Has("VIM_IMP.TMP"));
  // The names come in a fixed order: the base directory first, then IN, then OUT. The message, its
  // attachment and the fresh temporary are not among the five.
  const std::string line = "Removed 5 file(s) left by an earlier run: DIR_SYNC.$$$ VIM_IMP.TMP IN\\QORHALF1.$$$ IN\\QORLOST1.ATT OUT\\QORHALF2.$$$";
  EXPECT_NE(window.Text().Text().find(line), std::string::npos) << window.Text().Text();
  EXPECT_NE(gw.Get("CCVIMLNK.LOG").find(line), std::string::npos);
}

}  // namespace
}  // namespace qor::connectors::lan
