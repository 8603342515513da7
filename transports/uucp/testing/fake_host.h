// A scripted UUCP host on a loopback port for the tests: it accepts one call
// and runs the test's script over it with helpers for the wire units.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"

namespace qor::transports::uucp::testing {

class HostConn {
 public:
  explicit HostConn(platform::net::Socket& s) : s_(s) {}
  bool SendRaw(const std::string& bytes);
  bool SendHandshake(const std::string& text);      // DLE text NUL
  // Reads DLE ... NUL; skips bytes before DLE. False on close/time-out.
  bool ReadHandshake(std::string* text);
  bool SendCommand(const std::string& text);        // NUL-padded to 512
  bool ReadCommand(std::string* text);              // one 512-byte block
  bool SendBlock(const std::string& data);          // length + data
  // Reads blocks up to the end-of-file block.
  bool ReadFile(std::string* data);
  bool ReadExactly(std::size_t n, std::string* out);
  // Reads until the text ends with what (raw bytes, for the chat).
  bool ReadUntil(const std::string& what, std::string* got = nullptr);
  // The standard host side of the initial handshake; "" when it went well.
  std::string Accept(const std::string& rok = "ROK", const std::string& protocols = "Pgt");

 private:
  platform::net::Socket& s_;
};

class FakeHost {
 public:
  using Script = std::function<void(HostConn& conn)>;
  explicit FakeHost(Script script);
  ~FakeHost();
  std::uint16_t Port() const { return port_; }
  // Waits for the script to end (up to ms).
  bool Wait(std::int64_t ms);
  // Notes the script keeps for the test.
  void Note(const std::string& text);
  std::vector<std::string> Notes();

 private:
  platform::net::Socket listener_;
  std::uint16_t port_ = 0;
  Script script_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  std::vector<std::string> notes_;
  std::thread thread_;
};

}  // namespace qor::transports::uucp::testing
