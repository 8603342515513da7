// smtpsend <channel directory>: delivers the channel's outbound Internet mail.
#include <string>
#include <vector>

#include "transports/smtpsend/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::transports::smtpsend::RunSmtpSend(args);
}
