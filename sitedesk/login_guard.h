// Failed logins counted by client address. After a few failures within a
// minute, that address's next attempts wait, longer after each failure:
// guessing a password at network speed becomes guessing a few a minute.
// The wait happens before a request gets a connection slot.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qor::sitedesk {

class LoginGuard {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr std::int64_t kWindowMs = 60000;
  static constexpr std::int64_t kLongestWaitMs = 30000;

  // The wait before the next attempt after `failures` failures: none for the
  // first few, then 2 s, 4 s, 8 s, 16 s and 30 s from then on.
  static std::int64_t WaitAfter(int failures);

  // Whether a request with credentials from address may go on at now
  // (monotonic ms): 0 yes, else the time to hold it until. One admitted
  // attempt at a time: a waiting address's next one waits for the next turn.
  std::int64_t Admit(const std::string& address, std::int64_t now);
  // The admitted attempt did not fail: its turn is given back.
  void Passed(const std::string& address, std::int64_t now);
  void Failed(const std::string& address, std::int64_t now);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastFailure = 0;
    std::int64_t nextAllowed = 0;
  };
  void Forget(std::int64_t now);

  std::mutex mu_;   // guards entries_
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qor::sitedesk
