/*
 * Plays the far side of a serial line from a queue of timed bytes. Feed fills the queue, the waits
 * sleep on the platform clock until its front byte is due, and ReadChar takes that byte.
 */
#include "connectors/modem/common/testing/fake_line.h"

#include <algorithm>

#include "platform/clock/clock.h"

namespace qor::connectors::modem::testing {

namespace clk = platform::clock;
using platform::serial::WaitResult;

void FakeLine::Feed(const std::string& bytes, std::int64_t afterMs) {
  std::lock_guard<std::mutex> lock(mu_);
  std::int64_t at = clk::MonotonicMillis() + afterMs;
  // The queue keeps the order of feeding: a byte fed later with an earlier moment still waits
  // behind those before it.
  for (char b : bytes) input_.push_back({at, static_cast<std::uint8_t>(b)});
}

void FakeLine::Discard() {
  std::lock_guard<std::mutex> lock(mu_);
  input_.clear();
}

std::string FakeLine::Written() const {
  std::lock_guard<std::mutex> lock(mu_);
  return written_;
}

bool FakeLine::CharWaiting() {
  // A broken line counts as ready, so a waiting module goes on to ReadChar and meets the failure
  // there.
  if (broken_) return true;
  std::lock_guard<std::mutex> lock(mu_);
  return !input_.empty() && input_.front().at <= clk::MonotonicMillis();
}

WaitResult FakeLine::WaitForChar(std::int64_t timeoutMs, const platform::serial::AbortSignal* abort) {
  if (abort && abort->IsSet()) return WaitResult::kAborted;
  if (CharWaiting()) return WaitResult::kReady;
  std::int64_t step = timeoutMs;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Sleeps only up to the next arrival: with a timeout of 1000 and a byte due in 200, the step
    // is 200.
    if (!input_.empty()) step = std::min(step, input_.front().at - clk::MonotonicMillis());
  }
  if (step > 0) clk::Sleep(step);
  return CharWaiting() ? WaitResult::kReady : WaitResult::kTimeout;
}

bool FakeLine::ReadChar(std::uint8_t* c) {
  if (broken_) return false;
  std::lock_guard<std::mutex> lock(mu_);
  if (input_.empty()) return false;
  *c = input_.front().byte;
  input_.pop_front();
  return true;
}

WaitResult FakeLine::WaitForRoom(std::int64_t timeoutMs, const platform::serial::AbortSignal* abort) {
  if (abort && abort->IsSet()) return WaitResult::kAborted;
  if (room_) return WaitResult::kReady;
  clk::Sleep(timeoutMs);
  return room_ ? WaitResult::kReady : WaitResult::kTimeout;
}

bool FakeLine::WriteChar(std::uint8_t c) {
  if (writesBroken_) return false;
  std::function<void(std::uint8_t)> hook;
  {
    std::lock_guard<std::mutex> lock(mu_);
    written_ += static_cast<char>(c);
    // The hook is copied under the lock and called after it is released, since a responder that
    // calls Feed takes the same mutex.
    hook = onWrite_;
  }
  if (hook) hook(c);
  return true;
}

}  // namespace qor::connectors::modem::testing
