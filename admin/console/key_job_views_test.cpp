// The key view with a stand-in PGP program (a small script in the gateway's
// PGP folder) and the job view on job files written for the test.
#include "admin/console/key_job_views.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "admin/console/testing/admin_gateway.h"
#include "core/file_mode.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

// Puts the picture in brackets behind the text, so that a wrong icon fails the comparison as well.
std::vector<std::string> Texts(const std::vector<ViewRow>& rows) {
  std::vector<std::string> out;
  for (const ViewRow& r : rows) out.push_back(r.text + " [" + r.picture + "]");
  return out;
}

// Lists two keys, notes each run and what it was given.
constexpr const char* kFakePgp =
    "#!/bin/sh\n"
    "echo run >> runs.txt\n"
    "echo \"[${TZ-unset}] $*\" > seen.txt\n"
    "cat <<'END'\n"
    "Pretty Good Privacy(tm) 2.6.3 - Public-key encryption for the masses.\n"
    "Key ring: 'pubring.pgp'\n"
    "Type bits/keyID    Date       User ID\n"
    "pub  1024/0DBF906D 1996/05/16 Alice Example <alice@example.org>\n"
    "               Alice at work <alice@work.example>\n"
    "pub  2048/C7A966DD 1998/01/02 Bob <bob@example.net>\n"
    "2 matching keys found.\n"
    "END\n";

// A gateway folder with an empty PGP directory, and a state that points to it. A test adds the
// program or a listing itself, so a fresh Pgp stands for a gateway that has neither.
struct Pgp {
  AdminGateway gw{false};
  core::testing::TestUi boxes;
  AdminState state;
  Pgp() {
    state.gateway.GatewayDir = gw.Path();
    platform::fs::MakeDirectories(gw.File("PGP"));
  }
  // Writes the script as PGP.EXE. With executable false the file is there but has no execute
  // permission, which takes the view past its check for the program and makes the start itself
  // fail.
  void Program(const std::string& script, bool executable = true) {
    gw.Write("PGP/PGP.EXE", script);
    namespace sfs = std::filesystem;
    sfs::permissions(gw.File("PGP/PGP.EXE"),
                     executable ? sfs::perms::owner_all : sfs::perms::owner_read | sfs::perms::owner_write);
  }
  // One "run" line for each start of the fake program, or "" when it has not run yet. The script
  // writes to a relative name, so finding the file here also shows that the program was started in
  // the PGP folder.
  std::string Runs() const {
    return platform::fs::Exists(gw.File("PGP/runs.txt")) ? gw.Read("PGP/runs.txt") : std::string();
  }
};

// No KEYS.TXT exists at first, so the view makes a listing although newListing is false.
TEST(PgpKeyView, ListsTheKeysWithTzEmptyOnlyForTheProgram) {
  Pgp p;
  p.Program(kFakePgp);
  // Taken before the view runs, to be compared with the value afterwards.
  const std::optional<std::string> tzBefore = platform::kernel::GetEnv("TZ");
  EXPECT_EQ(Texts(PgpKeyView(p.state, false)),
            (std::vector<std::string>{
                "0DBF906D==Alice Example <alice@example.org>==1024==1996/05/16== [Encryption_Bmp]",
                " ==Alice at work <alice@work.example>== == == [Encryption2_Bmp]",
                "C7A966DD==Bob <bob@example.net>==2048==1998/01/02== [Encryption_Bmp]"}));
  // The shell's ${TZ-unset} gives "unset" for a variable that does not exist, so the empty
  // brackets prove that TZ was set, and set to nothing.
  EXPECT_EQ(p.gw.Read("PGP/seen.txt"), "[] -kv\n");
  EXPECT_EQ(platform::kernel::GetEnv("TZ"), tzBefore) << "our own time zone stays";

  // The listing stays: a plain showing reads it, a double-click makes a new one.
  PgpKeyView(p.state, false);
  // Still one run: the second call found KEYS.TXT and read it.
  EXPECT_EQ(p.Runs(), "run\n");
  EXPECT_EQ(PgpKeyView(p.state, true).size(), 3u);
  // runs.txt is appended to, so a second line means that newListing started the program again even
  // though a listing was there.
  EXPECT_EQ(p.Runs(), "run\nrun\n");
}

