// An environment variable set (or removed) for a test's scope; the old value
// is back however the test ends. Tests change the environment only this way.
#pragma once

#include <optional>
#include <string>

namespace qor::platform::testing {

class ScopedEnv {
 public:
  // Sets name to value; with std::nullopt the variable is removed.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace qor::platform::testing
