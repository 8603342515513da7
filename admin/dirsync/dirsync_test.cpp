// Whole runs against stand-ins of the six systems on a manual clock.
#include "admin/dirsync/dirsync.h"

#include <gtest/gtest.h>

#include "admin/dirsync/testing/answers.h"
#include "admin/dirsync/testing/sync_gateway.h"
#include "core/gateway_settings.h"
#include "core/testing/temp_dir.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::admin::dirsync {
namespace {

namespace fs = platform::fs;
using testing::AddressOf;
using testing::AnswerFor;
using testing::DirOf;
using testing::ListFor;
using testing::Person;
using testing::SyncGateway;
using tests::dirsync::Answer;

const Person kEva{"Eva", "Berg", "eva@acme.com"};
const Person kJon{"Jon", "Moe", "jon@acme.com"};
// Ann brings no Internet address, so the merge has to build one for her; the others carry theirs
// in the list.
const Person kAnn{"Ann", "Lee", ""};
const Person kOld{"Old", "Man", "old@acme.com"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The parameter is the system kind, so one body checks the same rules for each system. GoogleTest
// builds a new fixture object per test, which gives each run its own gateway object.
class SystemRun : public ::testing::TestWithParam<int> {
 protected:
  // Eva is in the user directory under her old last name but not in the
  // previous list; Jon and Old are in both; Ann is new.
  void Prepare() {
    const int kind = GetParam();
    // Eva's address is missing from the previous list, so the merge treats her as new, yet its
    // lookup by gateway address finds this record. She must be renamed from Smith to Berg, not
    // added a second time.
    gw.AddUser("Eva", "Smith", AddressOf(kind, kEva), "eva@acme.com");
    gw.AddUser("Jon", "Moe", AddressOf(kind, kJon), "jon@acme.com");
    gw.AddUser("Old", "Man", AddressOf(kind, kOld), "old@acme.com");
    // Jon is in both lists and is logged as no change. Old is only in this one, so the merge never
    // marks him as seen and deletes him.
    gw.Write(DirOf(kind) + "/DIR_SYNC.TXT", ListFor(kind, {kJon, kOld}));
    const std::string answer = AnswerFor(kind, {kEva, kJon, kAnn});
    if (kind == kMhs) gw.Write("MHS/DIR_SYNC.NEW", answer);
    else gw.StandIn(kind).SetText(answer);
  }
  SyncGateway gw;
};

TEST_P(SystemRun, AddsChangesAndDeletesAsTheListSaysAndReportsIt) {
  const int kind = GetParam();
  Prepare();
  gw.Run(kind);

  const std::string log = gw.Log();
  EXPECT_TRUE(Has(log, "Directory sync of " + std::string(SectionNameOf(kind)) + " completed")) << log;
  // The merge builds no name from a rule that reads EXCHANGE, so Ann is expected to stay without
  // an Internet address there.
  const std::string ann = kind == kExchange ? "" : " a.lee@acme.com";
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{
                            "Ann Lee <" + AddressOf(kind, kAnn) + ">" + ann,
                            "Eva Berg <" + AddressOf(kind, kEva) + "> eva@acme.com",
                            "Jon Moe <" + AddressOf(kind, kJon) + "> jon@acme.com",
                        }))
      << log;
  const std::string expected = core::testing::ReadText(core::testing::SourcePath(
      "admin/dirsync/testdata/qorwsync_" + std::string(SectionNameOf(kind)) + ".log"));
  // The report file outlives the run only when syncAdmin is empty; otherwise the merge mails the
  // report and removes the file.
  EXPECT_EQ(gw.Read("GATES/QORWSYNC.LOG"), expected);
  // The new list is now the previous one; nothing is left to merge.
  EXPECT_FALSE(gw.Exists(DirOf(kind) + "/DIR_SYNC.NEW"));
  // Ann was in the new list only, so her address here shows that the rename took place.
  EXPECT_TRUE(Has(gw.Read(DirOf(kind) + "/DIR_SYNC.TXT"), "QOR: " + AddressOf(kind, kAnn)));
  EXPECT_FALSE(gw.Exists(DirOf(kind) + "/OUT/EXPORT.TXT"));

