/*
 * Hands the arguments after the program name to RunLnVim32, unless an unknown option ends the run
 * with the usage code.
 */
#include <string>
#include <vector>

#include "platform/cmdline/usage.h"
#include "connectors/lan/lnvim32/lnvim32.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(args, "usage: lnvim32 [connector directory]")) return cmdline::kUsageExit;
  return qor::connectors::lan::RunLnVim32(args);
}
