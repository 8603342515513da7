/*
 * Gives a test a uniquely named directory under the temp directory and deletes the tree when the
 * object goes. The other methods resolve their names against path_, which is fixed at
 * construction. Setup and write failures throw, whereas cleanup ignores errors.
 */
#include "platform/testing/scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fs/fs.h"

namespace qor::platform::fs::testing {

ScratchDir::ScratchDir() {
  std::string tmpl = TempDirectory() + "/qor-fs-test-XXXXXX";
  // mkdtemp replaces the X characters in the string's own buffer, so tmpl holds the real path
  // afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // Passing an error code keeps the filesystem calls from throwing out of the destructor on
  // failure.
  std::error_code ec;
  // Read-only entries do not stop removal of their folder; restore anyway.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

void ScratchDir::Write(std::string_view name, std::string_view contents) const {
  const std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ScratchDir::Read(std::string_view name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  // A file that did not open yields no characters, which is how a missing file reads as empty.
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::Has(std::string_view name) const { return Exists(File(name)); }

void ScratchDir::MakeDir(std::string_view name) const { MakeDirectories(File(name)); }

std::vector<std::string> ScratchDir::Names(std::string_view sub) const {
  std::vector<std::string> out;
  for (const DirEntry& e : FindFiles(sub.empty() ? Path() : File(sub), "*")) out.push_back(e.name);
  // Sorted so that tests can compare whole lists without depending on directory order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qor::platform::fs::testing
