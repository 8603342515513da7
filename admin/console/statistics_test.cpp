// Statistics on a copy of the fixture: the kilobytes per record, what each
// kind of selection shows, and the reset that writes STAT.TXT before it
// clears, also when it stops half way.
#include "admin/console/statistics.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/dos_time.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/test_ui.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;

class Statistics : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.Set(2026, 12, 24, 10, 30, 0);
    gw.Prepare(s);
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  }
  core::UserRecord Get(core::UserRecordFile& f, std::int32_t n) {
    core::UserRecord r;
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Read(r), 0);
    f.Close();
    return r;
  }
  void Put(core::UserRecordFile& f, std::int32_t n, const core::UserRecord& r) {
    f.Reset();
    f.Seek(n);
    EXPECT_EQ(f.Write(r), 0);
    f.Close();
  }
  core::UserRecord User(std::int32_t n) { return Get(s.gateway.Users.UserFile, n); }
  void PutUser(std::int32_t n, const core::UserRecord& r) { Put(s.gateway.Users.UserFile, n, r); }
  core::UserRecord Group(std::int32_t n) { return Get(s.gateway.Users.GroupFile, n); }
  void PutGroup(std::int32_t n, const core::UserRecord& r) { Put(s.gateway.Users.GroupFile, n, r); }
  // Sets a record's counters: Internet bytes, local bytes, messages.
  static void Counters(core::UserRecord& r, std::int32_t internet, std::int32_t local, std::int32_t sent) {
    r.SetInternetUsage(internet);
    r.SetLocalUsage(local);
    r.SetMciMailUsage(0);
    r.SetMciFaxUsage(0);
    r.SetMciTelexUsage(0);
    r.SetMciPostalUsage(0);
    r.SetMciCourierUsage(0);
    r.SetMessagesSent(sent);
  }

  core::testing::LocalClock clock;
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
  testing::NoPasswordHost host;
};

TEST_F(Statistics, EachKindOfSelectionShowsItsRecords) {
  core::UserRecord a = User(1), b = User(2), g = Group(1), own = User(0);
  Counters(a, 3000, 2048, 2);
  Counters(b, 1500, 1023, 3);
  Counters(g, 4500, 0, 7);
  Counters(own, 1 << 20, 5 * 1024, 40);
  a.SetStatisticsStart(0x5D9A5000);
  g.SetFirstName("Sales");
  g.SetStatisticsStart(0x5D9A5000);
  PutUser(1, a);
  PutUser(2, b);
  PutGroup(1, g);
  PutUser(0, own);

  StatRec rec;
  // Two users: each one's bytes are divided before they are added.
  ASSERT_TRUE(FillStatistics(s.gateway, 42, 0, {1, 2}, rec));
  EXPECT_EQ(rec.totals[kStatInternet], 3);
  EXPECT_EQ(KbText(rec.totals[kStatInternet]), "3 kb");
  EXPECT_EQ(rec.totals[kStatLocal], 2);
  EXPECT_EQ(rec.count, 5);
  EXPECT_EQ(StatisticsCaption(42, rec.name), "QOR Statistics for Selected Users");
  EXPECT_EQ(LastResetText(rec.resetDate, 24), "-");

  ASSERT_TRUE(FillStatistics(s.gateway, 42, 0, {1}, rec));
  EXPECT_EQ(rec.name, a.FirstName() + " " + a.LastName());
  EXPECT_EQ(StatisticsCaption(42, rec.name), "QOR Statistics for " + rec.name);
  EXPECT_EQ(LastResetText(rec.resetDate, 24), core::FormatDosDateTime(0x5D9A5000, 24, false, true));
  EXPECT_NE(LastResetText(rec.resetDate, 12), LastResetText(rec.resetDate, 24));

  // The group shows its own counter, not its users' sum.
  ASSERT_TRUE(FillStatistics(s.gateway, 41, 1, {}, rec));
  EXPECT_EQ(rec.totals[kStatInternet], 4);
  EXPECT_EQ(rec.count, 7);
  EXPECT_EQ(StatisticsCaption(41, rec.name), "QOR Statistics for Sales");

  for (int kind : {-1, 1, 51, 101}) {
    ASSERT_TRUE(FillStatistics(s.gateway, kind, 1, {1}, rec)) << kind;
    EXPECT_EQ(rec.totals[kStatInternet], 1024) << kind;
    EXPECT_EQ(rec.totals[kStatLocal], 5) << kind;
    EXPECT_EQ(rec.count, 40) << kind;
    EXPECT_EQ(rec.name, "") << kind;
    EXPECT_EQ(StatisticsCaption(kind, rec.name), "QOR Gateway Statistics") << kind;
  }
  // No row selected: nothing to show.
  EXPECT_FALSE(FillStatistics(s.gateway, 42, 0, {}, rec));
}

