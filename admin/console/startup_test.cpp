// The start-up on a fresh and on a used gateway directory, the password, and
// settings that cannot be used as written.
#include "admin/console/startup.h"

#include <gtest/gtest.h>

#include "admin/console/lifecycle.h"
#include "admin/console/read_only.h"
#include "admin/console/testing/admin_gateway.h"
#include "admin/forms/item_kind.h"
#include "core/testing/test_ui.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/crypt/crypt.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;

class Host : public StartupHost {
 public:
  // The prompt's result: true acts as OK, false as Cancel. The typed text is handed over in both
  // cases, so a Cancel case can carry the correct password and still has to end the program.
  bool answer = true;
  std::string typed;
  // Counts the prompts across all starts made with the same Host. Zero means no password was asked
  // for, and one after a wrong password means there was no second try.
  int asked = 0;
  bool AskPassword(std::string* t) override {
    ++asked;
    *t = typed;
    return answer;
  }
};

// Replaces every occurrence. The search goes on behind the inserted text, because callers replace
// "[Administrator]\r\n" with text that begins with the same header, and searching again from the
// old position would never end. For the same reason from must not be empty. When from is absent,
// the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(Startup, FreshDirectoryWithCreateGetsItsSkeletonAndTheExpectedSettingsFile) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  // A fresh directory first shows what is missing, then gets it.
  boxes->Expect("QOR3.INI could not be found!", ui::kIdOk, "#2");
  boxes->Expect("GROUP.DB could not be found!", ui::kIdOk, "#2");
  AdminState s;
  gw.Prepare(s);
  s.commandLine.createIniSwitch = true;
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  // The fresh settings file holds no administrator password, so the prompt is skipped altogether.
  EXPECT_EQ(host.asked, 0);
  for (const char* f : {"GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"})
    EXPECT_TRUE(platform::fs::Exists(gw.File(f))) << f;
  for (const char* d : {"SIGN", "AUTO", "LOG", "MAIL", "GATES/FILES"})
    EXPECT_TRUE(platform::fs::IsDirectory(gw.File(d))) << d;
  std::string expected = core::testing::ReadText(core::testing::SourcePath("admin/console/testdata/fresh_QOR3.INI"));
  // The expected file has @GW@ where the gateway's path belongs, since that path belongs to the
  // test directory and cannot be fixed in the test data.
  EXPECT_EQ(gw.Read("QOR3.INI"), Replace(expected, "@GW@", gw.Path()));
  EXPECT_EQ(s.Records().MailbackSettings.GateName, "MAILBACK");

  // The next start finds [MIME] and changes nothing.
  std::string before = gw.Read("QOR3.INI");
  // A new state, so whatever the second start knows it has to find on disk.
  AdminState again;
  gw.Prepare(again);
  ASSERT_EQ(RunStartup(host, again), StartupOutcome::kRun);
  EXPECT_EQ(gw.Read("QOR3.INI"), before);
}

TEST(Startup, MissingSettingsFileWithoutCreateEndsTheProgram) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  // Without the create switch the box goes on after the \r with the hint to use -ACREATE; with the
  // switch it stops after the first sentence.
  boxes->Expect("QOR3.INI could not be found!\rStart with -ACREATE to create a new gateway in this directory.",
                ui::kIdOk, "#2");
  AdminState s;
  gw.Prepare(s);
  Host host;
  EXPECT_EQ(RunStartup(host, s), StartupOutcome::kExit);
  // The program ends before the user directory is created, so a start in the wrong directory
  // leaves no PRIV.DB behind.
  EXPECT_FALSE(platform::fs::Exists(gw.File("GATES/PRIV.DB")));
}

TEST(Startup, CreateMakesANewGatewayInADirectoryThatDoesNotExistYet) {
  AdminGateway gw(false);
  core::testing::TestUi boxes;
  boxes->Expect("QOR3.INI could not be found!", ui::kIdOk, "#2");
  boxes->Expect("GROUP.DB could not be found!", ui::kIdOk, "#2");
  AdminState s;
  gw.Prepare(s);
  // Replaces the whole command line that Prepare left. The relative name newgw is resolved against
  // gw.Path(), which is why the files are looked for under newgw/ below.
  s.commandLine = ParseCommandLine({"newgw", "-ACREATE"}, gw.Path());
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  // Everything stands in the new directory, nothing beside it.
  for (const char* f : {"newgw/QOR3.INI", "newgw/GATES/GROUP.DB", "newgw/GATES/PRIV.DB"})
    EXPECT_TRUE(platform::fs::Exists(gw.File(f))) << f;
  EXPECT_FALSE(platform::fs::Exists(gw.File("QOR3.INI")));
  EXPECT_FALSE(platform::fs::Exists(gw.File("GATES")));
}

