// The login chat: pairs of an expected text and a text to send, parsed from
// the Systems setting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::transports::uucp {

struct ExpectSendPair {
  std::string expect;
  std::string send;
  bool secret = false;   // the send text is a password: never logged
};

constexpr std::size_t kMaxChatPairs = 200;

struct ChatLogins {
  std::string userId1, pw1, userId2, pw2;
};

// Parses the script and replaces the send texts $U1, $U2 (also spelt $I2),
// $P1 and $P2 (any case) by the logins. At most kMaxChatPairs pairs are kept; *dropped (when
// given) counts the pairs beyond.
std::vector<ExpectSendPair> ParseChatScript(std::string_view script, const ChatLogins& logins,
                                            std::size_t* dropped = nullptr);

}  // namespace qor::transports::uucp
