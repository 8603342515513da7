/*
 * Draws a widget into an image and writes it to disk, either once or once per tab page with the
 * whole window captured each time.
 */
#include "platform/qt/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

#include "platform/fs/fs.h"

namespace qor::platform::qt {

bool SaveScreenshot(QWidget* widget, const std::string& path) {
  if (!widget) return false;
  QApplication::processEvents();
  std::string folder = fs::DirName(path);
  if (!folder.empty()) fs::MakeDirectories(folder);
  QPixmap image = widget->grab();
  return !image.isNull() && image.save(QString::fromStdString(path));
}

bool SaveTabScreenshots(QWidget* window, QTabWidget* tabs, const std::string& folder, const std::string& prefix,
                        const std::vector<std::string>& names) {
  if (!tabs) return false;
  const int before = tabs->currentIndex();
  bool all = true;
  for (int i = 0; i < tabs->count() && i < static_cast<int>(names.size()); ++i) {
    tabs->setCurrentIndex(i);
    // The call stands left of && so that it runs even after an earlier failure; one bad page does
    // not keep the rest from being saved.
    all = SaveScreenshot(window, folder + "/" + prefix + "-" + names[static_cast<std::size_t>(i)] + ".png") && all;
  }
  tabs->setCurrentIndex(before);
  QApplication::processEvents();
  // Pages without a name count as a failure: five pages with three names save three images and
  // return false.
  return all && tabs->count() <= static_cast<int>(names.size());
}

}  // namespace qor::platform::qt
