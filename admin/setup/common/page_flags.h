// Which pages of a setup dialog were shown since it opened: a page's
// controls are loaded from the settings on its first showing, and OK writes
// a page's settings only when it was shown.
#pragma once

#include <vector>

namespace qor::admin::setup {

class PageFlags {
 public:
  explicit PageFlags(int pages = 0) : shown_(static_cast<std::size_t>(pages), false) {}

  // Every page back to "not shown" (the dialog is being shown again).
  void Clear() { shown_.assign(shown_.size(), false); }
  bool Shown(int page) const {
    return page >= 0 && static_cast<std::size_t>(page) < shown_.size() && shown_[static_cast<std::size_t>(page)];
  }
  // Marks the page shown; true on its first showing, when it must be loaded.
  bool FirstShowing(int page) {
    if (page < 0 || static_cast<std::size_t>(page) >= shown_.size() || shown_[static_cast<std::size_t>(page)])
      return false;
    shown_[static_cast<std::size_t>(page)] = true;
    return true;
  }
  int Count() const { return static_cast<int>(shown_.size()); }

 private:
  std::vector<bool> shown_;
};

}  // namespace qor::admin::setup
