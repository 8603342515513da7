// lnvimlnk <dir>: moves mail and directory entries between the Notes
// connector's queues and Notes; on a workstation it routes the sent mail
// from the local mail box to the server's. "D,<dir>" beside a running copy
// asks it for a session at once.
#include "connectors/lan/common/vim_link_window.h"
#include "connectors/lan/lnvimlnk/ln_link.h"
#include "platform/cmdline/usage.h"
#include "platform/qt/window_app.h"

namespace lan = qor::connectors::lan;

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: lnvimlnk <module directory> | lnvimlnk D,<module directory>"))
    return cmdline::kUsageExit;
  return lan::RunVimLink(argc, argv, lan::LnIdentity(), [](qor::core::GatewayState& state, const lan::CommandLine& line) {
    return std::make_unique<lan::LnVimLink>(state, line.baseDir);
  });
}