TEST(Startup, UsedDirectoryLosesDisplayUsersAndInternetAndKeepsItsMime) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  std::string ini = gw.Read("QOR3.INI");
  // The keys go directly under the section header so that they belong to [Administrator]. The
  // Header value ends in a comma because an item without one is dropped when parsed.
  ini = Replace(ini, "[Administrator]\r\n", "[Administrator]\r\nDisplayUsers=ON\r\nSortUsers=1\r\nHeader=2-120,1-90,4-170,\r\n");
  ini += "[Internet]\r\nOld=1\r\n";
  // No line end after the last line: the appended block must not join it.
  ini = Replace(ini, "[MIME]\r\napplication/pdf=PDF\r\ntext/html=HTM\r\n", "");
  ini += "[ZUMA]\r\nInt=5";
  gw.Write("QOR3.INI", ini);
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  std::string after = gw.Read("QOR3.INI");
  EXPECT_EQ(after.find("DisplayUsers"), std::string::npos);
  EXPECT_EQ(after.find("[Internet]"), std::string::npos);
  EXPECT_NE(after.find("\r\nInt=5\r\n"), std::string::npos) << after;
  // Needs the gateway's own [MIME] block to have been removed above, since the block is appended
  // just when there is none. The leading line end shows that the header starts its own line
  // although the file ended in "Int=5", and application/msword tells the appended block from the
  // old one, which began with application/pdf.
  EXPECT_NE(after.find("\r\n[MIME]\r\napplication/msword=DOC\r\n"), std::string::npos) << after;
  EXPECT_EQ(s.sortMode, 1);
  EXPECT_EQ(s.columnTable.FormatHeader(), "2-120,1-90,4-170,");
  EXPECT_TRUE(s.gateway.UserCacheOn);
  EXPECT_TRUE(s.userCacheLoaded);
  // The default group is renamed, whatever it was called.
  core::UserRecord g;
  // After a Reset the first Read delivers record 0, the default group. The start-up has already
  // assigned the file, so no Assign is needed here.
  s.gateway.Users.GroupFile.Reset();
  ASSERT_EQ(s.gateway.Users.GroupFile.Read(g), 0);
  s.gateway.Users.GroupFile.Close();
  EXPECT_EQ(g.FirstName(), " Default Group");
}

TEST(Startup, ReadUsersInLowerCaseLoadsTheCopyButTheRunReadsTheDisk) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  gw.Write("QOR3.INI", Replace(gw.Read("QOR3.INI"), "ReadUsers=ON", "ReadUsers=off"));
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  EXPECT_TRUE(s.userCacheLoaded);          // "off" is not "OFF" as written
  EXPECT_FALSE(s.gateway.UserCacheOn);     // the parse has the last word
  EXPECT_FALSE(s.gateway.Users.UserFile.InMemory());
}

TEST(Startup, NoRenameKeepsTheDefaultGroupsName) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  {
    // A second gateway state edits the group file before the start-up under test. GatewayDir has
    // to be set before Assign, and the file is closed again before RunStartup opens it.
    core::GatewayState other;
    other.GatewayDir = gw.Path();
    core::UserRecord g;
    other.Users.GroupFile.Assign();
    other.Users.GroupFile.Reset();
    ASSERT_EQ(other.Users.GroupFile.Read(g), 0);
    g.SetFirstName("Alle");
    // The Read has moved on to the next record; without this Seek the changed name would be
    // written over record 1 instead of the default group.
    other.Users.GroupFile.Seek(0);
    ASSERT_EQ(other.Users.GroupFile.Write(g), 0);
    other.Users.GroupFile.Close();
  }
  // The order matters, as both starts share one directory. The first keeps "Alle" on disk, and the
  // second then has a name to replace; the other way round, "Alle" would be gone before the run
  // that must keep it.
  for (bool keep : {true, false}) {
    AdminState s;
    gw.Prepare(s);
    s.commandLine.keepGroupName = keep;
    Host host;
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
    core::UserRecord g;
    s.gateway.Users.GroupFile.Reset();
    ASSERT_EQ(s.gateway.Users.GroupFile.Read(g), 0);
    s.gateway.Users.GroupFile.Close();
    EXPECT_EQ(g.FirstName(), keep ? "Alle" : " Default Group");
  }
}

