// A manual directory synchronisation of cc:Mail against the real ccvimlnk:
// the run drops the trigger, the connector exports its address book, and the
// run merges the list into a user directory of its own.
#include <gtest/gtest.h>

#include <string>

#include "admin/dirsync/dirsync.h"
#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin::dirsync {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
using connectors::lan::testing::BinPath;
using connectors::lan::testing::CcGateway;

std::string ReadAll(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  return text;
}

TEST(DirSyncCcVimLink, TheConnectorsExportIsMergedIntoTheUserDirectory) {
  CcGateway cc(60);
  const std::string s = cc.StorePath();
  cc.VimStore({"ab-add", s, "", "53=Eva Berg", "1=Eva Berg at HQ", "257=26"});
  cc.VimStore({"ab-add", s, "", "53=Jon Moe", "1=Jon Moe at HQ", "257=26"});

  const std::string gatewayDir = cc.Root() + "/GW";
  ASSERT_EQ(fs::MakeDirectories(gatewayDir + "/GATES/FILES"), 0);
  const std::string ini = "[XQTStartup]\r\nQORADMIN=Admin@HQ\r\n\r\n[CONTROL]\r\nSYNCADMIN=\r\n\r\n"
                          "[SMTP]\r\nGATENAME=INTERNET\r\nDOMAIN=acme.com\r\n\r\n[CCMAIL]\r\nDIR=" +
                          cc.Dir() + "\r\nGATENAME=HQ {acme.com}\r\nPRIMARYINTERNETNAME=F.LASTNAME\r\n\r\n";
  ASSERT_EQ(fs::WriteFileAtomic(gatewayDir + "/QOR3.INI", ini), 0);
  core::GatewayState state;
  state.GatewayDir = gatewayDir;
  core::CreateMissingDatabases(state);

  const int pid = kernel::StartProcess({BinPath("ccvimlnk"), cc.Dir()});
  ASSERT_GT(pid, 0);
  DirectorySync sync(state);
  sync.ReadSyncSchedule();
  sync.StartDirectorySync(kCcMail, true, true, gatewayDir, "GATES\\MANDRSYN.LOG");
  kernel::AskProcessToStop(pid);
  int code = -1;
  EXPECT_TRUE(kernel::WaitProcess(pid, 20000, &code));

  const std::string log = ReadAll(gatewayDir + "/GATES/MANDRSYN.LOG");
  EXPECT_NE(log.find("Directory sync of CCMAIL completed"), std::string::npos) << log;
  EXPECT_FALSE(cc.Has("OUT/EXPORT.TXT"));
  const std::string report = ReadAll(gatewayDir + "/GATES/QORWSYNC.LOG");
  EXPECT_NE(report.find(" > e.berg@acme.com"), std::string::npos) << report;
  EXPECT_NE(report.find(" > j.moe@acme.com"), std::string::npos) << report;
  // Two users besides the system record, each with the connector's gateway
  // address, and the list kept for the next run.
  const std::string db = ReadAll(gatewayDir + "/GATES/PRIV.DB");
  EXPECT_EQ(db.size(), 3 * core::UserRecord::kSize);
  const std::string previous = cc.Get("DIR_SYNC.TXT");
  EXPECT_NE(previous.find("QOR: Eva Berg"), std::string::npos) << previous;
  EXPECT_FALSE(cc.Has("DIR_SYNC.NEW"));
}

}  // namespace
}  // namespace qor::admin::dirsync
