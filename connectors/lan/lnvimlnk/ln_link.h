// The 16-bit Notes connector on the shell of the 16-bit connectors: its
// settings, the one gateway session it keeps for its life, the mail session
// (Notes into the gateway, the gateway into Notes, routing of sent mail to
// the server's mail box) and the directory exchange.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/lan/common/message_export.h"
#include "connectors/lan/common/message_file.h"
#include "connectors/lan/common/notes_directory.h"
#include "connectors/lan/common/vim_link_shell.h"
#include "platform/vim/vim.h"

namespace qor::connectors::lan {

inline constexpr const char* kLnTitle = "QORW Lotus Notes 3.11";
ShellIdentity LnIdentity();

struct LnSettings {
  std::string dir;
  std::string qor;
  std::string pw;
  int interval = 5;
  std::string rtfFile = "MSG.RTF";
  std::string names;
  std::string syncNames;
  std::string mailbox;
  std::string mailboxNew;
  std::string gateName;
};
// False when the text has no [NOTES] section.
bool ParseLnSettings(std::string_view text, LnSettings* settings);
// The Notes domain of the gateway's post office: the left side of the PO.MAP
// line whose right side is the gate name, else the gate name.
std::string RealDomain(std::string_view poMap, std::string_view gateName);
// A routing recipient no To, cc or bc recipient matched, as it comes in.
std::string UnmatchedRoutingAddress(std::string_view address, std::string_view realDomain);
// Whether a recipient and a routing entry are the same address: one a prefix
// of the other, both normalised.
bool RoutingMatches(std::string_view recipient, std::string_view entry);

class LnVimLink : public VimLinkShell {
 public:
  LnVimLink(core::GatewayState& state, std::string baseDir);

  const LnSettings& Settings() const { return settings_; }
  const std::string& Domain() const { return realDomain_; }
  void RunMailSession();
  void ExportMessages();   // Notes into the gateway
  void ImportMessages();   // the gateway into Notes
  void EmptyLocalMailBox(const std::string& name);
  void ExportDirectory();
  void ImportDirectory();

 protected:
  bool ReadConnectorSettings() override;
  void LaterTick() override;
  void OnRunNow() override { runNow_ = true; }
  void Terminate() override;

 private:
  std::string Dir(std::string_view name) const;
  bool OpenSession(platform::vim::Status* status);
  ExportRules MessageExportRules();
  // The blocks of one outbound file; false when none was sent.
  bool ImportFile(const std::string& path, const std::vector<OutboundMessage>& blocks, bool* keptAll);
  // problems: why a block that is kept could not go.
  bool ImportOne(const OutboundMessage& message, const std::string& fileName, std::vector<std::string>* sentFiles,
                 std::vector<std::string>* problems);
  void RouteToServer();
  // Whether the local mail box holds anything to route (a box nothing was
  // sent into yet is not there).
  bool LocalMailWaiting();

  std::string baseDir_;
  LnSettings settings_;
  std::string realDomain_;
  platform::vim::Vim vim_{platform::vim::Flavour::kNotes};
  platform::vim::Handle session_ = 0;
  bool vimUp_ = false;
  bool napiUp_ = false;
  bool busy_ = false;
  bool runNow_ = false;
  // The directory exchange; the book's mode it keeps lasts the program's life.
  NotesDirectory directory_{vim_, NotesConnector::kLnVimLnk, [this](const std::string& l) { WriteLogLine(l); }};
  // Messages already handled or refused in this session.
  std::set<platform::vim::Reference> handled_;
};

}  // namespace qor::connectors::lan
