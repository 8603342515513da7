// The administrator's command line: the gateway directory, "INI=", and the
// "-A" switches. Every parameter is tested in its normalised form (blanks
// gone, upper case); the gateway directory itself is taken as typed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qor::admin {

struct CommandLine {
  std::string gatewayDir;              // the current directory unless a parameter names one
  std::string iniFileName = "QOR3.INI";
  bool adminSwitchOn = false;          // a parameter holds "-A"
  bool createIniSwitch = false;        // -ACREATE
  bool keepGroupName = false;          // -ANORENAME or INI=
  bool multiAdmin = false;             // -AMULTIADMIN: no single-instance test
};

// Whether a name (absolute, or relative to the current directory) is an
// existing directory.
using DirectoryTest = std::function<bool(const std::string& path)>;

// currentDir: the directory the program was started in. The gateway directory
// is the last parameter that holds a "/", names an existing directory, or,
// with -ACREATE, is no switch; a relative one is taken from currentDir.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentDir,
                             const DirectoryTest& isDirectory = {});

}  // namespace qor::admin
