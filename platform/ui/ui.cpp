/*
 * Passes each prompt to the backend in force at that moment, so a change of backend takes effect
 * from the next call. The installed pointer is shared by the whole process and read atomically,
 * but the backend behind it must stay alive while it is installed and in use.
 */
#include "platform/ui/ui.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace qor::platform::ui {
namespace {

StderrBackend& DefaultBackend() {
  // Built on first use, so it is ready even for calls made while other static objects are being
  // set up.
  static StderrBackend backend;
  return backend;
}

std::atomic<Backend*> g_backend{nullptr};

}  // namespace

Backend& Current() {
  Backend* b = g_backend.load();
  return b ? *b : DefaultBackend();
}

void Install(Backend* backend) { g_backend.store(backend); }

int MessageBox(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) {
  return Current().MessageBox(text, caption, icon, buttons);
}
int MessageBox(std::string_view text, std::string_view caption, Icon icon, Buttons buttons,
               int defaultButton) {
  return Current().MessageBoxWithDefault(text, caption, icon, buttons, defaultButton);
}
void PumpOne() { Current().PumpOne(); }
void ShowHelp(std::string_view helpFile, int context) { Current().ShowHelp(helpFile, context); }
void Beep() { Current().Beep(); }

int StderrBackend::MessageBox(std::string_view text, std::string_view caption, Icon /*icon*/,
                              Buttons buttons) {
  // Line ends inside the text are shown as blanks so one box is one line.
  std::string line(caption);
  line += ": ";
  // A CR LF pair becomes two blanks, since each byte is replaced by itself.
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  switch (buttons) {
    case Buttons::kYesNo:
    case Buttons::kYesNoCancel:
      return kIdYes;
    case Buttons::kRetryCancel:
      return kIdRetry;
    case Buttons::kAbortRetryIgnore:
      return kIdAbort;
    case Buttons::kOk:
    case Buttons::kOkCancel:
      break;
  }
  return kIdOk;
}

}  // namespace qor::platform::ui