// Goes through the ways a listing can fail, on one gateway. The steps build on each other: the
// listing written in the second is the one that must be gone in the third.
TEST(PgpKeyView, NoProgramAProgramThatDoesNotStartOrNeverEnds) {
  Pgp p;
  // No program and no listing: the box, no rows.
  p.boxes->Expect("Could not find PGP.EXE!", ui::kIdOk, "Error 2");
  // MakeListing returns after the box, KEYS.TXT is still missing, and PgpKeyRows gets no lines at
  // all.
  EXPECT_TRUE(PgpKeyView(p.state, false).empty());

  // No program, but the listing of an earlier run is still shown.
  p.gw.Write("PGP/KEYS.TXT", "h1\r\nh2\r\nh3\r\npub  512/11111111 1995/01/01 Old Key\r\n1 matching key found.\r\n");
  // The search for the program comes before the old listing is deleted, so the file written above
  // survives this call.
  p.boxes->Expect("Could not find PGP.EXE!", ui::kIdOk, "Error 2");
  // h1 to h3 take the place of the heading. With the key and the count line that makes five lines,
  // the fewest that give rows.
  EXPECT_EQ(Texts(PgpKeyView(p.state, true)),
            (std::vector<std::string>{"11111111==Old Key==512==1995/01/01== [Encryption_Bmp]"}));

  p.Program(kFakePgp, false);
  // The program is found this time, so the old KEYS.TXT is deleted and then the start fails.
  p.boxes->Expect("Could not start PGP.EXE", ui::kIdOk, "Error");
  EXPECT_TRUE(PgpKeyView(p.state, true).empty()) << "the old listing was deleted before the start";

  // A program that never ends is stopped; the view comes without keys.
  p.Program("#!/bin/sh\necho 'half a listing'\nexec sleep 60\n");
  // The wait is cut to 300 ms. By then the script may have written its line to KEYS.TXT, and exec
  // has turned the shell into the sleep itself, so stopping the one process ends it.
  EXPECT_TRUE(PgpKeyView(p.state, true, 300).empty());
  // The partial output must go, or the next plain showing would read it as a finished listing.
  EXPECT_FALSE(platform::fs::Exists(p.gw.File("PGP/KEYS.TXT")));
}

// Uses the default wait of 30000 ms without spending it in real time: the deadline and the pauses
// of the wait loop both go through the platform's clock, which the test replaces.
TEST(PgpKeyView, TheWaitForTheListingRunsOnTheInstalledClock) {
  Pgp p;
  p.Program("#!/bin/sh\nexec sleep 60\n");
  core::testing::LocalClock clock;
  // Read before the view sets its deadline, so the time passed cannot come out shorter than the
  // wait.
  const std::int64_t start = clock.Clock().MonotonicMillis();
  EXPECT_TRUE(PgpKeyView(p.state, true).empty());
  EXPECT_GE(clock.Clock().MonotonicMillis() - start, kPgpListingWaitMs) << "the whole wait passed on the test clock";
  EXPECT_FALSE(platform::fs::Exists(p.gw.File("PGP/KEYS.TXT")));
}

// Walks through a state without a job folder, an empty folder, and a folder with four jobs and a
// file that is none.
TEST(JobView, JobsSortedWithTheirFilesAndAJobTheAddOnHolds) {
  AdminGateway gw(false);
  AdminState state;
  state.gateway.GatewayDir = gw.Path();
  JobView none = JobListView(state);
  EXPECT_EQ(Texts(none.rows), (std::vector<std::string>{"Setup is not completed!!! [Stop_bmp]"}));
  // The status counts rows, and the message about the setup is a row too.
  EXPECT_EQ(none.status, "1 Jobs");

  state.Records().PagehandSettings.Dir = "WEBJOBS";
  platform::fs::MakeDirectories(gw.File("WEBJOBS"));
  // An empty folder is a finished setup without jobs: no message row, hence 0.
  EXPECT_EQ(JobListView(state).status, "0 Jobs");
  gw.Write("WEBJOBS/WEB7.JOB", "owner=Ann Smith\r\nstart=http://a.example/\r\nstart=http://b.example/\r\n");
  // Lower-case name and extension, to show that "*.JOB" is matched without regard to case. The
  // start line comes first here and the owner holds an OEM o-umlaut (0x94), which must come out as
  // 0xF6.
  gw.Write("WEBJOBS/web123456.job", "start=http://c.example/\r\nowner=Bo \x94stlund\r\n");
  gw.Write("WEBJOBS/WEB00003.JOB", "owner=Cy\r\n");
  gw.Write("WEBJOBS/WEB00010.JOB", "owner=Held\r\n");
  // Not a *.JOB file, so its owner must not appear.
  gw.Write("WEBJOBS/NOTES.TXT", "owner=Nobody\r\n");
  // A job file is opened for reading alone, so the read-only mark must not make it look held.
  platform::fs::SetReadOnly(gw.File("WEBJOBS/WEB7.JOB"), true);
  // With the file held exclusively, the view's shared open fails and the row says that the job is
  // being processed, without the owner "Held".
  core::testing::FileHolder holder(gw.File("WEBJOBS/WEB00010.JOB"), core::kModeExclusive, 60000);
  ASSERT_TRUE(holder.Held()) << holder.Report();

  JobView v = JobListView(state);
  // Sorted by row text, where the padded numbers put 00007 before 00010. By file name WEB7.JOB
  // would come last.
  EXPECT_EQ(Texts(v.rows),
            (std::vector<std::string>{"00003==Cy== [PagehndJob_Bmp]",
                                      "00007==Ann Smith==http://a.example/==http://b.example/== [PagehndJob_Bmp]",
                                      "00010==Job is being processed!== [PagehndJob_Bmp]",
                                      "123456==Bo \xF6stlund==http://c.example/== [PagehndJob_Bmp]"}));
  ASSERT_EQ(v.listRows.size(), 4u);
  // The name behind the two tabs is the one found in the folder, in its own case, and moves with
  // its row through the sort.
  EXPECT_EQ(v.listRows[0], "00003==Cy==\t\tWEB00003.JOB");
  EXPECT_EQ(v.listRows[3], "123456==Bo \xF6stlund==http://c.example/==\t\tweb123456.job");
  EXPECT_EQ(v.status, "4 Jobs");
  holder.Release();
}

}  // namespace
}  // namespace qor::admin
