// A scratch directory per test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace qor::platform::fs::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Native path of a name inside the directory ("a/b" for nested names).
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Creates a file (and its parent folders) with the given contents.
  void Put(const std::string& name, const std::string& contents) const;
  std::string Get(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace qor::platform::fs::testing
