// The test before every file access of the administrator: an open (or
// existence) test that waits while another program holds the file, and
// reports a refused file in a box with a fixed text per code.
#pragma once

#include <string>
#include <string_view>

namespace qor::core {

class GatewayState;

// How long the open test waits while the file is refused (code 5), and how
// long it sleeps between attempts.
inline constexpr long long kOpenTestWaitMs = 10000;
inline constexpr long long kOpenTestPollMs = 20;

// Open test (read, others read and write) or, with existsOnly, existence test.
// Returns the DOS code of the last attempt; 0 = usable. With showMessages a
// failure is shown in a box. With UserCacheOn, the user directory files
// (GROUP.DB, PRIV.DB, PRIV.QOR, PRIV.INT) give 0 at once.
int CheckFile(const GatewayState& state, std::string_view fileName, bool showMessages, bool existsOnly);

// The box text of an open-test failure ("" for codes without a text).
std::string CheckFileMessage(std::string_view fileName, int code);

}  // namespace qor::core
