// A scripted line for tests: bytes arrive at set moments of the clock in
// force (a manual clock moves to them when the module waits), and what the
// module writes is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/serial/serial.h"

namespace qor::connectors::modem::testing {

class FakeLine : public platform::serial::Line {
 public:
  // Bytes that arrive afterMs after now (each byte at that moment).
  void Feed(const std::string& bytes, std::int64_t afterMs = 0);
  // Drops every byte not read yet.
  void Discard();
  // Breaks the line: every read from now on fails.
  void Break() { broken_ = true; }
  // Every write from now on fails (the line dropped under the sending).
  void BreakWrites() { writesBroken_ = true; }
  // Called with every byte the module writes (a responder may Feed).
  void OnWrite(std::function<void(std::uint8_t)> hook) { onWrite_ = std::move(hook); }
  std::string Written() const;
  void SetRoom(bool room) { room_ = room; }

  bool CharWaiting() override;
  platform::serial::WaitResult WaitForChar(std::int64_t timeoutMs,
                                           const platform::serial::AbortSignal* abort) override;
  bool ReadChar(std::uint8_t* c) override;
  bool OutputRoom() override { return room_; }
  platform::serial::WaitResult WaitForRoom(std::int64_t timeoutMs,
                                           const platform::serial::AbortSignal* abort) override;
  bool WriteChar(std::uint8_t c) override;
  bool SetDtr(bool) override { return false; }

 private:
  struct Arrival {
    std::int64_t at;
    std::uint8_t byte;
  };
  mutable std::mutex mu_;
  std::deque<Arrival> input_;
  std::string written_;
  std::function<void(std::uint8_t)> onWrite_;
  bool broken_ = false;
  bool writesBroken_ = false;
  bool room_ = true;
};

}  // namespace qor::connectors::modem::testing
