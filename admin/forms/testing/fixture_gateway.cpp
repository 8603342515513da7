/*
 * Sets up a scratch gateway directory for tests, optionally filled from the fixture tree, and
 * gives access to its files and to the qorusers program. File turns a gateway name into a full
 * path, and Read and Write both go through it.
 */
#include "admin/forms/testing/fixture_gateway.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin::testing {

namespace fs = platform::fs;

std::int32_t AppendBareUser(core::UserDirectory& d) {
  core::UserRecord r;
  core::InitUserRecord(r, false);
  d.UserFile.Reset();
  const std::int32_t n = d.UserFile.Size();
  // The user's number is the record's place: with 5 records, 0 to 4, the new one gets 5 and is
  // written at the end.
  r.SetId(n);
  d.UserFile.Seek(n);
  EXPECT_EQ(d.UserFile.Write(r), 0);
  d.UserFile.Close();
  return n;
}

void CopyTree(const std::string& from, const std::string& to) {
  fs::MakeDirectories(to);
  for (const fs::DirEntry& e : fs::FindFiles(from, "*")) {
    // Following these two entries would make the recursion run without end.
    if (e.name == "." || e.name == "..") continue;
    std::string src = from + "/" + e.name, dst = to + "/" + e.name;
    if (e.is_directory) {
      CopyTree(src, dst);
    } else {
      std::string data;
      // A failed ASSERT returns from this call only; a calling CopyTree goes on with its next
      // entry.
      ASSERT_EQ(fs::ReadFile(src, &data), 0) << src;
      ASSERT_EQ(fs::WriteFileAtomic(dst, data), 0) << dst;
    }
  }
}

std::string BinDir() { return platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin"); }

std::string ArtifactsDir() {
  std::string dir = fs::DirName(BinDir()) + "/tests/artifacts";
  fs::MakeDirectories(dir);
  return dir;
}

FixtureGateway::FixtureGateway(bool fixture) {
  path_ = dir_.File("gateway");
  fs::MakeDirectories(path_);
  if (fixture) CopyTree(core::testing::SourcePath("tests/fixtures/gateway"), path_);
}

FixtureGateway::~FixtureGateway() = default;

std::string FixtureGateway::File(std::string_view name) const {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  return path_ + "/" + n;
}

std::string FixtureGateway::Read(std::string_view name) const {
  std::string text;
  fs::ReadFile(File(name), &text);
  return text;
}

void FixtureGateway::Write(std::string_view name, std::string_view text) const {
  fs::MakeDirectories(fs::DirName(File(name)));
  ASSERT_EQ(fs::WriteFileAtomic(File(name), text), 0);
}

int FixtureGateway::QorUsers(const std::string& args) const {
  std::vector<std::string> argv{BinDir() + "/qorusers"};
  std::string cur;
  for (char c : args) {
    // Spaces only separate: a run of them yields no empty argument, and quotes have no special
    // meaning.
    if (c == ' ') {
      if (!cur.empty()) argv.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) argv.push_back(cur);
  // Replaced after the split, so a directory path with spaces stays one argument. Only an argument
  // that is exactly "@GW" is replaced.
  for (std::string& a : argv)
    if (a == "@GW") a = path_;
  auto r = platform::kernel::RunProcess(argv, 120000);
  // -1 stands for a program that did not start.
  return r.started ? r.exitCode : -1;
}

}  // namespace qor::admin::testing
