// The administrator's command line: the gateway directory, "INI=", and the
// "-A" switches. Every parameter is tested in its normalised form (blanks
// gone, upper case); the gateway directory itself is taken as typed.
#pragma once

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

// currentDir: the directory the program was started in.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& currentDir);

}  // namespace qor::admin