TEST_F(Statistics, ResetWritesTheOldValuesAndThenClears) {
  core::UserRecord q = User(3), gone = User(4);
  q.SetFirstName("O'Neil");
  q.SetLastName("\"Big\" Bob");
  Counters(q, 3000, 1500, 2);
  PutUser(3, q);
  core::AddressRecord a;
  core::AddressRecordFile& qor = s.gateway.Users.GatewayAddressFile;
  qor.Reset();
  qor.Seek(q.PrimaryGatewayAddress());
  ASSERT_EQ(qor.Read(a), 0);
  qor.Close();
  const std::string qGateway = platform::codepage::OemToAnsi(a.Address());   // "Nyström" in both
  ASSERT_FALSE(qGateway.empty());
  gone.SetId(0);
  Counters(gone, 777, 777, 7);
  PutUser(4, gone);

  std::string error;
  ASSERT_TRUE(ResetStatistics(s.gateway, &error)) << error;
  EXPECT_EQ(ResetDoneText(s.gateway), "QOR Statistics has been reset.\r" + s.gateway.GatewayDir +
                                          "\\STAT.TXT has been created.");
  const std::string stat = gw.Read("STAT.TXT");
  EXPECT_EQ(stat.rfind("0,\"Group\",\" Default Group\",\"\",\"\",\"\",", 0), 0u) << stat.substr(0, 80);
  EXPECT_NE(stat.find("\r\n3,\"O'Neil\",\"\"\"Big\"\" Bob\",\"" + q.Organization() + "\",\"" + qGateway + "\",\""),
            std::string::npos);
  EXPECT_NE(stat.find(",3000,0,0,0,0,0,1500,2\r\n"), std::string::npos);
  EXPECT_EQ(stat.find(",777,0,0,0,0,0,777,7\r\n"), std::string::npos);   // the deleted record
  EXPECT_FALSE(platform::fs::Exists(gw.File("STAT.$$$")));

  // A spreadsheet reads 14 fields from every line and the names as stored.
  auto py = platform::kernel::RunProcess(
      {"python3", "-c",
       "import csv,sys\n"
       "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline='')))\n"
       "assert all(len(r)==14 for r in rows), [r for r in rows if len(r)!=14][:1]\n"
       "assert ['3',\"O'Neil\",'\"Big\" Bob'] in [r[:3] for r in rows]\n"
       "assert rows[0][:3]==['0','Group',' Default Group']\n",
       gw.File("STAT.TXT")},
      60000);
  ASSERT_TRUE(py.started);
  EXPECT_EQ(py.exitCode, 0);

  // The next look shows zeros from the reset time on; the deleted record kept its counters.
  StatRec rec;
  ASSERT_TRUE(FillStatistics(s.gateway, 42, 0, {3}, rec));
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(rec.totals, (std::array<std::int32_t, kStatTotals>{}));
  EXPECT_EQ(rec.resetDate, core::DosNow());
  ASSERT_TRUE(FillStatistics(s.gateway, 41, 1, {}, rec));
  EXPECT_EQ(rec.resetDate, core::DosNow());
  ASSERT_TRUE(FillStatistics(s.gateway, 51, 0, {}, rec));
  EXPECT_EQ(rec.resetDate, core::DosNow());
  EXPECT_EQ(User(4).InternetUsage(), 777);
  EXPECT_EQ(User(4).MessagesSent(), 7);
}

TEST_F(Statistics, AResetThatStopsKeepsTheLinesOfWhatItCleared) {
  core::UserRecord g = Group(1), u = User(1);
  Counters(g, 5000, 0, 1);
  Counters(u, 6000, 0, 1);
  PutGroup(1, g);
  PutUser(1, u);
  std::string error;
  // The third write fails, as if the program died there: STAT.TXT's one
  // write, the records of groups 0 and 1, then nothing.
  platform::fs::FailWritesFrom(4);
  EXPECT_FALSE(ResetStatistics(s.gateway, &error));
  platform::fs::FailWritesFrom(0);
  EXPECT_NE(error.find("GROUP.DB"), std::string::npos) << error;
  // The groups written were cleared and their lines are on file; the users kept theirs.
  EXPECT_EQ(Group(1).InternetUsage(), 0);
  EXPECT_EQ(User(1).InternetUsage(), 6000);
  const std::string stat = gw.Read("STAT.TXT");
  EXPECT_NE(stat.find("\r\n1,\"Group\","), std::string::npos);
  EXPECT_NE(stat.find(",5000,0,0,0,0,0,0,1\r\n"), std::string::npos);
  EXPECT_NE(stat.find(",6000,0,0,0,0,0,0,1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qor::admin
