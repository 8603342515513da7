#include "admin/console/command_line.h"

#include "core/normalise.h"

namespace qor::admin {

namespace {

// Quotes gone and trailing separators off; the root stays the root.
std::string DirectoryAsTyped(const std::string& typed) {
  std::string dir;
  for (char c : typed)
    if (c != '"') dir += c;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentDir) {
  CommandLine cl;
  cl.gatewayDir = DirectoryAsTyped(currentDir);
  for (const std::string& arg : args) {
    const std::string n = core::NormalisedKey(arg);
    // On Linux a directory is a parameter that holds a "/" (absolute or not).
    if (n.find('/') != std::string::npos) cl.gatewayDir = DirectoryAsTyped(arg);
    if (std::size_t ini = n.find("INI="); ini != std::string::npos) {
      cl.iniFileName = n.substr(n.find('=') + 1, 12);
      cl.keepGroupName = true;
    }
    if (n.find("-A") != std::string::npos) {
      cl.adminSwitchOn = true;
      std::string word = n.size() > 2 ? n.substr(2) : std::string();
      if (word == "CREATE") cl.createIniSwitch = true;
      if (word == "NORENAME") cl.keepGroupName = true;
      if (n.starts_with("-A") && word == "MULTIADMIN") cl.multiAdmin = true;
    }
  }
  return cl;
}

}  // namespace qor::admin
