// The start of a window program: the Qt application (any platform plugin,
// -platform offscreen included) with the Qt prompt backend installed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_ui.h"

class QApplication;

namespace qor::platform::qt {

// The program's own arguments (argv[0] left out) without Qt's options
// (-platform offscreen, -style fusion, ...), read before the QApplication
// exists: a program can then refuse an option even without a display.
std::vector<std::string> OwnArguments(int argc, char** argv);

class WindowApplication {
 public:
  // Qt takes its own options (-platform, ...) out of argv.
  WindowApplication(int& argc, char** argv, std::string_view name);
  ~WindowApplication();
  WindowApplication(const WindowApplication&) = delete;
  WindowApplication& operator=(const WindowApplication&) = delete;

  // The program's own arguments after Qt's options, argv[0] left out.
  const std::vector<std::string>& Arguments() const { return args_; }
  int Run();

 private:
  std::unique_ptr<QApplication> app_;
  QtUiBackend backend_;
  std::vector<std::string> args_;
};

}  // namespace qor::platform::qt
