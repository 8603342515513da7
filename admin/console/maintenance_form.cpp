#include "admin/console/maintenance_form.h"

#include <QProgressBar>
#include <QTreeWidget>

#include "admin/console/main_window.h"
#include "admin/console/maintenance.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;

namespace {

// The status line and the gauge of the main window.
class WindowProgress : public UpgradeProgress {
 public:
  explicit WindowProgress(AdminMainWindow& w) : w_(w) {}
  void Status(const std::string& text) override { w_.SetStatus(text); }
  void Start(int maximum) override {
    w_.Gauge()->setRange(0, std::max(maximum, 0));
    w_.Gauge()->setValue(0);
    w_.Gauge()->show();
  }
  void Step() override { w_.Gauge()->setValue(w_.Gauge()->value() + 1); }
  void Finish() override {
    w_.Gauge()->hide();
    w_.Gauge()->setRange(0, 0);
  }

 private:
  AdminMainWindow& w_;
};

}  // namespace

void DeleteAllFilesin1Click(AdminMainWindow& window) { EmptyQueues(window.State()); }

void FindDuplicateInternetAddress1Click(AdminMainWindow& window) {
  AdminState& s = window.State();
  // The root is selected without showing it: the list is the search's.
  if (QTreeWidgetItem* root = window.NodeItem(NodeId::kRoot)) window.Tree()->setCurrentItem(root);
  window.ShowUserRows(DuplicateHeader(), {});
  window.SetStatus("Searching for duplicated Internet addresses...");
  WindowProgress progress(window);
  UserListData found;
  if (!FindDuplicateAddresses(s.gateway, progress, found)) return;
  ui::Beep();
  if (!found.rows.empty()) {
    s.duplicateListShown = true;
    window.ShowUserRows(DuplicateHeader(), found);
    window.SetStatus(DuplicateStatus(found));
    return;
  }
  s.duplicateListShown = false;
  window.SetStatus("");
  ui::MessageBox("No duplicate Internet addresses were found!", "QOR Administrator", ui::Icon::kInformation);
  window.ShowSelectedNode(false);
}

void CompressUserDatabase1Click(AdminMainWindow& window) {
  WindowProgress progress(window);
  if (CompressUserDatabase(window.State(), progress) != CompressOutcome::kDone) return;
  // Every user has a new number: rows still showing the old ones would act
  // on other users.
  if (window.State().duplicateListShown) FindDuplicateInternetAddress1Click(window);
  else window.ShowSelectedNode(false);
}

}  // namespace qor::admin
