// smtprecv from start to end: settings, service set-up, dial-up, network, the
// main loop with its console keys and stop requests, and the stop.
#pragma once

#include <string>
#include <vector>

namespace qor::transports::smtprecv {

// Runs the program with its arguments (without the program name); returns
// the process exit code.
int RunSmtpRecv(const std::vector<std::string>& args);

}  // namespace qor::transports::smtprecv
