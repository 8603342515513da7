// ccvimlnk <dir>: moves mail and directory entries between the cc:Mail
// connector's queues and cc:Mail. "D,<dir>" beside a running copy asks it
// for a session at once.
#include "connectors/lan/ccvimlnk/cc_link.h"
#include "connectors/lan/common/vim_link_window.h"
#include "platform/cmdline/usage.h"
#include "platform/qt/window_app.h"

namespace lan = qor::connectors::lan;

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: ccvimlnk <module directory> | ccvimlnk D,<module directory>"))
    return cmdline::kUsageExit;
  return lan::RunVimLink(argc, argv, lan::CcIdentity(), [](qor::core::GatewayState& state, const lan::CommandLine& line) {
    return std::make_unique<lan::CcVimLink>(state, line.baseDir);
  });
}