  // The update mail goes to the other LAN systems and announces the
  // deletion.
  bool found = false;
  for (const auto& msg : gw.Messages()) {
    // The merge closes each announced entry with an empty text, which becomes "900 " with its
    // trailing blank. That last line picks out the update mail among the messages.
    if (msg.empty() || msg.back() != "900 ") continue;
    found = true;
    std::string all;
    for (const auto& line : msg) all += line + "\n";
    EXPECT_TRUE(Has(all, "101 QDSADMIN@" + testing::GateOf(kind) + " {qdsadmin}\n")) << all;
    EXPECT_TRUE(Has(all, "301 Directory update from " + std::string(SectionNameOf(kind)) + "\n")) << all;
    // The Internet address is looked up before the user is deleted, because the other systems need
    // it to find their own entry.
    EXPECT_TRUE(Has(all, "900 Delete: " + AddressOf(kind, kOld) + "\n900 Int: old@acme.com\n900 \n")) << all;
    for (int other : kAllKinds)
      EXPECT_EQ(Has(all, "201 QDSMAIL@" + testing::GateOf(other) + "\n"), other != kind) << all;
  }
  // Without this check the loop would pass even if no update mail had been sent.
  EXPECT_TRUE(found);
}

TEST_P(SystemRun, SilentSideEndsTheRunAfterThirtyMinutesWithNothingChanged) {
  const int kind = GetParam();
  if (kind == kMhs) GTEST_SKIP() << "MHS is not asked";
  Prepare();
  gw.StandIn(kind).SetAnswer(Answer::kSilent);
  // Comparing the raw bytes also catches a freed address or an appended record that a list of
  // users would not show.
  const std::string before = gw.DirectoryBytes();
  const std::int64_t start = platform::clock::Now();
  gw.Run(kind);
  const std::int64_t waited = platform::clock::Now() - start;
  const std::string log = gw.Log();
  EXPECT_TRUE(Has(log, "DIR_SYNC.NEW was not created within 30 minutes")) << log;
  EXPECT_FALSE(Has(log, "Updating Users/Groups"));
  EXPECT_EQ(gw.DirectoryBytes(), before);
  // One 30-minute wait per step of the exchange, each bounded.
  EXPECT_GE(waited, 1800);
  // The clock counts seconds here: 1800 is one thirty-minute wait, and the upper bound is 3 * 1800
  // + 60 = 5460, three waits and a minute of slack.
  EXPECT_LE(waited, 3 * 1800 + 60);
}

TEST_P(SystemRun, StopAfterSomePollsEndsTheRunWithoutMerging) {
  const int kind = GetParam();
  Prepare();
  if (kind == kMhs) {
    // An MHS export still going on.
    fs::Remove(gw.File("MHS/DIR_SYNC.NEW"));
    // Prepare left a finished list for MHS. With that gone and this file present, the run has to
    // wait until it is stopped.
    gw.Write("MHS/OUT/EXPORT.TXT", "");
  } else {
    gw.StandIn(kind).SetAnswer(Answer::kSilent);
  }
  const std::string before = gw.DirectoryBytes();
  gw.Run(kind, true, true, 3);
  const std::string log = gw.Log();
  EXPECT_TRUE(Has(log, "DirectorySync was aborted")) << log;
  EXPECT_FALSE(Has(log, "Updating Users/Groups"));
  EXPECT_EQ(gw.DirectoryBytes(), before);
  // The request stays set after the run has ended, so a caller can still tell a stopped run from a
  // finished one.
  EXPECT_TRUE(gw.Sync().StopRequested());
}

const std::vector<int> kSixKinds(kAllKinds.begin(), kAllKinds.end());
// GoogleTest appends this to the test name, so it must be unique per kind and hold only letters,
// digits and underscores.
std::string KindName(const ::testing::TestParamInfo<int>& p) { return testing::NameOf(p.param); }
INSTANTIATE_TEST_SUITE_P(SixSystems, SystemRun, ::testing::ValuesIn(kSixKinds), KindName);

TEST(ListWait, ListStillHeldOpenWhenTheClockPassesMidnightIsNeverMerged) {
  SyncGateway gw;
  // From 23:50 a thirty-minute wait ends at 00:20 the next day, so comparing bare times of day
  // would get the limit wrong.
  gw.Clock().Set(2026, 3, 2, 23, 50, 0);
  gw.AddUser("Jon", "Moe", "Jon Moe@HQ");
  gw.Write("CCMAIL/DIR_SYNC.TXT", ListFor(kCcMail, {kJon}));
  const std::string before = gw.DirectoryBytes();
  auto& standIn = gw.StandIn(kCcMail);
  // This list lacks Jon and names two others, so a merge by mistake would change the directory
  // bytes.
  standIn.SetText(ListFor(kCcMail, {kEva, kAnn}));
  standIn.SetAnswer(Answer::kHeld);
  gw.Run(kCcMail);
  const std::string log = gw.Log();
  EXPECT_TRUE(Has(log, "DIR_SYNC.NEW was not created within 30 minutes")) << log;
  EXPECT_EQ(gw.DirectoryBytes(), before);
  EXPECT_EQ(gw.Read("CCMAIL/DIR_SYNC.TXT"), ListFor(kCcMail, {kJon}));
  // Released only after the checks, so the list was held open for the whole run.
  standIn.Release();
}

