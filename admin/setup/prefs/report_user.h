// The gateway address a user picker puts into a report field: the chosen
// user's primary gateway address, in the ANSI code page, cut to 251.
#pragma once

#include <cstdint>
#include <string>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

// Empty for a user without a gateway address or a record that cannot be read.
std::string ReportAddressOf(core::GatewayState& state, std::int32_t user);

}  // namespace qor::admin::setup
