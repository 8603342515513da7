// Toolkit-neutral prompts for code below the window programs: message boxes,
// one pending message per poll, busy cursor, help and beep. A window program
// installs the Qt backend; console services get standard error; tests install
// a scripted backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qor::platform::ui {

enum class Icon { kNone, kInformation, kWarning, kStop, kQuestion };
enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
// Button results, numbered as the system numbers them.
enum Result : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

class Backend {
 public:
  virtual ~Backend() = default;
  // Texts are in the ANSI code page (1252).
  virtual int MessageBox(std::string_view text, std::string_view caption, Icon icon,
                         Buttons buttons) = 0;
  // The same with the button that Enter chooses (a Result); a backend
  // without that notion shows the plain box.
  virtual int MessageBoxWithDefault(std::string_view text, std::string_view caption, Icon icon,
                                    Buttons buttons, int /*defaultButton*/) {
    return MessageBox(text, caption, icon, buttons);
  }
  // Lets one pending interface message run (a no-op without a window).
  virtual void PumpOne() {}
  virtual void SetBusy(bool /*busy*/) {}
  virtual void ShowHelp(std::string_view /*helpFile*/, int /*context*/) {}
  virtual void Beep() {}
};

// The backend in force; the standard-error backend when none was installed.
Backend& Current();
// Installs a backend (not owned); nullptr restores the default.
void Install(Backend* backend);

int MessageBox(std::string_view text, std::string_view caption, Icon icon = Icon::kNone,
               Buttons buttons = Buttons::kOk);
int MessageBox(std::string_view text, std::string_view caption, Icon icon, Buttons buttons,
               int defaultButton);
void PumpOne();
void ShowHelp(std::string_view helpFile, int context);
void Beep();

// Busy cursor for the lifetime of the object.
class BusyCursor {
 public:
  BusyCursor() { Current().SetBusy(true); }
  ~BusyCursor() { Current().SetBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Writes each box to standard error ("caption: text") and answers with the
// first button (OK, Yes, Retry or Abort).
class StderrBackend : public Backend {
 public:
  int MessageBox(std::string_view text, std::string_view caption, Icon icon,
                 Buttons buttons) override;
};

}  // namespace qor::platform::ui
