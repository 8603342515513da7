// The sender program: start-up in its order, the main loop with its keys and
// stop file, and the stop.
#pragma once

#include <string>
#include <vector>

namespace qor::transports::smtpsend {

// The whole program: args[0] (when it is the only one) is the channel
// directory. Returns the exit code.
int RunSmtpSend(const std::vector<std::string>& args);

}  // namespace qor::transports::smtpsend
