/*
 * Starts a Qt program and sorts its command line. WindowApplication lets QApplication take its
 * options out of argv, keeps the rest and installs the Qt prompt backend for its own lifetime.
 * OwnArguments filters by option name instead and needs no application.
 */
#include "platform/qt/window_app.h"

#include <QApplication>

namespace qor::platform::qt {

std::vector<std::string> OwnArguments(int argc, char** argv) {
  // The options QGuiApplication and QApplication take, with and without a value.
  static constexpr std::string_view kWithValue[] = {
      "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
      "qwindowtitle", "session", "display", "geometry", "title", "name", "style", "stylesheet",
      "qmljsdebugger"};
  static constexpr std::string_view kAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
  std::vector<std::string> own;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Reduced to the option's name: "--style=fusion" becomes "style". A word without a dash leaves
    // it empty and is kept as the program's own.
    std::string_view bare = a;
    if (bare.starts_with("--")) bare.remove_prefix(2);
    else if (bare.starts_with("-")) bare.remove_prefix(1);
    else bare = {};
    if (std::size_t eq = bare.find('='); eq != std::string_view::npos) bare = bare.substr(0, eq);
    bool taken = false;
    for (std::string_view o : kWithValue) {
      if (!bare.empty() && bare == o) {
        taken = true;
        // "-platform offscreen" skips the next word too; "-platform=offscreen" carries its value
        // and skips nothing more.
        if (a.find('=') == std::string_view::npos) ++i;   // its value follows
      }
    }
    for (std::string_view o : kAlone) taken = taken || (!bare.empty() && bare == o);
    if (!taken) own.emplace_back(a);
  }
  return own;
}

WindowApplication::WindowApplication(int& argc, char** argv, std::string_view name) {
  app_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(std::string(name)));
  // Must follow the QApplication, which has by now lowered argc.
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  ui::Install(&backend_);
}

WindowApplication::~WindowApplication() {
  // The installed pointer refers to a member, so it is cleared before that member is destroyed.
  ui::Install(nullptr);
  app_.reset();
}

int WindowApplication::Run() { return QApplication::exec(); }

}  // namespace qor::platform::qt
