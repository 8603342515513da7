// The Properties command's decisions without a window: the form and public
// fields of every item kind, what follows its OK, and the preparation of a
// new channel on a copy of the fixture.
#include "admin/console/properties_dispatcher.h"

#include <gtest/gtest.h>

#include "admin/console/testing/admin_gateway.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;
using A = AfterProperties;
using T = PropertiesTarget;

using Started = testing::StartedAdmin;

// Each row of the table is one selection and the plan it must give. Kinds are written as numbers,
// so an item kind whose value changes fails here too.
TEST(PropertiesDispatcher, EveryKindOpensItsFormWithItsFields) {
  Started st;
  core::SettingRecords& r = st.s.Records();
  ASSERT_GE(r.ChannelSettings.size(), 3u);
  // Puts slots 1 and 2 inside the range the name lookup searches, without lowering a larger count
  // of the fixture.
  r.ChannelRecordCount = std::max(r.ChannelRecordCount, 2);
  r.ChannelSettings[1].ChannelName = "Branch";
  r.ChannelSettings[2].ChannelName = "Lab";
  // After the first colon this text reads " Lab: no directory", which equals neither name set
  // above, so the expected slot 2 has to come from the scan row's check.
  ScanRow scan{10, kSeverityError, 2, "Intranet/VPN: Lab: no directory"};

  struct Case {
    const char* what;
    PropertiesContext c;
    T target;
    SetupForm form;
    A after;
    // The values a plan has when its kind sets no argument; a row that leaves them out thus also
    // checks that none was set by mistake.
    int channelIndex = -1, listIndex = 0, jobIndex = -1, service = 0;
  };
  auto ctx = [](int kind, NodeId node = NodeId::kNone, int row = -1, std::string text = {}, int slot = 0) {
    PropertiesContext c;
    c.kind = kind;
    c.node = node;
    c.row = row;
    c.rowText = std::move(text);
    c.rowSlot = slot;
    return c;
  };
  PropertiesContext fromScan = ctx(10, NodeId::kErrorScanning, 0, scan.text);
  // The context keeps only a pointer, so scan has to live until the loop below is done.
  fromScan.scanRow = &scan;
  // Fills the form column of rows whose target is no setup form; the loop does not compare it
  // there.
  const SetupForm none = SetupForm::kInternetChannel;
  const Case cases[] = {
      {"new channel", ctx(2, NodeId::kInternetIntranet, 0), T::kNewChannel, SetupForm::kInternetChannel, A::kStandard},
      {"conversion", ctx(3, NodeId::kInternetIntranet, 1), T::kSetupForm, SetupForm::kConversion, A::kNothing},
      {"uucp", ctx(6), T::kSetupForm, SetupForm::kUucp, A::kStandard},
      {"smtp", ctx(9, NodeId::kInternetIntranet, 2, "Internet SMTP"), T::kSetupForm, SetupForm::kSmtp, A::kStandard, -1},
      {"smtp with pop3", ctx(9, NodeId::kInternetIntranet, 2, "Internet SMTP with POP3"), T::kSetupForm,
       SetupForm::kSmtp, A::kStandard, -2},
      {"smtp from the scan", ctx(9, NodeId::kErrorScanning, 0, "SMTP: no mail server"), T::kSetupForm,
       SetupForm::kSmtp, A::kStandard, -1},
      {"intranet by name", ctx(10, NodeId::kInternetIntranet, 3, "Intranet/VPN:Lab"), T::kSetupForm, SetupForm::kSmtp,
       A::kStandard, 2},
      {"intranet from the scan", fromScan, T::kSetupForm, SetupForm::kSmtp, A::kStandard, 2},
      {"intranet gone", ctx(10, NodeId::kInternetIntranet, 3, "Intranet/VPN:Nowhere"), T::kNone, none, A::kNothing},
      {"mci", ctx(11), T::kSetupForm, SetupForm::kMci, A::kStandard},
      {"cc:mail", ctx(21), T::kSetupForm, SetupForm::kCcMail, A::kStandard},
      {"mhs", ctx(22), T::kSetupForm, SetupForm::kMhs, A::kStandard},
      {"notes", ctx(23), T::kSetupForm, SetupForm::kNotes, A::kStandard},
      {"groupwise", ctx(24), T::kSetupForm, SetupForm::kGroupWise, A::kStandard},
      {"exchange", ctx(25), T::kSetupForm, SetupForm::kExchange, A::kStandard},
      {"ms mail", ctx(26), T::kSetupForm, SetupForm::kMsMail, A::kStandard},
      {"group", ctx(41, NodeId::kGroups, 1), T::kGroupProfile, none, A::kProfile},
      {"user", ctx(42, NodeId::kGroup, 4), T::kUserProfile, none, A::kProfile},
      {"preferences", ctx(51, NodeId::kRoot), T::kSetupForm, SetupForm::kPreferences, A::kPreferences},
      {"mailback slot", ctx(61, NodeId::kMailback, 1, "Price List", 1), T::kSetupForm, SetupForm::kMailback,
       A::kStandard, -1, 0, -1, 1},
      {"new mailback", ctx(61, NodeId::kMailback, 0, "New QOR Mailback"), T::kSetupForm, SetupForm::kMailback,
       A::kStandard, -1, 0, -1, 0},
      {"paging", ctx(71), T::kSetupForm, SetupForm::kPaging, A::kStandard},
      {"new list", ctx(81, NodeId::kListServer, 0), T::kSetupForm, SetupForm::kListServer, A::kTreeScanNode, -1, 0},
      {"second list", ctx(81, NodeId::kListServer, 2), T::kSetupForm, SetupForm::kListServer, A::kTreeScanNode, -1, 2},
      {"sitedesk", ctx(91), T::kSetupForm, SetupForm::kSitedesk, A::kNothing},
      {"pagehand preferences", ctx(101, NodeId::kPagehand, 0), T::kSetupForm, SetupForm::kPagehand,
       A::kShowNodeAlways, -1, 0, -1},
      {"job", ctx(101, NodeId::kJobs, 3), T::kSetupForm, SetupForm::kPagehand, A::kShowNodeAlways, -1, 0, 3},
      {"job row, kind 102", ctx(102, NodeId::kJobs, 1), T::kSetupForm, SetupForm::kPagehand, A::kShowNodeAlways, -1,
       0, 1},
      {"new job", ctx(103, NodeId::kJobs, 3), T::kSetupForm, SetupForm::kPagehand, A::kShowNodeAlways, -1, 0, -2},
      {"virus scan", ctx(111), T::kSetupForm, SetupForm::kVirusScan, A::kNothing},
      {"encryption", ctx(121, NodeId::kEncryption, 2), T::kEncryption, none, A::kShowNode},
      {"unknown kind", ctx(7), T::kNone, none, A::kNothing},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PropertiesPlan p = PlanProperties(st.s, k.c);
    EXPECT_EQ(p.target, k.target);
    EXPECT_EQ(p.after, k.after);
    // Plans for profiles, encryption or nothing are done here: their form and arguments are only
    // defaults.
    if (k.target != T::kSetupForm && k.target != T::kNewChannel) continue;
    EXPECT_EQ(p.form, k.form);
    EXPECT_EQ(p.args.channelIndex, k.channelIndex);
    EXPECT_EQ(p.args.listIndex, k.listIndex);
    EXPECT_EQ(p.args.jobIndex, k.jobIndex);
    EXPECT_EQ(p.args.service, k.service);
  }
}

