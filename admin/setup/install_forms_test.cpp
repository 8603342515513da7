#include "admin/setup/install_forms.h"

#include <gtest/gtest.h>

namespace qor::admin::setup {
namespace {

// The console opens nothing for a form the program did not install, so a
// form left out of the table would make its command do nothing at all.
TEST(SetupInstall, EveryFormOfTheTableIsInstalled) {
  SetupForms forms;
  InstallSetupForms(forms);
  for (int i = 0; i < kSetupFormCount; ++i) {
    const SetupForm form = static_cast<SetupForm>(i);
    EXPECT_TRUE(forms.Installed(form)) << SetupForms::FormName(form);
  }
}

}  // namespace
}  // namespace qor::admin::setup
