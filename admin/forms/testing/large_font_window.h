// For window tests: the same window at a larger screen font.
#pragma once

#include <QApplication>
#include <QFont>

namespace qor::admin::testing {

// The application's font at 1.5 times its size while this lives: windows
// made meanwhile are drawn as at a larger screen font.
class LargeFont {
 public:
  LargeFont() : old_(QApplication::font()) {
    QFont big = old_;
    if (old_.pointSizeF() > 0) big.setPointSizeF(old_.pointSizeF() * 1.5);
    else big.setPixelSize(old_.pixelSize() * 3 / 2);
    QApplication::setFont(big);
    Active() = true;
  }
  ~LargeFont() {
    QApplication::setFont(old_);
    Active() = false;
  }
  // How much larger windows made now should be than at the default font.
  static double Scale() { return Active() ? 1.5 : 1.0; }
  LargeFont(const LargeFont&) = delete;
  LargeFont& operator=(const LargeFont&) = delete;

 private:
  static bool& Active() {
    static bool active = false;
    return active;
  }
  QFont old_;
};

}  // namespace qor::admin::testing
