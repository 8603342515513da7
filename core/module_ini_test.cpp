/*
 * Runs GenerateModuleInis on real files in a scratch directory that stands for drive C, then
 * compares the module files byte for byte. The fixture copies a main settings file and creates the
 * module directories; a test passes in a startup source, or hangs one on the state, runs the
 * generator and reads back text, attributes and the boxes shown. File attributes carry over from
 * run to run, so tests that generate twice depend on what the first run left. The last two tests
 * do without the fixture and check the section-to-file mapping and the copying of conversion
 * tables.
 */
#include "core/module_ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "core/gateway_state.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::ReadText;
using testing::ScratchDir;
using testing::TestUi;
using testing::WriteText;

// Supplies fixed TZ and Pause values, so that the [XQTStartup] head of a generated file can be
// written out in the expected text.
class FixedStartup : public ModuleStartupSource {
 public:
  FixedStartup(std::string tz, std::string pause) : tz_(std::move(tz)), pause_(std::move(pause)) {}
  std::string TimeZone() const override { return tz_; }
  std::string PauseWindow() const override { return pause_; }

 private:
  std::string tz_, pause_;
};

// The fixture gateway: drive C is the test's directory, which holds the
// main settings file and the module directories (one spelt in mixed case).
class ModuleIniTest : public ::testing::Test {
 protected:
  GatewayState state_;
  // The drive root and the directories must stand before a test runs the generator, because a
  // module directory that does not exist is skipped without a word.
  void SetUp() override {
    savedDir_ = state_.GatewayDir;
    savedIni_ = state_.IniFileName;
    fs::SetDriveRoot('C', dir_.Path());
    for (const char* d : {"Gate", "Gate/Smtp", "Gate/BRANCH", "Gate/MCI", "Gate/EX", "Gate/NOTES"})
      fs::MakeDirectory(dir_.File(d));
    // A copy of the fixture file, so a test may replace its own settings without touching the test
    // data.
    WriteText(dir_.File("Gate/QOR3.INI"), ReadText(testing::TestDataDir() + "/gateway/QOR3.INI"));
    // Upper case on purpose of the lookup: the directory on disk is "Gate", so the generator's
    // paths have to resolve without regard to case.
    state_.GatewayDir = "C:\\GATE";
    state_.IniFileName = "C:\\GATE\\QOR3.INI";
  }
  void TearDown() override {
    state_.GatewayDir = savedDir_;
    state_.IniFileName = savedIni_;
  }
  // The path below the scratch directory rather than the C:\GATE form, so the checks look at the
  // real file.
  std::string Module(const char* path) { return dir_.File(std::string("Gate/") + path); }
  // Starts from false, so a query that leaves the value alone cannot satisfy an expectation of
  // read-only.
  static bool ReadOnly(const std::string& f) {
    bool ro = false;
    fs::IsReadOnly(f, &ro);
    return ro;
  }
  // Starts from true for the opposite reason: the tests mostly expect the flag to be clear.
  static bool Archive(const std::string& f) {
    bool a = true;
    fs::IsArchive(f, &a);
    return a;
  }

  ScratchDir dir_;
  std::string savedDir_, savedIni_;
};

// Both values are cut to 20 characters: "W. Europe Standard Time" has 23 and ends at "Standard T",
// and the pause text, also 23 long, loses its final ".00".
const char kStartup[] = "[XQTStartup]\r\nTZ=W. Europe Standard T\r\nPause=01.00-01.30,22.00-23\r\n\r\n";

