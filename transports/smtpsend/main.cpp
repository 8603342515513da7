// smtpsend <channel directory>: delivers the channel's outbound Internet mail.
#include <string>
#include <vector>

#include "platform/cmdline/usage.h"
#include "transports/smtpsend/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(args, "usage: smtpsend [channel directory]")) return cmdline::kUsageExit;
  return qor::transports::smtpsend::RunSmtpSend(args);
}
