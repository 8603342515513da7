/*
 * Builds a throwaway connector directory with a message store beside it, and runs the vimstore
 * program to fill and inspect that store. The constructor leaves everything ready for a connector
 * to start on: folders, tables, settings and an initialised store. Tests then place files by name
 * below CC, let a connector work, and read back files or vimstore's output. Each gateway has its
 * own scratch root and runtime directory, so tests do not meet each other's files.
 */
#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::connectors::lan::testing {

namespace fs = platform::fs;

std::string BinPath(const std::string& program) {
  return platform::kernel::GetEnv("QOR_BIN_DIR").value_or("build/bin") + "/" + program;
}

CcGateway::CcGateway(int interval, const std::string& extra) {
  dir_ = root_.File("CC");
  store_ = root_.File("store");
  fs::MakeDirectories(root_.File("CC/IN"));
  fs::MakeDirectories(root_.File("CC/OUT"));
  fs::MakeDirectories(root_.File("run"));
  // Set before any program is started, because a child process takes its environment at the start.
  // Connectors of this test thus use the scratch runtime directory.
  runtimeEnv_.emplace("QOR_RUNTIME_DIR", root_.File("run"));
  std::string identity(256, '\0');
  // Byte i holds the value i, so a lookup in either table gives back the byte that went in.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<char>(i);
  root_.Write("CC/UNIX.ICV", identity);
  root_.Write("CC/UNIX.OCV", identity);
  // [CCMAIL] has to stay the last section, because the extra lines are simply appended and belong
  // to whichever section comes last.
  const std::string ini = "[XQTStartup]\r\nTZ=+0000\r\n\r\n[SMTP]\r\nGateName=INTERNET {smtp}\r\n\r\n[CCMAIL]\r\nDir=" + dir_ +
                          "\r\nGateName=HQ {cc}\r\nGateName=HQ2\r\nccDir=" + store_ + "\r\nQOR=QOR\r\nPW=secret\r\nInt=" +
                          std::to_string(interval) + "\r\n" + extra;
  root_.Write("CC/QOR3.INI", ini);
  root_.Write("CC/QORCC.INI", ini);
  VimStore({"init", store_, "--flavour", "ccmail", "--user", "QOR:secret", "--user", "HQ:secret"});
}

CcGateway::~CcGateway() = default;

void CcGateway::Put(const std::string& name, const std::string& contents) const { root_.Write("CC/" + name, contents); }
std::string CcGateway::Get(const std::string& name) const { return root_.Read("CC/" + name); }
bool CcGateway::Has(const std::string& name) const { return fs::Exists(root_.File("CC/" + name)); }

std::string RunVimStore(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> argv{BinPath("vimstore")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string cmd;
  for (const std::string& a : argv) {
    std::string q;
    // Each argument is put in single quotes for the shell, and a quote inside it closes, escapes
    // and reopens them: it's becomes 'it'\''s'. Blanks and dollar signs thus arrive unchanged.
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'" + q + "' ";
  }
  // The shell is there for the redirection: the output goes to a file that is read back
  // afterwards.
  platform::kernel::ProcessResult r = platform::kernel::RunProcess({"/bin/sh", "-c", cmd + "> '" + out + "'"}, 30000);
  EXPECT_EQ(r.exitCode, 0) << cmd;
  std::string text;
  fs::ReadFile(out, &text);
  return text;
}

std::vector<std::string> SortedFiles(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::FindFiles(dir, pattern)) names.push_back(e.name);
  // Sorted so that tests can compare whole lists whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CcGateway::VimStore(const std::vector<std::string>& args) const {
  // Each call overwrites the same output file, so calls on one gateway must not overlap.
  return RunVimStore(args, root_.File("vimstore.out"));
}

std::vector<std::string> CcGateway::Files(const std::string& sub, const std::string& pattern) const {
  return SortedFiles(root_.File("CC/" + sub), pattern);
}

}  // namespace qor::connectors::lan::testing