TEST(Startup, PasswordPackedOrHashedOneTryCancelEnds) {
  std::string packed;
  core::PackPassword("Geheim", packed, 255);
  // ok is the prompt's answer, not whether the password is right; wrongBox tells whether the error
  // box is due. The typed text is compared exactly: "geheim" fails on its case and "Geheim " on
  // its trailing space. Cancel ends the program without a box even though the text would match.
  struct Case {
    std::string stored, typed;
    bool ok;
    StartupOutcome outcome;
    bool wrongBox;
  } cases[] = {
      {packed, "Geheim", true, StartupOutcome::kRun, false},
      {packed, "geheim", true, StartupOutcome::kExit, true},   // case-sensitive
      {platform::crypt::HashPassword("Geheim"), "Geheim", true, StartupOutcome::kRun, false},
      {platform::crypt::HashPassword("Geheim"), "Geheim ", true, StartupOutcome::kExit, true},
      {packed, "Geheim", false, StartupOutcome::kExit, false},   // Cancel
  };
  for (const Case& c : cases) {
    // A new gateway for each case, so that one PW line never stands beside that of an earlier
    // case.
    AdminGateway gw(true);
    core::testing::TestUi boxes;
    gw.Write("QOR3.INI", Replace(gw.Read("QOR3.INI"), "[Administrator]\r\n", "[Administrator]\r\nPW=" + c.stored + "\r\n"));
    if (c.wrongBox) boxes->Expect("Wrong Password!", ui::kIdOk, "Error");
    AdminState s;
  gw.Prepare(s);
    Host host;
    host.typed = c.typed;
    host.answer = c.ok;
    EXPECT_EQ(RunStartup(host, s), c.outcome) << c.typed;
    // One prompt in all five cases: a wrong password ends the program instead of asking again.
    EXPECT_EQ(host.asked, 1);
  }
}

TEST(Startup, NumbersThatAreTextFallBackWithOneWarning) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  // Three unusable values in one section, and a fourth in [Notes] below, to show that they are
  // gathered into one box. The Header value starts with a usable item, 2-100, and fails on 1-wide.
  std::string ini = Replace(gw.Read("QOR3.INI"), "[Administrator]\r\n",
                            "[Administrator]\r\nSortUsers=two\r\nHeader=2-100,1-wide,\r\nAdminXYWH=10,20,abc,400\r\n");
  ini = Replace(ini, "Int=5", "Int=five");
  gw.Write("QOR3.INI", ini);
  // Gives just the opening of the box's text; the keys listed after it are checked at the end of
  // the test.
  boxes->Expect("These settings could not be used as written:", ui::kIdOk, "QOR Administrator");
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  EXPECT_EQ(s.sortMode, 0);
  // One bad item discards the whole Header value: the table equals the default one, and the
  // readable 2-100 is not kept.
  EXPECT_EQ(s.columnTable, ColumnTable());
  // The geometry stays unset as a whole; 10 and 20 are not taken over although they could be read
  // before "abc".
  EXPECT_FALSE(s.geometry.has_value());
  EXPECT_EQ(s.Records().NotesSettings.Int, 0);
  ASSERT_EQ(boxes->Shown().size(), 1u);
  const std::string text = boxes->Shown()[0].text;
  for (const char* key : {"SortUsers", "Header", "AdminXYWH", "[Notes] INT"})
    EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
}