TEST(PropertiesDispatcher, NewMailbackWithEveryServiceSlotInUseOpensNothing) {
  Started st;
  // Fills the list to its actual size, whatever that is; a single empty entry would count as a
  // free slot and let the form open.
  for (std::size_t i = 0; i < st.s.Records().MailbackSettings.DisplayList.size(); ++i)
    st.s.Records().MailbackSettings.DisplayList[i] = "MB" + std::to_string(i + 1) + ":Service";
  PropertiesContext c;
  c.kind = 61;
  c.node = NodeId::kMailback;
  // Row 0 is the new-service row, so service becomes 0 and the search for an empty slot runs.
  c.row = 0;
  PropertiesPlan p = PlanProperties(st.s, c);
  EXPECT_EQ(p.target, T::kNone);
  EXPECT_TRUE(p.noFreeMailbackSlot);
  // An existing service still opens.
  c.row = 3;
  // Row 3 with slot 3 gives service 3, which skips that search although the list is still full.
  c.rowSlot = 3;
  EXPECT_EQ(PlanProperties(st.s, c).args.service, 3);
}

TEST(PropertiesDispatcher, NewUucpChannelSavesTheModesAndSetsTheChosenOne) {
  Started st;
  core::SettingRecords& r = st.s.Records();
  // The opposite of what item 1 asks for, so both flags have to change and a restore is visible.
  r.UucpModemMode = true;
  r.UucpIpMode = false;
  SetupForm form;
  SetupFormArgs args;
  ASSERT_TRUE(PrepareNewChannel(st.s, 1, &form, &args));
  EXPECT_EQ(form, SetupForm::kUucp);
  EXPECT_EQ(args.savedModemFlag, 1);
  EXPECT_EQ(args.savedIpFlag, 0);
  EXPECT_FALSE(r.UucpModemMode);
  EXPECT_TRUE(r.UucpIpMode);
  // Uses the 1 and 0 saved above; it has to run before args goes into another UUCP preparation.
  RestoreUucpModes(st.s, args);
  EXPECT_TRUE(r.UucpModemMode);
  EXPECT_FALSE(r.UucpIpMode);

  ASSERT_TRUE(PrepareNewChannel(st.s, 4, &form, &args));
  EXPECT_EQ(form, SetupForm::kSmtp);
  // Untouched arguments hold -1 here, so 0 shows that item 4 set it.
  EXPECT_EQ(args.channelIndex, 0);
  EXPECT_FALSE(PrepareNewChannel(st.s, 5, &form, &args));
  EXPECT_FALSE(PrepareNewChannel(st.s, -1, &form, &args));
}

