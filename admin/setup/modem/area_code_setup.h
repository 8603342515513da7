// "Area Code Setup": one area-code line of [Paging] in the paging setup's
// working copy -- which installed provider serves numbers beginning with the
// code, with an optional cut and prefix.
#pragma once

#include <string>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

inline constexpr int kAreaCodeHelp = 294;

class AreaCodeSetup {
 public:
  // providers: the installed providers (shown sorted).
  AreaCodeSetup(const core::GatewayState& state, std::string workFile, std::vector<std::string> providers);

  const std::vector<std::string>& Providers() const { return providers_; }
  int provider = -1;   // the chosen row of Providers()
  std::string code, cut, prefix;
  // Selects a provider by its exact name (editing a row).
  void SelectProvider(const std::string& name);

  // The caller has filled the fields: the code now shown is the one an edit
  // replaces.
  void Shown() { codeAtOpen_ = code; }
  bool OkEnabled() const { return provider >= 0 && !code.empty(); }

  // OK. False keeps the dialog open: no provider, a brace in the cut or
  // prefix, or an "=" or "[" in the code (after its box). True closes it with 1; a provider without Ext
  // has had its box and nothing was written.
  bool Save();

 private:
  const core::GatewayState& state_;
  std::string workFile_;
  std::vector<std::string> providers_;
  std::string codeAtOpen_;
};

}  // namespace qor::admin::setup
