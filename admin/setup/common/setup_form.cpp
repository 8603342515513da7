/*
 * Thin shared layer for setup dialogs: their button row, page loading on demand and the modal
 * result.
 */
#include "admin/setup/common/setup_form.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/forms/frame_dialog.h"
#include "admin/setup/common/page_flags.h"
#include "core/text_helpers.h"


namespace qor::admin::setup {

QDialogButtonBox* AddSetupButtons(QDialog* dialog, const core::GatewayState& gateway, int helpContext,
                                  std::function<bool()> ok) {
  return OkCancelHelp(dialog, std::move(ok), gateway, helpContext).row;
}

void LoadPagesOnFirstShowing(QTabWidget* tabs, PageFlags& flags, std::function<void(int page)> load) {
  // flags is held by reference and must outlive tabs, while load is copied. The page already
  // current at this point sends no signal, so the caller has to load it.
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&flags, load](int page) {
    if (flags.FirstShowing(page)) load(page);
  });
}

int RunSetupDialog(QDialog* dialog) { return RunModal(dialog) == 1 ? 1 : 2; }

}  // namespace qor::admin::setup
