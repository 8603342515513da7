// Screenshots of any widget as it is drawn now, for the people who judge the
// forms: one window, or one image per page of a tab widget.
#pragma once

#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace qor::platform::qt {

// Lets pending layout and paint events run, then saves the widget (PNG by
// the extension); the folder of path is created. False when nothing was
// saved.
bool SaveScreenshot(QWidget* widget, const std::string& path);

// Selects each page of tabs in turn (as a click on its tab would, so pages
// filled on first showing are filled) and saves window as
// folder/prefix-<name>.png, names[i] for page i. The page selected before
// is selected again. False when any image was not saved.
bool SaveTabScreenshots(QWidget* window, QTabWidget* tabs, const std::string& folder, const std::string& prefix,
                        const std::vector<std::string>& names);

}  // namespace qor::platform::qt