TEST_F(ModuleIniTest, WritesEveryModuleFileReadOnly) {
  FixedStartup startup("W. Europe Standard Time", "01.00-01.30,22.00-23.00");
  TestUi ui;
  GenerateModuleInis(state_, startup);

  const std::string smtp = Module("Smtp/QORSMTP.INI");
  // The header comes out in upper case, while the body keeps its own spelling, its comment line
  // and its inner blank line.
  EXPECT_EQ(ReadText(smtp), std::string(kStartup) +
                                "[SMTP]\r\nDIR=C:\\Gate\\Smtp\r\nPort=25\r\n; relay of the provider\r\n"
                                "\r\nRelay=mail.example.net\r\n\r\n");
  // A second QORSMTP.INI, told apart from the first only by its directory; "Dir = " with blanks
  // round the sign still leads to the right place.
  EXPECT_EQ(ReadText(Module("BRANCH/QORSMTP.INI")),
            std::string(kStartup) + "[SMTP]\r\nDir = C:\\GATE\\BRANCH\r\nPort=2525\r\n\r\n");
  // The accounts that follow [MCIMail] go into its file; the one before it nowhere.
  EXPECT_EQ(ReadText(Module("MCI/QORMCI.INI")),
            std::string(kStartup) +
                "[MCIMAIL]\r\nDIR=C:\\GATE\\MCI\r\nModem=COM2\r\n\r\n"
                "[MCI:1]\r\nAccount=1111\r\n\r\n[MCI:2]\r\nAccount=2222\r\n\r\n");
  EXPECT_EQ(ReadText(Module("NOTES/QORLN.INI")),
            std::string(kStartup) + "[NOTES]\r\nDir=C:\\GATE\\NOTES\r\nServer=hub\r\n\r\n");
  for (const char* f : {"Smtp/QORSMTP.INI", "BRANCH/QORSMTP.INI", "MCI/QORMCI.INI", "NOTES/QORLN.INI"}) {
    EXPECT_TRUE(ReadOnly(Module(f))) << f;
    // Generated files end with the archive flag clear. A later write sets it again, which the next
    // test asserts before it expects the question.
    EXPECT_FALSE(Archive(Module(f))) << f;
    // Module passwords stand in clear: only the owner reads the file.
    EXPECT_EQ(std::filesystem::status(Module(f)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read)
        << f;
  }
  // No file for sections without a module file or without a directory, and a
  // missing module directory is skipped without a box.
  EXPECT_TRUE(fs::FindFiles(Module("EX"), "*").empty());
  // Exactly one file, so no temporary or backup copy may stay beside the result.
  EXPECT_TRUE(fs::FindFiles(Module("Smtp"), "*").size() == 1);
  EXPECT_FALSE(fs::Exists(Module("MISSING")));
  // Looks in the gateway directory itself, where a file for a section without a directory of its
  // own could otherwise land.
  EXPECT_FALSE(fs::Exists(Module("QORUUCP.INI")));

  // The next run overwrites its own files without asking.
  GenerateModuleInis(state_, startup);
  // sizeof counts the closing zero byte of kStartup, hence the minus 1.
  EXPECT_EQ(ReadText(Module("Smtp/QORSMTP.INI")).substr(0, sizeof kStartup - 1), kStartup);
}

// Generates once, edits the result, then runs twice more: answering No must leave the edit alone,
// answering Yes must restore the first result exactly.
TEST_F(ModuleIniTest, HandEditedFileIsOverwrittenOnlyAfterYes) {
  FixedStartup startup("W. Europe Standard Time", "01.00-01.30,22.00-23.00");
  {
    TestUi ui;
    GenerateModuleInis(state_, startup);
  }
  const std::string mci = Module("MCI/QORMCI.INI");
  const std::string generated = ReadText(mci);
  // The generator left the file read-only, so it has to be made writable before the edit.
  fs::SetReadOnly(mci, false);
  // The edited text has neither the startup head nor account sections, so an overwrite as well as
  // an append would show in the comparison.
  WriteText(mci, "[MCIMAIL]\r\nModem=COM9\r\n");
  // The precondition of the whole test: without the flag the file would not count as edited and
  // the questions below would prove nothing.
  ASSERT_TRUE(Archive(mci));
  const char kQuestion[] = "QORMCI.INI has been changed manually or in QOR Start Deck.\rOverwrite?";
  {
    // No: the file stays as edited, and the account sections are not added.
    TestUi ui;
    ui->Expect(kQuestion, ui::kIdNo, "Overwrite");
    GenerateModuleInis(state_, startup);
    // One question for the whole file, although [MCIMAIL] and two account sections go into it; the
    // untouched files of the other modules raise none. ASSERT, because element 0 is read next.
    ASSERT_EQ(ui->Shown().size(), 1u);
    EXPECT_EQ(ui->Shown()[0].buttons, ui::Buttons::kYesNo);
    EXPECT_EQ(ui->Shown()[0].icon, ui::Icon::kQuestion);
    EXPECT_EQ(ui->Shown()[0].defaultButton, ui::kIdNo);   // Enter keeps the file
  }
  EXPECT_EQ(ReadText(mci), "[MCIMAIL]\r\nModem=COM9\r\n");
  {
    TestUi ui;
    ui->Expect(kQuestion, ui::kIdYes, "Overwrite");
    GenerateModuleInis(state_, startup);
  }
  // Yes rebuilds the complete file, account sections included, not just the section that raised
  // the question.
  EXPECT_EQ(ReadText(mci), generated);
  EXPECT_TRUE(ReadOnly(mci));
}

// An empty pause drops the Pause line altogether, whereas an empty time zone still writes "TZ=".
// The expected heads run on into [NOTES], so an unexpected extra line between them would fail the
// comparison.
TEST_F(ModuleIniTest, StartupLines) {
  struct Case {
    const char* tz;
    const char* pause;
    const char* head;
  } cases[] = {
      {"CET-1CEST", "", "[XQTStartup]\r\nTZ=CET-1CEST\r\n\r\n[NOTES]\r\n"},
      {"", "02.00-02.30", "[XQTStartup]\r\nTZ=\r\nPause=02.00-02.30\r\n\r\n[NOTES]\r\n"},
  };
  for (const Case& c : cases) {
    FixedStartup startup(c.tz, c.pause);
    TestUi ui;
    GenerateModuleInis(state_, startup);
    const std::string text = ReadText(Module("NOTES/QORLN.INI"));
    EXPECT_EQ(text.substr(0, std::string(c.head).size()), c.head) << c.tz;
  }
  // Without a source the values are empty; an installed source is used.
  state_.ModuleStartup = nullptr;
  {
    TestUi ui;
    // The form without a source argument takes the one in state_.ModuleStartup; null there acts
    // like a source with two empty values.
    GenerateModuleInis(state_);
  }
  const std::string empty = "[XQTStartup]\r\nTZ=\r\n\r\n";
  EXPECT_EQ(ReadText(Module("NOTES/QORLN.INI")).substr(0, empty.size()), empty);
  // The state is given the address of this local, so the pointer is reset below, before the object
  // goes out of scope.
  FixedStartup installed("EST5EDT", "");
  state_.ModuleStartup = &installed;
  {
    TestUi ui;
    GenerateModuleInis(state_);
  }
  state_.ModuleStartup = nullptr;
  const std::string est = "[XQTStartup]\r\nTZ=EST5EDT\r\n\r\n";
  EXPECT_EQ(ReadText(Module("NOTES/QORLN.INI")).substr(0, est.size()), est);
}

TEST_F(ModuleIniTest, MissingMainSettingsFileWritesNothing) {
  state_.IniFileName = "C:\\GATE\\NONE.INI";
  FixedStartup startup("CET", "");
  TestUi ui;
  // The box names the resolved path on disk, with "Gate" as the directory is spelt, not the
  // C:\GATE\NONE.INI that was set.
  ui->Expect(dir_.Path() + "/Gate/NONE.INI could not be found!", ui::kIdOk, "I/O error #2");
  GenerateModuleInis(state_, startup);
  // The NOTES directory exists, so the absent file is due to the missing settings and not to a
  // skipped directory.
  EXPECT_FALSE(fs::Exists(Module("NOTES/QORLN.INI")));
}

// The paging module finds its providers only in its own file: every provider
// section, before or after [Paging], follows it there with its header as
// written; a section that only begins "SMS" is none.
TEST_F(ModuleIniTest, ProviderSectionsFollowThePagingSection) {
  // SetUp does not create PAGE, and without it the paging section would be skipped.
  fs::MakeDirectory(Module("PAGE"));
  // The order is the point: one provider stands before [Paging], one after it with [Notes] in
  // between, and [SMSTE] is the near miss.
  WriteText(dir_.File("Gate/QOR3.INI"),
            "[SMST]\r\nTEL=0702\r\nInt14=1\r\n\r\n[Paging]\r\nDir=C:\\GATE\\PAGE\r\nPrefix=0\r\n\r\n"
            "[SMSTE]\r\nTEL=1\r\n\r\n[Notes]\r\nDir=C:\\GATE\\NOTES\r\n\r\n"
            "[SMS:SE Telia]\r\nTel=0709\r\nExt=NRT\r\nPW=pw\r\n");
  FixedStartup startup("CET", "");
  TestUi ui;
  GenerateModuleInis(state_, startup);
  // [SMST] moves behind [PAGING] though it came first. "[SMS:SE Telia]" keeps its blank and its
  // case, while "[Paging]" is written in upper case.
  EXPECT_EQ(ReadText(Module("PAGE/QORPAGE.INI")),
            "[XQTStartup]\r\nTZ=CET\r\n\r\n[PAGING]\r\nDir=C:\\GATE\\PAGE\r\nPrefix=0\r\n\r\n"
            "[SMST]\r\nTEL=0702\r\nInt14=1\r\n\r\n[SMS:SE Telia]\r\nTel=0709\r\nExt=NRT\r\nPW=pw\r\n");
  EXPECT_TRUE(ReadOnly(Module("PAGE/QORPAGE.INI")));
  EXPECT_FALSE(Archive(Module("PAGE/QORPAGE.INI")));
  EXPECT_EQ(ReadText(Module("NOTES/QORLN.INI")), "[XQTStartup]\r\nTZ=CET\r\n\r\n[NOTES]\r\nDir=C:\\GATE\\NOTES\r\n\r\n");
}

// Names must arrive already normalised: "smtp" gives no file. "SMST" matches as a whole, so
// "SMSTE" fails, and "SMS" needs its colon to count as a provider. An empty result means the
// section has no module file.
TEST(ModuleIniNamesTest, SectionToFile) {
  struct Case {
    const char* section;
    const char* file;
  } cases[] = {
      {"SMTP", "QORSMTP.INI"},  {"NETWORK:INTRANET1", "QORSMTP.INI"}, {"UUCP", "QORUUCP.INI"},
      {"MSMAIL", "QORMS.INI"},  {"CCMAIL", "QORCC.INI"},              {"NOTES", "QORLN.INI"},
      {"MCIMAIL", "QORMCI.INI"}, {"MCI:12345", "QORMCI.INI"},         {"PAGING", "QORPAGE.INI"},
      {"EXCHANGE", ""},          {"GROUPWISE", ""},                   {"SMS:PROVIDER", "QORPAGE.INI"},
      {"SMST", "QORPAGE.INI"},   {"SMSTE", ""},                       {"SMS", ""},
      {"smtp", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleIniFileName(c.section), c.file) << c.section;
}

TEST(ConversionTablesTest, CopiesTheTablesThatExist) {
  GatewayState state;
  ScratchDir dir;
  const std::string saved = state.GatewayDir;
  state.GatewayDir = dir.Path();
  fs::MakeDirectory(dir.File("CC"));
  // Each table holds its own name as text, so the content check below shows which source a copy
  // came from.
  for (const char* t : {"MAC.ICV", "UNIX.OCV", "OEM.OCV"}) WriteText(dir.File(t), t);
  {
    TestUi ui;
    CopyConversionTables(state, dir.Path() + "\\CC");
    // A target directory that does not exist must not disturb the copies already made.
    CopyConversionTables(state, dir.Path() + "\\NONE");
  }
  state.GatewayDir = saved;
  std::vector<std::string> names;
  for (const auto& e : fs::FindFiles(dir.File("CC"), "*")) names.push_back(e.name);
  // The tables were written as MAC, UNIX, OEM, so this comparison also needs FindFiles to return
  // names in sorted order.
  EXPECT_EQ(names, (std::vector<std::string>{"MAC.ICV", "OEM.OCV", "UNIX.OCV"}));
  EXPECT_EQ(ReadText(dir.File("CC/UNIX.OCV")), "UNIX.OCV");
}

}  // namespace
}  // namespace qor::core
