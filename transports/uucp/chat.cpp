/*
 * Cuts a login script into tokens at blanks and quotes, then pairs them in order as expected text
 * and text to send. Login marks are replaced while pairing, after the cutting, so blanks or quotes
 * in a password cannot split it.
 */
#include "transports/uucp/chat.h"

#include "platform/text/text.h"

namespace qor::transports::uucp {

std::vector<ExpectSendPair> ParseChatScript(std::string_view script, const ChatLogins& logins,
                                            std::size_t* dropped) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  for (char c : script) {
    if (c == ' ' && token.empty()) continue;   // also inside quotes
    if (!quoted) {
      if (c == '"') {
        quoted = true;
        token.clear();
      } else if (c == ' ') {
        tokens.push_back(token);
        token.clear();
      } else {
        token += c;
      }
    } else if (c == '"') {
      // Keeping the empty token lets "" stand for an empty text without shifting the pairs behind
      // it.
      tokens.push_back(token);   // stored even when empty
      token.clear();
      quoted = false;
    } else {
      token += c;
    }
  }
  // Takes the last token when no blank or closing quote follows it.
  if (!token.empty()) tokens.push_back(token);

  std::vector<ExpectSendPair> pairs;
  std::size_t extra = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
    if (pairs.size() == kMaxChatPairs) {
      ++extra;
      continue;
    }
    ExpectSendPair p{tokens[i], tokens[i + 1], false};
    // Compared as a whole token, so $U12 stays as written.
    std::string key = platform::text::UpperAscii(p.send);
    if (key == "$U1") {
      p.send = logins.userId1;
    } else if (key == "$U2" || key == "$I2") {   // the setup form writes $u2
      p.send = logins.userId2;
    } else if (key == "$P1") {
      p.send = logins.pw1;
      p.secret = true;
    } else if (key == "$P2") {
      p.send = logins.pw2;
      p.secret = true;
    }
    pairs.push_back(std::move(p));
  }
  if (dropped) *dropped = extra;
  return pairs;
}

}  // namespace qor::transports::uucp