TEST(Startup, HeaderAndGeometryParsing) {
  ColumnTable t = ColumnTable::Empty();
  std::string many;
  // Builds 25 items, from 2-11 and 3-12 up to 16-25, then 1-26 and on to 10-35, so the column
  // numbers stay within 1 to 16. The table takes the first 21, and the surplus does not make the
  // parse fail.
  for (int i = 1; i <= 25; ++i) many += std::to_string(i % 16 + 1) + "-" + std::to_string(10 + i) + ",";
  ASSERT_TRUE(t.ParseHeader(many, nullptr));
  EXPECT_EQ(t.UsedCount(), 21);
  // Each parse replaces the table: the 21 items from before are gone, and 5-45 is dropped without
  // an error because no comma closes it.
  ASSERT_TRUE(t.ParseHeader("2-100,1-85,5-45", nullptr));   // the last item has no comma
  EXPECT_EQ(t.FormatHeader(), "2-100,1-85,");
  // An empty value is valid and empties the table; it does not bring back the default columns.
  ASSERT_TRUE(t.ParseHeader("", nullptr));
  EXPECT_EQ(t.UsedCount(), 0);

  WindowGeometry g;
  ASSERT_TRUE(ParseAdminXYWH("10,20,800,600", &g, nullptr));
  EXPECT_EQ(g.height, 600);
  EXPECT_FALSE(g.treeWidth.has_value());   // four numbers: the tree keeps its width
  ASSERT_TRUE(ParseAdminXYWH("10,20,800,600,230", &g, nullptr));
  EXPECT_EQ(g.treeWidth, 230);
  // Four numbers are the least that is accepted. As in the calls above, the warning pointer may be
  // null.
  EXPECT_FALSE(ParseAdminXYWH("10,20", &g, nullptr));
}

TEST(Startup, EncryptionIdentitySplitsAtTheBars) {
  AdminGateway gw(true);
  core::testing::TestUi boxes;
  // The system record of PRIV.DB holds pass phrase || corporate ID.
  {
    // The record is written through a separate state and closed before the start-up, which
    // therefore has to read the identity from the file.
    core::GatewayState other;
    other.GatewayDir = gw.Path();
    core::UserRecord r;
    core::UserDirectory& d = other.Users;
    d.UserFile.Assign();
    d.UserFile.Reset();
    ASSERT_EQ(d.UserFile.Read(r), 0);
    r.SetEncryptionIdentity("my phrase||CORP-7");
    // Back to record 0 after the Read, so that the changed system record overwrites itself and not
    // the first record behind it.
    d.UserFile.Seek(0);
    ASSERT_EQ(d.UserFile.Write(r), 0);
    d.UserFile.Close();
  }
  AdminState s;
  gw.Prepare(s);
  Host host;
  ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
  EXPECT_EQ(s.encryptIdentity.passPhrase, "my phrase");
  EXPECT_EQ(s.encryptIdentity.corporateId, "CORP-7");
}

