#include "platform/qt/window_app.h"

#include <QApplication>

namespace qor::platform::qt {

WindowApplication::WindowApplication(int& argc, char** argv, std::string_view name) {
  app_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(std::string(name)));
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  ui::Install(&backend_);
}

WindowApplication::~WindowApplication() {
  ui::Install(nullptr);
  app_.reset();
}

int WindowApplication::Run() { return QApplication::exec(); }

}  // namespace qor::platform::qt
