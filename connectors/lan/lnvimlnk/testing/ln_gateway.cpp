/*
 * Builds a scratch connector directory LN with queues, settings and a domain map, and beside it a
 * message store and a run folder. The constructor sets QOR_VIM_STORE and QOR_RUNTIME_DIR before it
 * runs the store tool. After that, tests name files relative to LN, while VimStore works on the
 * store directly.
 */
#include "connectors/lan/lnvimlnk/testing/ln_gateway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::connectors::lan::testing {

namespace fs = platform::fs;

LnGateway::LnGateway(int interval, const std::string& extra, const std::vector<std::string>& storeInit) {
  dir_ = root_.File("LN");
  store_ = root_.File("store");
  fs::MakeDirectories(root_.File("LN/IN"));
  fs::MakeDirectories(root_.File("LN/OUT"));
  fs::MakeDirectories(root_.File("run"));
  runtimeEnv_.emplace("QOR_RUNTIME_DIR", root_.File("run"));
  storeEnv_.emplace("QOR_VIM_STORE", store_);
  std::string identity(256, '\0');
  // Entry i holds i, so a look-up hands every byte back unchanged and tests can compare texts
  // exactly.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<char>(i);
  root_.Write("LN/UNIX.ICV", identity);
  root_.Write("LN/UNIX.OCV", identity);
  root_.Write("LN/PO.MAP", "OTHER=ELSEWHERE\r\nREAL=Notes Gate\r\n");
  const std::string ini = "[XQTStartup]\r\nTZ=+0000\r\n\r\n[NOTES]\r\nDir=" + dir_ +
                          "\r\nGateName=NOTESGATE {notes}\r\nQOR=QOR.NSF\r\nPW=secret\r\nInt=" + std::to_string(interval) +
                          "\r\n" + extra + "\r\n";
  root_.Write("LN/QORLN.INI", ini);
  root_.Write("LN/QOR3.INI", ini);
  std::vector<std::string> init{"init", store_, "--flavour", "notes", "--user", "QOR:secret"};
  init.insert(init.end(), storeInit.begin(), storeInit.end());
  VimStore(init);
  // Gives the database named by QOR= a file even when a test delivers no mail to it.
  fs::WriteFileAtomic(store_ + "/QOR.NSF", "");
}

// Members go in reverse order, so both environment settings end before root_, which holds the
// folders they name.
LnGateway::~LnGateway() = default;

void LnGateway::Put(const std::string& name, const std::string& contents) const { root_.Write("LN/" + name, contents); }
std::string LnGateway::Get(const std::string& name) const { return root_.Read("LN/" + name); }
bool LnGateway::Has(const std::string& name) const { return fs::Exists(root_.File("LN/" + name)); }

std::string LnGateway::VimStore(const std::vector<std::string>& args) const {
  // The tool's output file lies outside LN and cannot turn up among the connector's files.
  return RunVimStore(args, root_.File("vimstore.out"));
}

std::vector<std::string> LnGateway::Files(const std::string& sub, const std::string& pattern) const {
  return SortedFiles(root_.File("LN/" + sub), pattern);
}

std::vector<std::string> LnGateway::Inbound() const {
  std::vector<std::string> texts;
  for (const std::string& n : Files("IN", "QOR*.TMP")) texts.push_back(Get("IN/" + n));
  return texts;
}

}  // namespace qor::connectors::lan::testing
