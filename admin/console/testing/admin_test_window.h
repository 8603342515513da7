// What the window tests of the administrator share: a started administrator
// whose dialog hook is cleared at the end, and the screenshot of a widget.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidgetItem>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "admin/console/main_window.h"
#include "admin/forms/small_dialogs.h"
#include "admin/forms/testing/large_font_window.h"
#include "admin/forms/testing/screenshot_window.h"
#include "admin/console/testing/admin_gateway.h"

namespace qor::admin::testing {

struct StartedForms : StartedAdmin {
  ~StartedForms() { SetDialogShownHook(nullptr); }
};

// The main window of a started administrator, shown at a fixed size with
// its start-up finished.
struct RunningWindow : StartedForms {
  RunningWindow() {
    window = std::make_unique<AdminMainWindow>(s);
    // As much larger as the font, when a test asks for a larger one.
    window->resize(static_cast<int>(980 * LargeFont::Scale()), static_cast<int>(620 * LargeFont::Scale()));
    window->show();
    window->FinishStartup();
    QApplication::processEvents();
  }
  ~RunningWindow() {
    if (window) window->StopTimers();
  }
  // The captions of a node's children.
  std::vector<std::string> Children(NodeId id) const {
    std::vector<std::string> out;
    QTreeWidgetItem* item = window->NodeItem(id);
    for (int i = 0; item && i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
    return out;
  }
  // The index of a group node by its name, -1 when there is none.
  int GroupIndex(const std::string& name) const {
    const auto& g = window->GroupLines();
    for (std::size_t i = 0; i < g.size(); ++i)
      if (g[i].name == name) return static_cast<int>(i);
    return -1;
  }
  std::unique_ptr<AdminMainWindow> window;
};

}  // namespace qor::admin::testing
