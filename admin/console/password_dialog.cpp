/*
 * Shows the password prompt and the progress window of the user load, and offers both to the
 * start-up through QtStartupHost. A load runs from BeginUserLoad through Start, repeated Step and
 * Finish to EndUserLoad, which destroys the window.
 */
#include "admin/console/password_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "admin/forms/frame_dialog.h"
#include "platform/qt/qt_ui.h"

// Kept outside the namespaces because Q_INIT_RESOURCE does not work inside one. Both constructors
// call it before loading a picture, so either window may come first.
static void InitDialogImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin {

namespace {

void CentreOnScreen(QWidget* w) {
  // The size must be settled before the move, since the position is worked out from the widget's
  // own centre.
  w->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    w->move(area.center() - w->rect().center());
  }
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
  InitDialogImages();
  FixedDialog(this, "TPWSetup");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle("QOR Administrator");
  setWindowIcon(QIcon(":/steer32/app.png"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(QPixmap(":/steer32/app.png"));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon);
  auto* inner = new QVBoxLayout;
  inner->addWidget(new QLabel("Enter Password (Case Sensitive):"));
  edit_ = new QLineEdit;
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setStyleSheet("lineedit-password-character: 88;");   // an X for every character
  edit_->setMaxLength(255);
  edit_->clear();
  edit_->setMinimumWidth(240);
  inner->addWidget(edit_);
  row->addLayout(inner);
  layout->addLayout(row);
  layout->addWidget(OkCancel(this).row);
  CentreOnScreen(this);
}

// The edit limits what is typed to 255 characters; the cut here applies the same limit to the
// bytes after conversion.
std::string PasswordDialog::Typed() const { return platform::qt::ToAnsi(edit_->text()).substr(0, 255); }

StartupWindow::StartupWindow(QWidget* parent) : QDialog(parent) {
  InitDialogImages();
  setObjectName("TStartUpDlg");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setStyleSheet("QDialog { background: #1f3f6f; border: 1px solid #0c1f3a; } QLabel { color: white; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  auto* picture = new QLabel;
  picture->setPixmap(QPixmap(":/steer32/about.png"));
  picture->setAlignment(Qt::AlignCenter);
  layout->addWidget(picture);
  auto* title = new QLabel("QOR Administrator");
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  gauge_ = new QProgressBar;
  gauge_->setTextVisible(false);
  gauge_->setFixedHeight(10);
  gauge_->setStyleSheet("QProgressBar { background: white; border: 1px solid #0c1f3a; }"
                        " QProgressBar::chunk { background: #d02020; }");
  layout->addWidget(gauge_);
  setFixedSize(320, 170);
  CentreOnScreen(this);
}

void StartupWindow::Start(std::int64_t maximum) {
  // The gauge takes an int, so a 64-bit maximum is capped at 1 << 30 before the cast.
  gauge_->setRange(0, static_cast<int>(std::min<std::int64_t>(maximum, 1 << 30)));
  gauge_->setValue(0);
  steps_ = 0;
  show();
  // Lets the window paint now, without waiting for a return to the event loop.
  QApplication::processEvents();
}

void StartupWindow::Step() {
  // Repainting every record would cost more than the load itself.
  if (++steps_ % 512 == 0) {
    // With 1000 records the gauge moves once, at 512; Finish fills in the rest.
    gauge_->setValue(static_cast<int>(steps_));
    QApplication::processEvents();
  }
}

void StartupWindow::Finish() {
  gauge_->setValue(gauge_->maximum());
  hide();
}

}  // namespace qor::admin

#include "admin/forms/small_dialogs.h"

namespace qor::admin {

// The text is handed over on Cancel as well, so the return value alone tells whether it was
// confirmed.
bool QtStartupHost::AskPassword(std::string* typed) {
  PasswordDialog dialog;
  bool ok = RunModal(&dialog) == QDialog::Accepted;
  *typed = dialog.Typed();
  return ok;
}

core::LoadProgress* QtStartupHost::BeginUserLoad() {
  // The host keeps ownership: the pointer returned is good until EndUserLoad or the next
  // BeginUserLoad.
  window_ = std::make_unique<StartupWindow>();
  return window_.get();
}

void QtStartupHost::EndUserLoad() { window_.reset(); }

}  // namespace qor::admin