TEST(PropertiesDispatcher, SmtpWithoutPop3PutsTheAccountFileAsideAndWithPop3BringsItBack) {
  Started st;
  core::ChannelSettingsRec& smtp = st.s.Records().ChannelSettings[0];
  // The paths below are spelled with this directory, so a fixture with another one must stop the
  // test here.
  ASSERT_EQ(smtp.Dir, "SMTP");
  st.gw.Write("SMTP/READER.PWD", "alice:secret\r\n");
  // Left readable for everyone by an older version.
  ASSERT_EQ(fs::SetPermissions(st.gw.File("SMTP/READER.PWD"), 0644), 0);
  const auto mode = [&](const char* name) {
    unsigned m = 0;
    EXPECT_EQ(fs::GetPermissions(st.gw.File(name), &m), 0) << name;
    return m;
  };
  SetupForm form;
  SetupFormArgs args;
  ASSERT_TRUE(PrepareNewChannel(st.s, 2, &form, &args));
  // 0644 before and 0600 now: PrepareNewChannel narrows the rights of the file it moved to and
  // does not rely on the move for that.
  EXPECT_EQ(mode("SMTP/READER.BAK"), 0600u);
  EXPECT_EQ(form, SetupForm::kSmtp);
  EXPECT_EQ(args.channelIndex, -1);
  EXPECT_FALSE(fs::Exists(st.gw.File("SMTP/READER.PWD")));
  EXPECT_EQ(st.gw.Read("SMTP/READER.BAK"), "alice:secret\r\n");
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("SMTP/IN")));
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("SMTP/OUT")));

  // Now only READER.BAK exists, so the item for POP3 moves it back and does not reach the creation
  // of an empty file.
  ASSERT_TRUE(PrepareNewChannel(st.s, 3, &form, &args));
  EXPECT_EQ(args.channelIndex, -2);
  EXPECT_EQ(st.gw.Read("SMTP/READER.PWD"), "alice:secret\r\n");
  EXPECT_EQ(mode("SMTP/READER.PWD"), 0600u);
  EXPECT_FALSE(fs::Exists(st.gw.File("SMTP/READER.BAK")));

  // Without a saved account file, POP3 starts with an empty one.
  ASSERT_EQ(fs::Remove(st.gw.File("SMTP/READER.PWD")), 0);
  // The move back above took READER.BAK away, so neither file is left and the branch that writes
  // an empty one runs.
  ASSERT_TRUE(PrepareNewChannel(st.s, 3, &form, &args));
  EXPECT_TRUE(fs::Exists(st.gw.File("SMTP/READER.PWD")));
  EXPECT_EQ(st.gw.Read("SMTP/READER.PWD"), "");
  EXPECT_EQ(mode("SMTP/READER.PWD"), 0600u);
}

TEST(PropertiesDispatcher, NewSmtpChannelWithoutDirectoryGetsGatesSmtp) {
  Started st;
  // An empty directory is the only case in which the default is filled in; a set one, like "SMTP"
  // above, is kept.
  st.s.Records().ChannelSettings[0].Dir.clear();
  SetupForm form;
  SetupFormArgs args;
  ASSERT_TRUE(PrepareNewChannel(st.s, 3, &form, &args));
  // The default is stored with backslashes, while the checks below find the same place as
  // GATES/SMTP in the test gateway.
  EXPECT_EQ(st.s.Records().ChannelSettings[0].Dir, st.s.gateway.GatewayDir + "\\GATES\\SMTP");
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("GATES/SMTP/IN")));
  EXPECT_TRUE(fs::IsDirectory(st.gw.File("GATES/SMTP/OUT")));
  // The account file follows the filled-in directory, which shows that the default is set before
  // the file paths are built.
  EXPECT_TRUE(fs::Exists(st.gw.File("GATES/SMTP/READER.PWD")));
}

}  // namespace
}  // namespace qor::admin
