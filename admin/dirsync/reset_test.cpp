// The per-system reset of the directory synchronisation.
#include "admin/dirsync/reset.h"

#include <gtest/gtest.h>

#include "admin/dirsync/testing/sync_gateway.h"

namespace qor::admin::dirsync {
namespace {

using testing::SyncGateway;

// One row of the table of cases. The flags in checked go unchanged to ResetChosenSystems, so their
// order is that of kResetSystems.
struct ResetCase {
  const char* name;
  std::array<bool, 5> checked;
  std::vector<std::string> users;   // who is left
  bool msMailMoved;
};

class ResetSystems : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetSystems, RemovesTheUsersOfTheCheckedSystemsOnly) {
  const ResetCase& c = GetParam();
  SyncGateway gw;
  gw.State().Records.MsMailSettings.Dir = "MSMAIL";
  gw.AddUser("Eva", "Berg", "Eva Berg@HQ", "eva@acme.com");
  gw.AddUser("Jon", "Moe", "Jon Moe@MSPO", "jon@acme.com");
  // This address has blanks around the @ while the other two have none, so the match on the post
  // office has to cope with both forms.
  gw.AddUser("Ann", "Lee", "ann @ GWPO", "ann@acme.com");
  for (const char* dir : {"CCMAIL", "MSMAIL", "GROUPWISE"}) gw.Write(std::string(dir) + "/DIR_SYNC.TXT", "QOR: x@y\r\n");
  gw.Write("MSMAIL/QOR.ADR", std::string(128, 'a'));
  gw.Write("MSMAIL/QORADR.SAF", "saf");
  const std::string number = ResetChosenSystems(gw.State(), c.checked);

  EXPECT_EQ(gw.Users(), c.users);
  EXPECT_TRUE(gw.Exists("GATES/PRIV_DB." + number) && gw.Exists("GATES/PRIV_QOR." + number) &&
              gw.Exists("GATES/PRIV_INT." + number));
  // The indexes follow kResetSystems: 0 is cc:Mail, 2 is MS Mail and 4 is Novell GroupWise. A
  // checked system must lose its list and an unchecked one must keep it.
  EXPECT_EQ(gw.Exists("CCMAIL/DIR_SYNC.TXT"), !c.checked[0]);
  EXPECT_EQ(gw.Exists("MSMAIL/DIR_SYNC.TXT"), !c.checked[2]);
  EXPECT_EQ(gw.Exists("GROUPWISE/DIR_SYNC.TXT"), !c.checked[4]);
  if (c.msMailMoved) {
    EXPECT_EQ(gw.Read("MSMAIL/QOR.ADR"), "");
    // The address file has to turn up whole under the number that the reset returned, and the
    // older QORADR.SAF must be gone.
    EXPECT_EQ(gw.Read("MSMAIL/QORADR." + number), std::string(128, 'a'));
    EXPECT_FALSE(gw.Exists("MSMAIL/QORADR.SAF"));
  } else {
    EXPECT_EQ(gw.Read("MSMAIL/QOR.ADR"), std::string(128, 'a'));
    EXPECT_TRUE(gw.Exists("MSMAIL/QORADR.SAF"));
  }
  // Zeroed users keep no Internet address behind them.
  const std::string inet = gw.Read("GATES/PRIV.INT");
  for (const char* gone : {"eva@acme.com", "jon@acme.com", "ann@acme.com"}) {
    bool kept = false;
    for (const std::string& u : c.users) kept = kept || u.find(gone) != std::string::npos;
    EXPECT_EQ(inet.find(gone) != std::string::npos, kept) << gone;
  }
}

// The expected lines stand in sorted order because Users() sorts its result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetSystems,
    ::testing::Values(
        ResetCase{"CcMailAlone", {true, false, false, false, false},
                  {"Ann Lee <ann @ GWPO> ann@acme.com", "Jon Moe <Jon Moe@MSPO> jon@acme.com"}, false},
        ResetCase{"MsMailAndGroupWise", {false, false, true, false, true},
                  {"Eva Berg <Eva Berg@HQ> eva@acme.com"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qor::admin::dirsync
