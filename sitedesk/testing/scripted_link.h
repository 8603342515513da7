// A connection for tests: hands out scripted chunks (an empty chunk is a
// wait that times out), then reports the peer closed; keeps what is sent.
#pragma once

#include <deque>
#include <string>

#include "sitedesk/http_io.h"

namespace qor::sitedesk::testing {

class ScriptedLink : public PeerLink {
 public:
  ScriptedLink() = default;
  explicit ScriptedLink(std::deque<std::string> chunks) : chunks_(std::move(chunks)) {}

  int WaitReadable(std::int64_t) override {
    ++waits;
    if (!chunks_.empty() && chunks_.front().empty()) {
      chunks_.pop_front();
      return 0;
    }
    return 1;
  }
  long Receive(char* buf, std::size_t len) override {
    if (chunks_.empty()) return 0;
    std::string& c = chunks_.front();
    std::size_t n = c.size() < len ? c.size() : len;
    c.copy(buf, n);
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return static_cast<long>(n);
  }
  int WaitWritable(std::int64_t) override { return sendFails ? 0 : 1; }
  long Send(const char* data, std::size_t len) override {
    if (sendFails) return 0;   // a peer that takes nothing
    sent.append(data, len);
    return static_cast<long>(len);
  }
  int LastError() override { return 10054; }

  std::string sent;
  bool sendFails = false;
  int waits = 0;

 private:
  std::deque<std::string> chunks_;
};

}  // namespace qor::sitedesk::testing
