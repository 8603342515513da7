// A scratch directory for one test, removed at its end, with the few file
// helpers the sender's tests use.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::transports::smtpsend::testing {

class TestDir {
 public:
  const std::string& Path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, const std::string& text) const { dir_.Put(name, text); }
  std::string Read(const std::string& name) const { return dir_.Get(name); }
  bool Has(const std::string& name) const { return platform::fs::Exists(File(name)); }
  void MakeDir(const std::string& name) const { platform::fs::MakeDirectories(File(name)); }
  // Names in the directory (or in its folder sub), sorted.
  std::vector<std::string> Names(const std::string& sub = std::string()) const {
    std::vector<std::string> out;
    for (const platform::fs::DirEntry& e :
         platform::fs::FindFiles(sub.empty() ? Path() : File(sub), "*")) {
      out.push_back(e.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  platform::fs::testing::ScratchDir dir_;
};

}  // namespace qor::transports::smtpsend::testing
