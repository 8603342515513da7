#include "admin/console/command_line.h"

#include <gtest/gtest.h>

namespace qor::admin {
namespace {

TEST(CommandLine, TheCasesOfTheParameters) {
  struct Case {
    std::vector<std::string> args;
    std::string dir, ini;
    bool admin, create, keep, multi;
  } cases[] = {
      {{}, "/start", "QOR3.INI", false, false, false, false},
      // The last directory wins; quotes and trailing separators go.
      {{"/srv/one", "\"/srv/two/\""}, "/srv/two", "QOR3.INI", false, false, false, false},
      {{"/srv/gw//"}, "/srv/gw", "QOR3.INI", false, false, false, false},
      // A relative directory is taken from the start directory.
      {{"relative/gw"}, "/start/relative/gw", "QOR3.INI", false, false, false, false},
      {{"./gw1/"}, "/start/./gw1", "QOR3.INI", false, false, false, false},
      // A bare name is the directory when it names one that exists...
      {{"gw1"}, "/start/gw1", "QOR3.INI", false, false, false, false},
      {{"nosuchgw"}, "/start", "QOR3.INI", false, false, false, false},
      // ...or, with -ACREATE in any place, when it is no switch.
      {{"newgw", "-ACREATE"}, "/start/newgw", "QOR3.INI", true, true, false, false},
      {{"-ACREATE", "newgw"}, "/start/newgw", "QOR3.INI", true, true, false, false},
      {{"-ACREATE", "INI=x.ini"}, "/start", "X.INI", true, true, true, false},
      // INI= upper-cases and cuts to 12, and keeps the group name.
      {{"ini=test.ini"}, "/start", "TEST.INI", false, false, true, false},
      {{"INI=averyverylongname.ini"}, "/start", "AVERYVERYLON", false, false, true, false},
      // An INI= parameter with a path is also the gateway directory.
      {{"INI=/srv/gw/x.ini"}, "INI=/srv/gw/x.ini", "/SRV/GW/X.IN", false, false, true, false},
      {{"-acreate"}, "/start", "QOR3.INI", true, true, false, false},
      {{"-ANORENAME"}, "/start", "QOR3.INI", true, false, true, false},
      {{"-AMULTIADMIN"}, "/start", "QOR3.INI", true, false, false, true},
      {{"x-AMULTIADMIN"}, "/start", "QOR3.INI", true, false, false, false},
      {{"-A CREATE"}, "/start", "QOR3.INI", true, true, false, false},   // blanks go first
      // A folder with "-a" in its name is an admin switch and nothing more.
      {{"/srv/my-archive"}, "/srv/my-archive", "QOR3.INI", true, false, false, false},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args, "/start/", [](const std::string& path) {
      return path == "/start/gw1" || path == "/start/relative/gw";
    });
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(cl.gatewayDir, c.dir) << what;
    EXPECT_EQ(cl.iniFileName, c.ini) << what;
    EXPECT_EQ(cl.adminSwitchOn, c.admin) << what;
    EXPECT_EQ(cl.createIniSwitch, c.create) << what;
    EXPECT_EQ(cl.keepGroupName, c.keep) << what;
    EXPECT_EQ(cl.multiAdmin, c.multi) << what;
  }
}

}  // namespace
}  // namespace qor::admin
