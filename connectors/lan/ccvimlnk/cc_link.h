// The cc:Mail connector on the 16-bit shell: its settings, the mail session
// (cc:Mail into the gateway, then the gateway into cc:Mail) and the
// directory exchange on the administrator's triggers.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/lan/ccvimlnk/cc_names.h"
#include "connectors/lan/common/message_export.h"
#include "connectors/lan/common/message_file.h"
#include "connectors/lan/common/vim_link_shell.h"
#include "platform/vim/vim.h"

namespace qor::connectors::lan {

inline constexpr const char* kCcTitle = "QOR cc:Mail VIM Release 3.11";
ShellIdentity CcIdentity();

class CcVimLink : public VimLinkShell {
 public:
  CcVimLink(core::GatewayState& state, std::string baseDir);

  const CcSettings& Settings() const { return settings_; }
  void RunMailSession();
  void ExportMessages();   // cc:Mail into the gateway
  void ImportMessages();   // the gateway into cc:Mail
  // fromSession: called by the mail session, which also retries triggers
  // whose job failed before.
  void CheckDirSyncTriggers(bool fromSession);
  bool ExportDirectory();
  bool ImportDirectory(const std::string& file);

 protected:
  bool ReadConnectorSettings() override;
  void LaterTick() override;
  void Terminate() override;

 private:
  enum class Outcome { kSent, kKept, kStopPass };
  std::string Dir(std::string_view name) const;
  std::string In(std::string_view text) const;
  std::string Out(std::string_view text) const;
  bool OpenGatewaySession(platform::vim::Handle* session, platform::vim::Status* status);
  // Takes what a run that was ended left in the queues.
  void SweepAtStart();
  ExportRules MessageExportRules();
  // problems: why a message that is kept could not go.
  Outcome ImportOne(platform::vim::Handle session, const OutboundMessage& message, const std::string& fileName,
                    std::vector<std::string>* sentFiles, std::vector<std::string>* problems);

  std::string baseDir_;
  CcSettings settings_;
  platform::vim::Vim vim_{platform::vim::Flavour::kCcMail};
  bool vimUp_ = false;
  bool busy_ = false;          // a directory exchange runs
  bool exportRetry_ = false;   // a failed job waits for the next mail session
  bool importRetry_ = false;
  // Messages of this session's mailbox pass already handled or refused.
  std::set<platform::vim::Reference> handled_;
};

}  // namespace qor::connectors::lan
