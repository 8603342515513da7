// A scratch directory per test, removed with everything in it afterwards,
// and the file helpers tests use in it. Every floor's tests use this one type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::fs::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // Native path of a name inside the directory ("a/b" for nested names).
  std::string File(std::string_view name) const;
  // Creates a file (and its parent folders) with the given contents.
  void Write(std::string_view name, std::string_view contents) const;
  // A file's contents; empty when there is none.
  std::string Read(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Creates a folder (and its parent folders).
  void MakeDir(std::string_view name) const;
  // Names in the directory (or in its folder sub), sorted.
  std::vector<std::string> Names(std::string_view sub = {}) const;

 private:
  std::string path_;
};

}  // namespace qor::platform::fs::testing
