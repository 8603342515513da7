// The administrator's writers of the user directory that rewrite records it
// keeps in memory: statistics reset, the first-run upgrade, groups from post
// offices and the users moved into them, signature files, the encryption
// identity, an address freed in a profile. Each writes what the files hold
// at its save (another program's change since the memory copy was read is
// kept), and none writes a byte to a damaged directory.
#include <gtest/gtest.h>

#include <functional>

#include "admin/console/encryption_identity.h"
#include "admin/console/group_creation.h"
#include "admin/console/lifecycle.h"
#include "admin/console/statistics.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/console/user_profile.h"
#include "core/directory_check.h"
#include "core/directory_save.h"
#include "core/io_error.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;
using core::DirectoryFileKind;

struct Writer {
  const char* name;
  // Runs the writer; false when it reported a failure or threw.
  std::function<bool(AdminState&)> run;
  // Whether it rewrites user 2 or record 0 (the records another program changes).
  bool rewrites = true;
  // It shows its refusal of a damaged directory in a box.
  bool boxOnDamage = false;
};

bool Throws(const std::function<bool()>& f) {
  try {
    return f();
  } catch (const core::IoError&) {
    return false;
  }
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> kWriters = {
      {"statistics reset",
       [](AdminState& s) {
         std::string error;
         return ResetStatistics(s.gateway, &error);
       }},
      {"first-run upgrade",
       [](AdminState& s) {
         UpgradeProgress progress;
         return FirstRunUpgrade(s, progress);
       },
       true, true},
      {"users moved to their post offices' groups",
       [](AdminState& s) { return Throws([&] { return MoveUsersToPostOfficeGroups(s.gateway, {}) > 0; }); }},
      {"signature files",
       [](AdminState& s) {
         SignatureRun run;
         run.scope = 3;
         run.overwrite = true;
         return Throws([&] { return CreateSignatureFiles(s.gateway, run, {}) > 0; });
       }},
      {"encryption identity",
       [](AdminState& s) { return SaveEncryptionIdentity(s, "CORP-9", "phrase") == IdentitySave::kSaved; }},
      {"groups from post offices", [](AdminState& s) { return Throws([&] { return CreateGroupsFromPostOffices(s.gateway, {}); }); },
       false},
      {"address freed in a profile",
       [](AdminState& s) {
         UserProfile profile(s);
         return profile.DeleteStored(false, 1);
       },
       false, true},
  };
  return kWriters;
}

// What another program (the web server, the gateway counting mail) writes
// while the administrator runs: user 2's and record 0's organisation.
void ChangeElsewhere(const AdminState& s) {
  core::DirectorySave save(core::DirectoryPaths::Of(s.gateway));
  core::UserRecord user = save.User(2), defaults = save.User(0);
  user.SetOrganization("Changed Elsewhere");
  defaults.SetOrganization("Changed Elsewhere");
  save.PutUser(2, user);
  save.PutUserDefaults(defaults);
  save.Commit();
}

std::string OrganizationOnDisk(const AdminState& s, std::int32_t n) {
  core::UserRecord r;
  EXPECT_EQ(core::ReadUserRecordOnDisk(core::DirectoryPaths::Of(s.gateway), n, &r), 0);
  return r.Organization();
}

void Prepare(testing::StartedAdmin& st) {
  // Something to write for the signatures and the moves: a template, and
  // the post offices' groups ("Nyström Lukas @ HQ" then moves to HQ).
  st.gw.Write("SIGN/_DEFAULT.SIG", "<FIRSTNAME> <LASTNAME>\r\n");
  ASSERT_TRUE(CreateGroupsFromPostOffices(st.s.gateway, {}));
}

TEST(DirectoryWriters, WriteOverNoChangeAnotherProgramMadeSinceTheCopyWasRead) {
  for (const Writer& w : Writers()) {
    if (!w.rewrites) continue;
    SCOPED_TRACE(w.name);
    testing::StartedAdmin st;
    ASSERT_TRUE(st.s.gateway.UserCacheOn);
    Prepare(st);
    ChangeElsewhere(st.s);
    EXPECT_TRUE(w.run(st.s));
    EXPECT_EQ(OrganizationOnDisk(st.s, 2), "Changed Elsewhere");
    EXPECT_EQ(OrganizationOnDisk(st.s, 0), "Changed Elsewhere");
    EXPECT_EQ(core::CheckUserDirectory(core::DirectoryPaths::Of(st.s.gateway)), std::vector<std::string>{});
  }
}

TEST(DirectoryWriters, ADamagedDirectoryIsRefusedAndKeepsEveryByte) {
  const char* kFiles[] = {"GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"};
  const std::pair<const char*, std::size_t> kCuts[] = {{"GATES/PRIV.DB", 2}, {"GATES/GROUP.DB", 5}};
  for (const auto& [file, cut] : kCuts) {
    for (const Writer& w : Writers()) {
      SCOPED_TRACE(std::string(w.name) + ", " + file);
      testing::StartedAdmin st;
      Prepare(st);
      // Damaged behind the running administrator's back.
      std::string bytes = st.gw.Read(file);
      bytes.resize(bytes.size() - cut);
      st.gw.Write(file, bytes);
      std::vector<std::string> before;
      for (const char* f : kFiles) before.push_back(st.gw.Read(f));
      const std::string damaged = std::string(file).substr(6) + " is damaged";
      if (w.boxOnDamage) st.boxes->Expect(damaged, ui::kIdOk);
      EXPECT_FALSE(w.run(st.s));
      for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(st.gw.Read(kFiles[i]) == before[i]) << kFiles[i];
    }
  }
}

}  // namespace
}  // namespace qor::admin