// A user directory with a cut or empty file: one box that names the damage
// (never an I/O error of a read behind it), a run that reads on but greys
// every command that writes, and not a byte of the directory changed.
TEST(Startup, ADamagedDirectoryOpensReadOnlyAfterOneBoxAndIsNeverWritten) {
  const char* kFiles[] = {"GATES/GROUP.DB", "GATES/PRIV.DB", "GATES/PRIV.INT", "GATES/PRIV.QOR"};
  struct Cut {
    const char* file;
    // Counted from the end of the file. Each count is smaller than a record, so the remaining
    // length cannot be a multiple of the record size.
    std::size_t bytesOff;   // npos: the file is emptied
  };
  // The numbers follow from the whole files: 242 user records of 1,281 bytes are 310,002 bytes,
  // less 2 gives 310,000; five group records are 6,405, less 5 gives 6,400; 242 address records of
  // 256 bytes are 61,952, less 52 or 1. In the last case PRIV.DB is cut first but GROUP.DB is
  // named first, so the order of the lines does not depend on that of the cuts.
  struct Case {
    std::vector<Cut> cuts;
    std::string refusal;
  } cases[] = {
      {{{"GATES/PRIV.DB", 2}}, "PRIV.DB is damaged: 310,000 bytes is not a whole number of 1,281-byte records"},
      {{{"GATES/GROUP.DB", 5}}, "GROUP.DB is damaged: 6,400 bytes is not a whole number of 1,281-byte records"},
      {{{"GATES/PRIV.QOR", 52}}, "PRIV.QOR is damaged: 61,900 bytes is not a whole number of 256-byte records"},
      {{{"GATES/PRIV.INT", 1}}, "PRIV.INT is damaged: 61,951 bytes is not a whole number of 256-byte records"},
      {{{"GATES/PRIV.DB", std::string::npos}}, "PRIV.DB is damaged: it is empty, where 1,281-byte records are expected"},
      {{{"GATES/PRIV.DB", 2}, {"GATES/GROUP.DB", 5}},
       "GROUP.DB is damaged: 6,400 bytes is not a whole number of 1,281-byte records\n"
       "PRIV.DB is damaged: 310,000 bytes is not a whole number of 1,281-byte records"},
  };
  // Runs each case with the user directory held in memory and read from the files, as both ways
  // must refuse the damage alike.
  for (bool memory : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.refusal + (memory ? " (memory copy)" : " (files)"));
      AdminGateway gw(true);
      if (!memory) gw.Write("QOR3.INI", Replace(gw.Read("QOR3.INI"), "ReadUsers=ON", "ReadUsers=OFF"));
      // The default group has another name: the start-up would rename it.
      {
        // Overwrites one byte in place, so the length stays the same and the damage comes from the
        // cuts alone.
        std::string group = gw.Read("GATES/GROUP.DB");
        group[5] = 'd';
        gw.Write("GATES/GROUP.DB", group);
      }
      for (const Cut& cut : c.cuts) {
        std::string bytes = gw.Read(cut.file);
        // npos has to be tested before the subtraction: size() - npos wraps round to size() + 1
        // and would lengthen the file by a byte instead of emptying it.
        bytes.resize(cut.bytesOff == std::string::npos ? 0 : bytes.size() - cut.bytesOff);
        gw.Write(cut.file, bytes);
      }
      // Taken after the rename and the cuts, so the comparison at the end covers the start-up and
      // the upgrade but not the test's own changes.
      std::vector<std::string> before;
      for (const char* f : kFiles) before.push_back(gw.Read(f));

      ui::ScopedScriptedUi boxes(nullptr);
      AdminState s;
      gw.Prepare(s);
      Host host;
      ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
      // Joined so that a failure of the count shows which boxes came up.
      std::string shown;
      for (const ui::ScriptedBackend::Box& b : boxes->Shown()) shown += "[" + b.caption + "] " + b.text + "\n";
      ASSERT_EQ(boxes->Shown().size(), 1u) << shown;
      // rfind from position 0 tests for a prefix. The box separates the lines with \r\n, while
      // directoryRefusal keeps a plain \n.
      EXPECT_EQ(boxes->Shown()[0].text.rfind(Replace(c.refusal, "\n", "\r\n") + "\r\n\r\n", 0), 0u)
          << boxes->Shown()[0].text;
      EXPECT_NE(boxes->Shown()[0].text.find("read-only"), std::string::npos);
      EXPECT_EQ(s.directoryRefusal, c.refusal);
      // The label shows the first damaged file alone. For a refusal of one line, find returns npos
      // and substr keeps the whole text.
      EXPECT_EQ(ReadOnlyLabel(s), "Read-only: " + c.refusal.substr(0, c.refusal.find('\n')));

      // Properties still open (to read); what writes the directory is greyed.
      for (int kind : {kGroupItem, kUserItem, kMailbackItem, kListServerItem, kUucpItem, kPagehandJobItem}) {
        s.propertiesKind = kind;
        s.deleteKind = kind;
        CommandStates states = CommandStatesOf(s);
        EXPECT_TRUE(states.properties) << kind;
        EXPECT_FALSE(states.directoryWrites) << kind;
        // Deleting stays possible for UUCP and Pagehand job items, whose removal does not write
        // the user directory; the other four kinds are refused.
        EXPECT_EQ(states.deleteItem, kind == kUucpItem || kind == kPagehandJobItem) << kind;
      }
      // The upgrade of a first start would rewrite every record: not now.
      UpgradeProgress progress;
      EXPECT_FALSE(FirstRunUpgrade(s, progress));
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a
      // difference.
      for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(gw.Read(kFiles[i]) == before[i]) << kFiles[i];
    }
  }

  // A sound directory: no box, every command as its item allows.
  testing::StartedAdmin sound;
  AdminState& s = sound.s;
  // An empty refusal is what marks a directory as writable, and the label is then empty too.
  EXPECT_EQ(s.directoryRefusal, "");
  EXPECT_EQ(ReadOnlyLabel(s), "");
  s.propertiesKind = kUserItem;
  s.deleteKind = kUserItem;
  CommandStates states = CommandStatesOf(s);
  EXPECT_TRUE(states.properties && states.deleteItem && states.directoryWrites);
}

}  // namespace
}  // namespace qor::admin