TEST(ListWait, ListFinishedAfterMidnightIsMergedOnceComplete) {
  SyncGateway gw;
  gw.Clock().Set(2026, 3, 2, 23, 55, 0);
  auto& standIn = gw.StandIn(kCcMail);
  standIn.SetText(ListFor(kCcMail, {kEva, kAnn}));
  standIn.SetAnswer(Answer::kHeld);
  // The writer finishes ten minutes later, past midnight.
  gw.Driver().EachPump([&](int) {
    // The hour is needed as well: at the start, 23:55, the minute alone is already past 5 and
    // would release the list at once.
    if (platform::clock::LocalNow().hour == 0 && platform::clock::LocalNow().minute >= 5) standIn.Release();
  });
  gw.Run(kCcMail);
  // There is no previous list, so the old count is 0, the guard on big differences cannot trip,
  // and both users are added.
  EXPECT_EQ(gw.Users().size(), 2u) << gw.Log();
  EXPECT_TRUE(Has(gw.Log(), "Updating Users/Groups with information in DIR_SYNC.NEW"));
}

TEST(ListWait, TheListWaitPausesBetweenLooks) {
  SyncGateway gw;
  auto& standIn = gw.StandIn(kCcMail);
  standIn.SetText(ListFor(kCcMail, {kEva}));
  // Fifty looks have 49 pauses between them, which gives the factor in the lower bound below.
  standIn.AnswerAtPoll(50);
  const std::int64_t start = platform::clock::Current().NowMillis();
  gw.Run(kCcMail);
  // 50 looks took about five seconds of the clock, not none.
  EXPECT_GE(platform::clock::Current().NowMillis() - start, 49 * kPollPauseMs);
  EXPECT_EQ(gw.Users().size(), 1u);
}

// The extra text goes into the settings of the run, and the expected text is searched for in its
// log.
struct SetupCase {
  const char* name;
  int kind;
  const char* extra;
  const char* expectedLog;
};

class RunSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(RunSetup, EndsAsTheSectionSays) {
  const SetupCase& c = GetParam();
  SyncGateway gw;
  gw.Settings(testing::SettingsText("SYNCADMIN=\r\n", c.extra));
  gw.Run(c.kind);
  // Only a part has to match, so an expected text may leave out the start of the logged line.
  EXPECT_TRUE(Has(gw.Log(), c.expectedLog)) << gw.Log();
  EXPECT_FALSE(gw.Exists(DirOf(c.kind) + "/OUT/EXPORT.TXT"));
  EXPECT_FALSE(Has(gw.Log(), "Updating Users/Groups"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSetup,
    ::testing::Values(
        SetupCase{"Disabled", kCcMail, "DIRSYNC=OFF\r\n", "Directory sync for this module is disabled"},
        SetupCase{"MhsWithoutList", kMhs, "DIRSYNCNEW=OFF\r\n",
                  "No new DIR_SYNC.NEW was found. No directory update will take place."},
        SetupCase{"NoRequestWithoutList", kNotes, "DIRSYNCNEW=OFF\r\n",
                  "DIR_SYNC.NEW was found. Directory update aborted."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ImportOff, ThePreviousListIsAnnouncedAgainWithoutARequest) {
  SyncGateway gw;
  gw.AddUser("Jon", "Moe", "Jon Moe@HQ", "jon@acme.com");
  gw.Write("CCMAIL/DIR_SYNC.TXT", ListFor(kCcMail, {kJon}));
  gw.Run(kCcMail, true, false);
  const std::string log = gw.Log();
  EXPECT_FALSE(Has(log, "Requesting creation")) << log;
  EXPECT_TRUE(Has(log, "Jon Moe@HQ\r\n") || Has(log, "Jon Moe@HQ")) << log;
  // The merge logs this only for an entry that it does not find in the old list; with Jon still
  // read as old it would say "no change".
  EXPECT_TRUE(Has(log, "    already present in Users/Groups")) << log;
  // Jon is matched by his gateway address, so announcing him again does not create a second
  // record.
  EXPECT_EQ(gw.Users(), (std::vector<std::string>{"Jon Moe <Jon Moe@HQ> jon@acme.com"}));
  EXPECT_EQ(gw.Read("CCMAIL/DIR_SYNC.TXT"), ListFor(kCcMail, {kJon}));
}

TEST(ImportOff, WithoutAnyPreviousListANewOneIsRequested) {
  SyncGateway gw;
  gw.StandIn(kCcMail).SetText(ListFor(kCcMail, {kAnn}));
  gw.Run(kCcMail, true, false);
  EXPECT_TRUE(Has(gw.Log(), "Requesting creation of DIR_SYNC.NEW"));
  EXPECT_EQ(gw.Users().size(), 1u);
}

TEST(Schedule, TheFirstRunAfterAStartMailsItsReportToTheGatewayAdministrator) {
  // A fresh run of the program: nothing has read the gateway settings yet.
  SyncGateway gw;
  gw.Core().Write("QOR3.INI", testing::SettingsText("MAXCHANGE=40%\r\n"));
  // Emptied settings force ReadSyncSchedule to get the administrator's address from the file
  // itself. No SYNCADMIN is passed in, so that address is the expected recipient.
  gw.State().Settings = core::GatewaySettings{};
  gw.Sync().ReadSyncSchedule();
  EXPECT_EQ(gw.Sync().syncAdmin, "Admin@HQ");
  EXPECT_EQ(gw.Sync().maxChange, 40);
}

TEST(Schedule, ControlSectionGivesReportRecipientGuardAndGroupCreation) {
  SyncGateway gw;
  gw.Settings(testing::SettingsText("SYNCADMIN=Sync Admin@HQ\r\nMAXCHANGE=40%\r\nGROUPCREATE=ON\r\n"));
  gw.Sync().ReadSyncSchedule();
  EXPECT_EQ(gw.Sync().syncAdmin, "Sync Admin@HQ");
  // The percent sign is dropped. At 40 and 10 old users the merge refuses 3 new ones (300 < 400)
  // but accepts 4 (400 is not below 400).
  EXPECT_EQ(gw.Sync().maxChange, 40);
  EXPECT_TRUE(gw.Sync().groupCreate);
  gw.Settings(testing::SettingsText("MAXCHANGE=none\r\n"));
  // A second read on the same object must reset what the new text no longer sets, or the old
  // recipient and group creation would linger.
  gw.Sync().ReadSyncSchedule();
  EXPECT_EQ(gw.Sync().syncAdmin, "Admin@HQ");
  // A value that is no number gives 0, which turns the guard off, since a new count times 100 is
  // never below 0.
  EXPECT_EQ(gw.Sync().maxChange, 0);
  EXPECT_FALSE(gw.Sync().groupCreate);
}

TEST(Schedule, TheControlSectionEndsAtTheNextHeaderWithoutAnEmptyLine) {
  SyncGateway gw;
  // The blanks around and inside the Control header must not hide it, and the keys under Other
  // must not count although no empty line comes before that header.
  gw.Settings("[XQTStartup]\r\nQORADMIN=Admin@HQ\r\n\r\n [ Control ] \r\nMAXCHANGE=40%\r\n"
              "[Other]\r\nSYNCADMIN=Stranger@ELSEWHERE\r\nGROUPCREATE=ON\r\n");
  gw.Sync().ReadSyncSchedule();
  EXPECT_EQ(gw.Sync().maxChange, 40);
  EXPECT_EQ(gw.Sync().syncAdmin, "Admin@HQ");
  EXPECT_FALSE(gw.Sync().groupCreate);
}

}  // namespace
}  // namespace qor::admin::dirsync

namespace qor::admin::dirsync {
namespace {

TEST(Tables, MissingConversionTablesLeaveTheTablesAsTheyWere) {
  testing::SyncGateway gw;
  // A marker value that loading a conversion table could overwrite; finding it unchanged after the
  // run shows the table was left alone.
  gw.State().InputTable['a'] = 'b';
  platform::fs::Remove(gw.File("UNIX.ICV"));
  platform::fs::Remove(gw.File("UNIX.OCV"));
  gw.Write("MHS/DIR_SYNC.NEW", testing::ListFor(kMhs, {{"Eva", "Berg", ""}}));
  gw.Run(kMhs);
  EXPECT_EQ(gw.State().InputTable['a'], 'b');
  // The missing tables must not stop the run either: Eva is still added.
  EXPECT_EQ(gw.Users().size(), 1u) << gw.Log();
}

}  // namespace
}  // namespace qor::admin::dirsync
