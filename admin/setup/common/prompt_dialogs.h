// The setup dialogs' prompts as the console's real dialogs, shown modally
// over the setup dialog.
#pragma once

#include <functional>
#include <memory>

#include "admin/setup/common/setup_prompts.h"
#include "core/gateway_state.h"

class QWidget;

namespace qor::admin {
}

namespace qor::admin::setup {

class QtSetupPrompts : public SetupPrompts {
 public:
  QtSetupPrompts(core::GatewayState& state, QWidget* parent) : state_(state), parent_(parent) {}
  // The window the prompts are shown over (the dialog, once it exists).
  void SetParent(QWidget* parent) { parent_ = parent; }

  int AskPostOffice(const std::string& title, std::string& line, int kind) override;
  bool InputText(const std::string& title, const std::string& caption, std::string& text, int maxLength,
                 int helpContext) override;
  bool ChooseDirectory(const std::string& title, std::string& directory, int helpContext) override;
  void AskForwardAddress(int kind, std::string& address) override;
  int AskUser(int mode, std::int32_t& userNo, std::string& text) override;
  bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) override;
  bool SaveFileName(const std::string& title, const std::string& filter, std::string& fileName) override;

 private:
  core::GatewayState& state_;
  QWidget* parent_;
};

// Where a form gets its prompts: the program's forms take the real dialogs,
// a test hands in its scripted prompts (the form then uses those).
using SetupPromptsFactory = std::function<std::shared_ptr<SetupPrompts>(core::GatewayState& state, QWidget* parent)>;
SetupPromptsFactory QtPromptsFactory();
// A factory that always hands out the same prompts (not owned).
SetupPromptsFactory FixedPrompts(SetupPrompts& prompts);

}  // namespace qor::admin::setup
