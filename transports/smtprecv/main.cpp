// smtprecv <channel directory>: the SMTP receiving server of a gateway channel.
#include <string>
#include <vector>

#include "transports/smtprecv/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::transports::smtprecv::RunSmtpRecv(args);
}
