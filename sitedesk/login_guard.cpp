/*
 * Keeps one entry per client address with its failure count and the earliest time of its next
 * attempt. A caller asks Admit first, then reports the outcome with Passed or Failed; one mutex
 * covers each call.
 */
#include "sitedesk/login_guard.h"

#include <algorithm>

namespace qor::sitedesk {

namespace {
// Addresses kept before the quiet ones are forgotten.
constexpr std::size_t kMaxEntries = 4096;
}  // namespace

std::int64_t LoginGuard::WaitAfter(int failures) {
  if (failures < kFreeFailures) return 0;
  // Five failures give 1 doubling, 2000 ms; nine give 5, 32000 ms, cut to 30000. The limit of 5
  // also keeps the shift from overflowing.
  const int doublings = std::min(failures - kFreeFailures + 1, 5);
  return std::min<std::int64_t>(kLongestWaitMs, std::int64_t(1000) << doublings);
}

void LoginGuard::Forget(std::int64_t now) {
  if (entries_.size() < kMaxEntries) return;
  std::erase_if(entries_, [&](const auto& e) { return now - e.second.lastFailure > kWindowMs; });
}

std::int64_t LoginGuard::Admit(const std::string& address, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(address);
  if (it == entries_.end()) return 0;
  Entry& e = it->second;
  if (now - e.lastFailure > kWindowMs) {
    entries_.erase(it);
    return 0;
  }
  if (e.failures < kFreeFailures) return 0;
  if (now < e.nextAllowed) return e.nextAllowed;
  // Taken as if it failed; the others from this address wait behind it.
  e.nextAllowed = now + WaitAfter(e.failures + 1);
  return 0;
}

void LoginGuard::Passed(const std::string& address, std::int64_t) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(address);
  if (it == entries_.end() || it->second.failures < kFreeFailures) return;
  Entry& e = it->second;
  // Back to the time set by the last failure, 1000 + 2000 = 3000 in that example; the failure
  // count stays.
  e.nextAllowed = e.lastFailure + WaitAfter(e.failures);
}

void LoginGuard::Failed(const std::string& address, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  Forget(now);
  Entry& e = entries_[address];
  if (e.failures > 0 && now - e.lastFailure > kWindowMs) e = Entry{};
  ++e.failures;
  e.lastFailure = now;
  // max keeps a later turn already set by Admit from being moved forward.
  e.nextAllowed = std::max(e.nextAllowed, now + WaitAfter(e.failures));
}

}  // namespace qor::sitedesk
