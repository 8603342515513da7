/*
 * Checks the command line and, unless it holds an unknown option, runs the server and returns its
 * result.
 */
#include <string>
#include <vector>

#include "platform/cmdline/usage.h"
#include "sitedesk/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(args, "usage: sitedesk [gateway directory]")) return cmdline::kUsageExit;
  return qor::sitedesk::RunSitedesk(args);
}
