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

// A relative directory is taken from the directory the program started in.
std::string Resolved(const std::string& currentDir, const std::string& dir) {
  if (dir.empty() || dir.front() == '/') return dir;
  std::string base = DirectoryAsTyped(currentDir);
  if (dir == ".") return base;
  return base == "/" ? "/" + dir : base + "/" + dir;
}

bool IsSwitch(const std::string& normalised) {
  return normalised.starts_with("-") || normalised.find("INI=") != std::string::npos;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentDir,
                             const DirectoryTest& isDirectory) {
  CommandLine cl;
  cl.gatewayDir = DirectoryAsTyped(currentDir);
  bool create = false;
  for (const std::string& arg : args)
    if (core::NormalisedKey(arg).find("-ACREATE") != std::string::npos) create = true;
  for (const std::string& arg : args) {
    const std::string n = core::NormalisedKey(arg);
    const std::string typed = DirectoryAsTyped(arg);
    // On Linux a directory is a parameter that holds a "/", names an existing
    // directory, or, for a gateway yet to be made, any other parameter beside
    // -ACREATE.
    if (n.find('/') != std::string::npos) {
      cl.gatewayDir = n.find("INI=") != std::string::npos ? typed : Resolved(currentDir, typed);
    } else if (!typed.empty() && !IsSwitch(n) &&
               (create || (isDirectory && isDirectory(Resolved(currentDir, typed))))) {
      cl.gatewayDir = Resolved(currentDir, typed);
    }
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
