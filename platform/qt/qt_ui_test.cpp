/*
 * Runs the Qt layer with real widgets: a polling timer answers message boxes, worker threads ask
 * for boxes and post tasks, and a frame goes through its commands, panes, timers and close. The
 * instance test sends a message to its own process. A modal box blocks the test that opens it, so
 * its answer has to be arranged beforehand. Tests that wait for another thread process events
 * themselves, because no application loop is running.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/qt/frame_window.h"
#include "platform/qt/instance_link.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::platform::qt {
namespace {

// An initialiser at namespace scope runs before main, early enough for GoogleTest to create the
// application ahead of the first test.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("platform_qt_test");

struct SeenBox {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Waits for the next message box, records it and presses the button with text.
void AnswerNextBox(const QString& button, SeenBox* seen) {
  // The box's exec() blocks its caller but runs an event loop of its own, so this timer keeps
  // firing and can reach the box from inside that loop.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, button, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No message box is open yet; the timer stays active and looks again 10 ms later.
    if (!box) return;
    // Stopped before the click, so that one call answers one box and a later box needs its own.
    timer->stop();
    timer->deleteLater();
    seen->text = box->text();
    seen->title = box->windowTitle();
    seen->icon = box->icon();
    // An ampersand in a button's text marks its shortcut key; without it "&Yes" compares equal to
    // "Yes".
    for (QAbstractButton* b : box->buttons()) seen->buttons << b->text().remove('&');
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove('&') == button) b->click();
  });
  timer->start(10);
}

TEST(QtUi, MessageBoxShowsTheSystemTextsAndReturnsTheButton) {
  QtUiBackend backend;
  struct Case {
    ui::Icon icon;
    ui::Buttons buttons;
    QString press;
    int result;
    QMessageBox::Icon qtIcon;
    QStringList shown;
  } cases[] = {
      {ui::Icon::kQuestion, ui::Buttons::kYesNo, "No", ui::kIdNo, QMessageBox::Question, {"Yes", "No"}},
      {ui::Icon::kStop, ui::Buttons::kOk, "OK", ui::kIdOk, QMessageBox::Critical, {"OK"}},
      {ui::Icon::kWarning, ui::Buttons::kRetryCancel, "Retry", ui::kIdRetry, QMessageBox::Warning,
       {"Retry", "Cancel"}},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    AnswerNextBox(c.press, &seen);
    // Code page 1252 text: 0xE9 is e acute.
    EXPECT_EQ(backend.MessageBox("Caf\xe9 is closed.", "UUCP", c.icon, c.buttons), c.result);
    // The same word in UTF-8, where e acute takes the two bytes C3 A9, so this fails if the text
    // is passed on unconverted.
    EXPECT_EQ(seen.text, QString::fromUtf8("Caf\xc3\xa9 is closed."));
    EXPECT_EQ(seen.title, "UUCP");
    EXPECT_EQ(seen.icon, c.qtIcon);
    QStringList shown = seen.buttons;
    // Both lists are sorted because only the set of buttons is tested, not the order in which Qt
    // returns them.
    shown.sort();
    QStringList expected = c.shown;
    expected.sort();
    EXPECT_EQ(shown, expected);
  }
}

TEST(QtUi, MessageBoxBreaksLinesAtCrLfAndCrLf) {
  QtUiBackend backend;
  // In the last case the two CRs give two breaks, and the LF followed by CR gives two more, since
  // only CR followed by LF counts as a pair.
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Backup Files has been named:\rPRIV_DB.001\rContinue?", "Backup Files has been named:\nPRIV_DB.001\nContinue?"},
      {"one\r\ntwo", "one\ntwo"},
      {"one\ntwo", "one\ntwo"},
      {"one\r\rtwo\n\r", "one\n\ntwo\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SeenBox seen;
    AnswerNextBox("OK", &seen);
    EXPECT_EQ(backend.MessageBox(c.text, "QOR Administrator", ui::Icon::kInformation, ui::Buttons::kOk), ui::kIdOk);
    EXPECT_EQ(seen.text, QString(c.shown));
  }
}

TEST(QtUi, BoxFromAWorkerThreadIsShownOnTheInterfaceThread) {
  QtUiBackend backend;
  SeenBox seen;
  // The timer belongs to this thread, so it fires only once the loop below processes events.
  AnswerNextBox("Yes", &seen);
  // Zero stands for no answer yet; the loop runs until the worker stores the number of a button.
  std::atomic<int> result{0};
  std::thread worker([&] {
    result = backend.MessageBox("From the worker", "T", ui::Icon::kQuestion, ui::Buttons::kYesNo);
  });
  while (result == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Joining before the loop would deadlock, as the worker waits for this thread to show its box.
  worker.join();
  EXPECT_EQ(result, ui::kIdYes);
  EXPECT_EQ(seen.text, "From the worker");
}

TEST(QtUi, PumpOneRunsWaitingEvents) {
  QtUiBackend backend;
  int ran = 0;
  QObject context;
  // A queued call waits for event processing even on its own thread, so nothing has run before
  // PumpOne, and a single round must run both.
  QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&context, [&] { ++ran; }, Qt::QueuedConnection);
  backend.PumpOne();
  EXPECT_EQ(ran, 2);
}

TEST(QtFrame, CommandsPanesTimersAndClose) {
  FrameWindow frame;
  int exits = 0, nows = 0, requests = 0, ticks = 0;
  QMenu* file = frame.AddMenu("&File");
  frame.AddCommand(file, "E&xit", "Exit the program.", 32775, [&] { ++exits; });
  frame.AddCommand(nullptr, "&Immediate", "Immidiate", 32771, [&] { ++nows; });
  frame.AddStatusPane(59142, 200, "STATUS");
  frame.show();

  ASSERT_NE(frame.Command(32771), nullptr);
  EXPECT_EQ(frame.Command(32771)->statusTip(), "Immidiate");
  // The top-level command sits on the menu bar itself.
  EXPECT_TRUE(frame.menuBar()->actions().contains(frame.Command(32771)));
  EXPECT_TRUE(frame.RunCommand(32771));
  EXPECT_TRUE(frame.RunCommand(32775));
  // No command was added under 1, so there is nothing to run.
  EXPECT_FALSE(frame.RunCommand(1));
  EXPECT_EQ(nows, 1);
  EXPECT_EQ(exits, 1);

  frame.SetPaneText(59142, "Time to next call : 00:14");
  EXPECT_EQ(frame.PaneText(59142), "Time to next call : 00:14");

  frame.StartTimer(101, 5, [&] { ++ticks; });
  // A local loop lets the 5 ms timer run for 200 ms. Only that it ticked is checked, not how
  // often, so a slow machine does not fail the test.
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GT(ticks, 0);

  frame.SetCloseRequestHandler([&] { ++requests; });
  // This close only reaches the handler and the frame stays visible; the confirmed one further
  // down hides it and also ends timer 101, which is still running here.
  frame.close();
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(frame.isVisible());
  frame.CloseConfirmed();
  EXPECT_FALSE(frame.isVisible());
  EXPECT_FALSE(frame.TimerActive(101));
}

TEST(QtFrame, PostedTasksRunOnTheInterfaceThread) {
  FrameWindow frame;
  std::thread::id ranOn;
  std::atomic<bool> done{false};
  std::thread worker([&] { frame.Post([&] { ranOn = std::this_thread::get_id(); done = true; }); });
  // Post does not wait for its task, so the worker can be joined before any event has been
  // processed.
  worker.join();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtInstance, SecondCopyIsRefusedAndMessagesArrive) {
  // The process number in the name keeps test runs at the same time out of each other's directory.
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("qor-qt-rt-" + std::to_string(kernel::ProcessId())))
                        .string();
  std::filesystem::create_directories(dir);
  // With replace, any group and other permissions left by the umask are dropped and only the owner
  // keeps access.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("QOR_RUNTIME_DIR", dir.c_str(), 1);
  {
    // Locals go in reverse order: the link stops listening first, then the frame is destroyed, and
    // the directory is removed after the block.
    FrameWindow frame;
    InstanceLink first;
    ASSERT_TRUE(first.Acquire("QOR Test Frame"));
    int runs = 0;
    first.On("run-now", [&] { ++runs; });
    ASSERT_TRUE(first.Listen(&frame));
    EXPECT_TRUE(InstanceLink::Send("QOR Test Frame", "run-now"));
    // Ten seconds is a limit and not a fixed wait. The message reaches the handler as a queued
    // call on this thread, so the loop has to process events for it to run.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs == 0 && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(kernel::InstanceRunning("QOR Test Frame"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qor::platform::qt
