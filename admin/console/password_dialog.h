// The administrator password prompt and the start-up window shown while the
// user directory loads into memory.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "core/user_directory.h"

class QLineEdit;
class QProgressBar;

namespace qor::admin {

class PasswordDialog : public QDialog {
 public:
  explicit PasswordDialog(QWidget* parent = nullptr);
  std::string Typed() const;   // ANSI, at most 255 characters
  QLineEdit* Edit() const { return edit_; }

 private:
  QLineEdit* edit_;
};

// Borderless, on top, centred: the program's picture and a red gauge.
class StartupWindow : public QDialog, public core::LoadProgress {
 public:
  explicit StartupWindow(QWidget* parent = nullptr);
  void Start(std::int64_t maximum) override;
  void Step() override;
  void Finish() override;

 private:
  QProgressBar* gauge_;
  std::int64_t steps_ = 0;
};

}  // namespace qor::admin

#include "admin/console/startup.h"

namespace qor::admin {

// The start-up's prompts as windows: the password dialog and the start-up
// window while the user directory loads.
class QtStartupHost : public StartupHost {
 public:
  bool AskPassword(std::string* typed) override;
  core::LoadProgress* BeginUserLoad() override;
  void EndUserLoad() override;

 private:
  std::unique_ptr<StartupWindow> window_;
};

}  // namespace qor::admin
