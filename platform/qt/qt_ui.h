// The Qt backend of platform/ui: real message boxes with the system's texts,
// icons and buttons. A box asked for from another thread is shown on the
// interface thread while the caller waits.
#pragma once

#include "platform/ui/ui.h"

class QString;

namespace qor::platform::qt {

class QtUiBackend : public ui::Backend {
 public:
  int MessageBox(std::string_view text, std::string_view caption, ui::Icon icon,
                 ui::Buttons buttons) override;
  // One round of pending interface events.
  void PumpOne() override;
  void SetBusy(bool busy) override;
  void ShowHelp(std::string_view helpFile, int context) override;
  void Beep() override;
};

// Texts of the system (code page 1252) to Qt and back.
QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);
// A box's text: its lines broken at CR, LF or CR LF alike.
QString MessageBoxText(std::string_view text);

}  // namespace qor::platform::qt
