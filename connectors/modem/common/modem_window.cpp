/*
 * Builds a strip of controls over a text view and ties both to a module: clicks and a timer call
 * into it, and its hooks bring back log lines, a cleared view and changed states. Refresh copies
 * flags and labels from the module, so the module's values win over the widgets'. Hooks and poster
 * capture the frame, so the module has to outlive it.
 */
#include "connectors/modem/common/modem_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/kernel/kernel.h"
#include "platform/qt/qt_ui.h"

namespace qor::connectors::modem {

using platform::qt::FromAnsi;

ModemFrame::ModemFrame(ModemModule& module, const FrameLook& look) : module_(module) {
  setWindowTitle(FromAnsi(look.caption));
  statusBar()->hide();

  // The widgets hang below the frame through their Qt parents and are deleted with it, so the
  // destructor frees none.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel2 = new QFrame(central);
  panel2->setObjectName("Panel2");
  panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* strip = new QHBoxLayout(panel2);
  strip->setContentsMargins(8, 6, 8, 6);
  strip->setSpacing(12);
  button1_ = new QPushButton("Immediate", panel2);
  button1_->setObjectName("Button1");
  button2_ = new QPushButton("Abort", panel2);
  button2_->setObjectName("Button2");
  label1_ = new QLabel("Time to next call:", panel2);
  label1_->setObjectName("Label1");
  // Keeps the neighbouring label from shifting as the countdown text changes, as long as the text
  // fits.
  label1_->setMinimumWidth(190);
  label2_ = new QLabel("Interval:", panel2);
  label2_->setObjectName("Label2");
  label2_->setMinimumWidth(120);
  checkBox1_ = new QCheckBox("Debug", panel2);
  checkBox1_->setObjectName("CheckBox1");
  strip->addWidget(button1_);
  strip->addWidget(button2_);
  strip->addWidget(label1_);
  strip->addWidget(label2_);
  strip->addStretch(1);
  strip->addWidget(checkBox1_);
  layout->addWidget(panel2);

  memo1_ = new QPlainTextEdit(central);
  memo1_->setObjectName("Memo1");
  memo1_->setReadOnly(look.memoReadOnly);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (look.memoBothScrollBars) {
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  layout->addWidget(memo1_, 1);
  setCentralWidget(central);
  resize(620, 380);

  connect(button1_, &QPushButton::clicked, this, [this] { module_.Immediate(); });
  connect(button2_, &QPushButton::clicked, this, [this] { module_.Abort(); });
  connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { module_.SetDebug(on); });

  module_.SetPoster([this](std::function<void()> task) { Post(std::move(task)); });
  module_.SetViewHooks([this](const std::string& line, std::size_t removed) { ShowLine(line, removed); },
                       [this] { memo1_->clear(); }, [this] { Refresh(); });
  // Lines logged before the hooks were set are only in the module's memo, so they are copied here.
  for (const std::string& line : module_.Memo().Lines()) memo1_->appendPlainText(FromAnsi(line));
  Refresh();
}

ModemFrame::~ModemFrame() {
  StopTimers();
  // The module skips empty hooks and goes on keeping its memo; left in place they would reach
  // deleted widgets.
  module_.SetViewHooks({}, {}, {});
  module_.SetPoster({});
}

void ModemFrame::Start() {
  StartTimer(kTimer1, 1000, [this] { module_.Tick(); });
  // A stop signal closes the window like its close button: the running call
  // is aborted and removes what it had half received.
  platform::kernel::InstallStopSignals();
  // Polled five times a second, so closing starts about 200 ms after the signal at the latest,
  // unless the event loop is busy.
  StartTimer(kStopWatch, 200, [this] {
    if (platform::kernel::StopSignalled()) close();
  });
}

void ModemFrame::Refresh() {
  button1_->setEnabled(module_.ImmediateEnabled());
  button2_->setEnabled(module_.AbortEnabled());
  label1_->setText(FromAnsi(module_.Label1()));
  label2_->setText(FromAnsi(module_.Label2()));
  if (checkBox1_->isChecked() != module_.Debug()) {
    // setChecked emits toggled, which would send the value back into the module through SetDebug.
    QSignalBlocker block(checkBox1_);
    checkBox1_->setChecked(module_.Debug());
  }
}

void ModemFrame::ShowLine(const std::string& line, std::size_t removed) {
  if (removed > 0) {
    // Lines below the first were taken out: show the text as the module keeps it.
    QString text;
    // The module added the new line to its memo before this call, so the rebuilt text already ends
    // with it and no append follows.
    const auto& lines = module_.Memo().Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) text += '\n';
      text += FromAnsi(lines[i]);
    }
    memo1_->setPlainText(text);
  } else {
    memo1_->appendPlainText(FromAnsi(line));
  }
  // Shows the newest line even if the user had scrolled up; after setPlainText the view would
  // otherwise stand at the top.
  memo1_->verticalScrollBar()->setValue(memo1_->verticalScrollBar()->maximum());
}

}  // namespace qor::connectors::modem
