/*
 * Shows one document's call log and status in a window, and carries the user's commands and two
 * timers back to that document. Rows come in through the view sink and go to both the visible list
 * and rows_, which decides how many old ones to drop. Closing takes steps: a close request is
 * posted to OnExitRequest, which may ask the user, then OnCloseConfirmed shuts the work down and
 * lets the window go. The document is held by reference and must outlive the frame.
 */
#include "transports/uucp/uucp_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/clock/clock.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/ui.h"
#include "transports/common/ras_share.h"

namespace qor::transports::uucp {

namespace ui = platform::ui;
using platform::qt::FromAnsi;

constexpr const char* kCaption = "UUCP";

QIcon ProgramIcon() { return QIcon(":/uucp/uucp.png"); }

UucpFrame::UucpFrame(CUUCPDoc& doc, std::int64_t exitWaitMs) : doc_(doc), exitWaitMs_(exitWaitMs) {
  setWindowTitle(FromAnsi(VersionText()));
  setWindowIcon(ProgramIcon());
  QMenu* file = AddMenu("&File");
  AddCommand(file, "E&xit", "Exit the program.", kCmdExit, [this] { close(); });
  // With no menu given, the command sits on the menu bar itself, and the order of calls puts it
  // between File and Help.
  AddCommand(nullptr, "&Immediate", "Immidiate", kCmdImmediate, [this] { doc_.StartSession(); });
  QMenu* help = AddMenu("&Help");
  AddCommand(help, "&About UUCP...", "", kCmdAbout, [this] { ShowAbout(); });
  AddStatusPane(kPaneStatus, 200, "UUCP STATUS");

  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList headers{"Time"};
  // The level column exists only at a non-zero debug level. AppendRow tests the same setting so
  // that its cells line up; Message is last, at index 1 or 2.
  if (doc_.Settings().debugLevel != 0) headers << "D";
  headers << "Message";
  list_->setHeaderLabels(headers);
  list_->setColumnWidth(0, 100);
  if (doc_.Settings().debugLevel != 0) list_->setColumnWidth(1, 30);
  list_->setColumnWidth(headers.size() - 1, 400);
  setCentralWidget(list_);
  resize(560, 360);

  // The sink needs list_ to exist, and must be set before the version line is logged below for
  // that line to become the first row.
  doc_.SetViewSink([this](const LogRows::Row& row) { AppendRow(row); });
  doc_.SetPoster([this](std::function<void()> task) { Post(std::move(task)); });
  SetCloseRequestHandler([this] { Post([this] { OnExitRequest(); }); });
  doc_.LogText(0, VersionText());
}

UucpFrame::~UucpFrame() {
  // The document outlives the window: nothing may reach the list any more.
  if (!closed_) workerJoined_ = doc_.StopWorker(exitWaitMs_);
  doc_.SetViewSink({});
  doc_.SetPoster({});
}

void UucpFrame::AppendRow(const LogRows::Row& row) {
  QScrollBar* bar = list_->verticalScrollBar();
  // Taken before the new row goes in: the list follows new rows only if the user had not scrolled
  // up.
  bool lastVisible = list_->topLevelItemCount() == 0 || bar->value() == bar->maximum();
  QStringList cells{FromAnsi(row.time)};
  if (doc_.Settings().debugLevel != 0) cells << QString::number(row.level);
  cells << FromAnsi(row.text);
  auto* item = new QTreeWidgetItem(cells);
  list_->addTopLevelItem(item);
  if (lastVisible) list_->scrollToItem(item);
  // Append returns how many of the oldest rows no longer fit, and the same number leaves the top
  // of the list. With 1000 kept, the version line plus 1001 more drops two. A taken item belongs
  // to the caller, hence the delete.
  for (std::size_t dropped = rows_.Append(row); dropped > 0; --dropped)
    delete list_->takeTopLevelItem(0);
}

void UucpFrame::OnInitialUpdate() {
  StartTimer(kTimerStatus, 10000, [this] { OnStatusTimer(); });
  StartTimer(kTimerQueue, 30000, [this] { OnQueueTimer(); });
  // Fills the pane at once instead of after the first ten seconds.
  OnStatusTimer();
}

void UucpFrame::OnStatusTimer() {
  std::string text = doc_.OnStatusTimer();
  // An empty text leaves the pane as it was.
  if (!text.empty()) SetPaneText(kPaneStatus, text);
}

void UucpFrame::OnQueueTimer() { doc_.OnQueueTimer(); }

void UucpFrame::OnExitRequest() {
  if (closed_) return;
  if (doc_.Busy() &&
      ui::MessageBox("The UUCP is currently working, do you want to exit the program anyway?",
                     kCaption, ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return;
  Post([this] { OnCloseConfirmed(); });
}

void UucpFrame::OnCloseConfirmed() {
  // A second confirmation may already be queued; the shutdown must run once.
  if (closed_) return;
  closed_ = true;
  // Stopped first, so no tick reaches the document during the wait or the question below.
  StopTimers();
  // A call still running is cancelled; its worker gets a bounded time.
  workerJoined_ = doc_.StopWorker(exitWaitMs_);
  doc_.WriteLogFile("Program ended.");
  RasShare& ras = doc_.DialUp();
  if (ras.IsConnected() &&
      ui::MessageBox("Your are still connected, do you want to hangup?", kCaption,
                     ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes)
    ras.HangUpShared();
  ras.Shutdown();
  platform::clock::Sleep(1000);
  CloseConfirmed();
}

// The caller owns the box, yet the frame is also its Qt parent, so it must be destroyed before the
// frame or it would be deleted twice.
std::unique_ptr<QDialog> UucpFrame::MakeAboutBox() {
  auto box = std::make_unique<QDialog>(this);
  box->setWindowTitle("About UUCP");
  box->setWindowIcon(ProgramIcon());
  auto* layout = new QVBoxLayout(box.get());
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(box.get());
  icon->setObjectName("icon");
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  top->addWidget(icon);
  top->addWidget(new QLabel("QOR UUCP/IP module", box.get()), 1);
  layout->addLayout(top);
  auto* version = new QLineEdit(FromAnsi(VersionText()), box.get());
  version->setObjectName("1000");
  version->setReadOnly(true);
  // A line edit does not size itself to its text: a version 150 pixels wide gives a minimum of
  // 166.
  version->setMinimumWidth(version->fontMetrics().horizontalAdvance(version->text()) + 16);
  layout->addWidget(version);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
  connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
  layout->addWidget(buttons);
  return box;
}

void UucpFrame::ShowAbout() { MakeAboutBox()->exec(); }

}  // namespace qor::transports::uucp
