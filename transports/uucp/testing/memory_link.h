// A data link over two byte strings, and a logger that keeps its lines, for
// the tests of protocol t and the session.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "transports/uucp/data_link.h"

namespace qor::transports::uucp::testing {

class LineLog : public UucpLogger {
 public:
  void LogText(int level, std::string text) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines.emplace_back(level, std::move(text));
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; });
  }
  bool Contains(const std::string& fragment) {
    std::lock_guard<std::mutex> lock(mu_);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.second.find(fragment) != std::string::npos; });
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mu_);
    std::string s;
    for (const auto& l : lines) s += std::to_string(l.first) + " " + l.second + "\n";
    return s;
  }
  std::vector<std::pair<int, std::string>> lines;

 private:
  std::mutex mu_;
};

class MemoryLink : public CDataLink {
 public:
  MemoryLink(const UucpSettings& s, UucpLogger& log) : CDataLink(s, log) {}
  std::string in;    // what the peer sends us
  std::string out;   // what we sent
  // When set, in becomes readable only after this many bytes were sent.
  std::size_t holdInputUntilSent = 0;

  int WaitReadable(bool, bool, bool) override {
    if (out.size() < holdInputUntilSent) return 0;
    return in.empty() ? 0 : 1;
  }
  std::size_t ReceiveBuffer(void* buffer, std::size_t length) override {
    if (in.size() < length) {
      in.clear();
      return 0;
    }
    std::memcpy(buffer, in.data(), length);
    in.erase(0, length);
    return length;
  }
  std::size_t SendBuffer(const void* buffer, std::size_t length) override {
    out.append(static_cast<const char*>(buffer), length);
    return length;
  }
};

}  // namespace qor::transports::uucp::testing
