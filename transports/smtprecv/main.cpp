// smtprecv <channel directory>: the SMTP receiving server of a gateway channel.
#include <string>
#include <vector>

#include "platform/cmdline/usage.h"
#include "transports/smtprecv/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(args, "usage: smtprecv [channel directory]")) return cmdline::kUsageExit;
  return qor::transports::smtprecv::RunSmtpRecv(args);
}
