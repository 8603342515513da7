/*
 * Coordinates the sender's threads: waking them early, stopping them, and handing delivery slots
 * back. Set() and Close() change the event's state under its lock and then notify, while Wait()
 * returns when it finds the event closed, a set pending, the generation changed or its time over.
 * Host lookups are retried here as well, with an eye on the end flag.
 */
#include "transports/smtpsend/context.h"

#include "platform/clock/clock.h"

namespace qor::transports::smtpsend {

namespace clk = platform::clock;

void SendNowEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
    pending_ = true;
  }
  cv_.notify_all();
}

bool SendNowEvent::Wait(std::int64_t ms) {
  std::unique_lock<std::mutex> lock(mu_);
  if (closed_) return true;
  if (pending_) {
    pending_ = false;
    return true;
  }
  // Only a set made after this point ends the wait. Comparing counts lets each waiter see it, even
  // when another has cleared pending_ first.
  std::uint64_t start = generation_;
  std::int64_t deadline = clk::MonotonicMillis() + (ms < 0 ? 0 : ms);
  ++waiters_;
  bool woke = clk::Current().WaitUntil(cv_, lock, deadline,
                                       [&] { return closed_ || generation_ != start; });
  --waiters_;
  // Set() marks itself pending even when waits are running; left standing, the mark would end the
  // next wait for a set already served.
  if (woke) pending_ = false;
  return woke;
}

void SendNowEvent::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

int SendNowEvent::Waiters() {
  std::lock_guard<std::mutex> lock(mu_);
  return waiters_;
}

bool SendNowEvent::Closed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

void SenderSlot::CloseFiles() {
  envelope.Close();
  data.Close();
}

void SenderContext::FreeSlot(int n) {
  {
    std::lock_guard<std::mutex> lock(slotMu);
    if (n >= 0 && n < kMaxSenderThreads) busy[static_cast<std::size_t>(n)] = false;
  }
  slotFreed.notify_all();
}

std::vector<int> SenderContext::BusySlots() {
  std::lock_guard<std::mutex> lock(slotMu);
  std::vector<int> out;
  for (int i = 0; i < settings.senderThreads; ++i) {
    if (busy[static_cast<std::size_t>(i)]) out.push_back(i);
  }
  return out;
}

std::optional<std::uint32_t> ResolveHost(SenderContext& ctx, std::string_view host, int* err) {
  constexpr int kTries = 4;
  int code = 0;
  for (int attempt = 1;; ++attempt) {
    std::optional<std::uint32_t> ip = ctx.resolver(host, &code);
    // The fourth failure returns without a pause, so the retries sleep 3 s at most.
    if (ip || code != platform::net::kTryAgain || attempt == kTries || ctx.Stopping()) {
      if (err != nullptr) *err = ip ? 0 : code;
      return ip;
    }
    clk::Sleep(1000);
  }
}

bool NoSuchHost(int err) {
  return err == platform::net::kHostNotFound || err == platform::net::kTryAgain ||
         err == platform::net::kNoData;
}

}  // namespace qor::transports::smtpsend
