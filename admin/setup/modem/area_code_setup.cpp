#include "admin/setup/modem/area_code_setup.h"

#include <algorithm>
#include <utility>

#include "admin/setup/modem/paging_setup.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace ui = platform::ui;

AreaCodeSetup::AreaCodeSetup(const core::GatewayState& state, std::string workFile,
                             std::vector<std::string> providers)
    : state_(state), workFile_(std::move(workFile)), providers_(std::move(providers)) {
  std::sort(providers_.begin(), providers_.end(), [](const std::string& a, const std::string& b) {
    return platform::text::UpperAscii(a) < platform::text::UpperAscii(b);
  });
}

void AreaCodeSetup::SelectProvider(const std::string& name) {
  auto it = std::find(providers_.begin(), providers_.end(), name);
  provider = it == providers_.end() ? -1 : static_cast<int>(it - providers_.begin());
}

bool AreaCodeSetup::Save() {
  if (provider < 0 || provider >= static_cast<int>(providers_.size())) return false;
  // A brace would end the group early and a reader would take the rest of
  // the line for the next group.
  if (cut.find_first_of("{}") != std::string::npos || prefix.find_first_of("{}") != std::string::npos) {
    ui::MessageBox("\"{\" and \"}\" cannot be used in Cut or Prefix.", "Area Code Setup", ui::Icon::kWarning);
    return false;
  }
  // The code is the line's key: an "=" would end it early (the rest going
  // into the value, a leading one making it the default-provider line) and a
  // "[" would start a section that takes the lines after it out of [Paging].
  if (code.find_first_of("=[") != std::string::npos) {
    ui::MessageBox("\"=\" and \"[\" cannot be used in an Area Code.", "Area Code Setup", ui::Icon::kWarning);
    return false;
  }
  const std::string& name = providers_[static_cast<std::size_t>(provider)];
  const std::string ext = core::IniReadValue(state_, "SMS:" + name, "Ext", workFile_);
  if (ext.empty()) {
    ui::MessageBox("\"Ext\" keyword missing in section [SMS:" + name + "]", "Error in " + state_.IniFileName,
                   ui::Icon::kWarning);
    return true;
  }
  if (!codeAtOpen_.empty() && codeAtOpen_ != code) RemoveAreaCodeLine(state_, workFile_, codeAtOpen_);
  core::IniWriteValue(state_, "Paging", code, AreaCodeValue(ext, cut, prefix), workFile_);
  return true;
}

}  // namespace qor::admin::setup
