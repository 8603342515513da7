/*
 * Checks the reading and rewriting of INI-style settings at two levels: calls that take a file
 * name, and helpers that work on text already split into lines. The table-driven tests write an
 * input file, run one operation and compare the whole file, so a change outside the intended spot
 * fails too. The fixture tests work on a main settings file in a scratch directory and add missing
 * files, sharing conflicts, file modes and two threads. A message box is announced to the test UI
 * before the call that raises it, in the order the boxes come.
 */
#include "core/settings_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/profile/profile.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using testing::ReadText;
using testing::ScratchDir;
using testing::TestUi;
using testing::WriteText;

// Table texts are written with "\n"; files hold CR LF.
std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Expects bare "\n" input: "A\nB" becomes "A\r\nB", but a text that already holds "\r\n" would
    // come out with "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Nothing but the named files in dir (no working file left over, hidden or
// not; the attribute store of the file layer aside).
bool OnlyFiles(const std::string& dir, int count) {
  // The directory and the count reach the script as $0 and $1, so the shell never parses the path
  // as script text. "ls -A" lists hidden names but leaves out "." and "..", which would otherwise
  // add two to the count.
  auto r = platform::kernel::RunProcess(
      {"sh", "-c", "test \"$(ls -A \"$0\" | grep -v '^\\.qor-attr$' | wc -l)\" -eq \"$1\"", dir,
       std::to_string(count)},
      10000);
  // A shell that did not start counts as a failure, so the check cannot pass without having looked
  // at the directory.
  return r.started && r.exitCode == 0;
}

// One rewrite: both texts are kept with "\n" and go through Crlf before use. The operation returns
// the status of the call under test, and 0 is expected throughout the table.
struct Case {
  const char* what;
  const char* input;
  std::function<int(const std::string& file)> op;
  const char* expected;
};

// The operations differ in where they take a section to end, and the table pins this down.
// IniWriteValue and IniDeleteSection stop at the first empty line, so a key below it is outside.
// IniDeleteKey and IniDeleteLine go on to the next header. IniWriteValue changes the first section
// of the name only, while IniAppendValue adds its line to every section of that name.
TEST(SettingsTextTest, RewritesByOperation) {
  // The lambdas in the table hold this by reference, so it has to be declared before them and
  // outlive the loop.
  GatewayState state;
  // A replaced line keeps its text up to and including "=": "Dir = C:\GATE" written with key DIR
  // becomes "Dir =D:\X", losing the blank after "=" with the old value. IniWriteValue also tidies
  // lines outside its section: a repeated "X=1" and a run of three empty lines both shrink to one,
  // while repeated lines inside the section stay. Append and delete do no such tidying, and may
  // leave an extra empty line at the end of the file.
  const Case cases[] = {
      // IniWriteValue
      {"replace keeps the key as written", "[SMTP]\nDir = C:\\GATE\nPort=25\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "DIR", "D:\\X", f); },
       "[SMTP]\nDir =D:\\X\nPort=25\n"},
      {"section to the end of the file", "[A]\nX=1\n\n[SMTP]\nPort=25\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Dir", "C:\\G", f); },
       "[A]\nX=1\n\n[SMTP]\nPort=25\nDir=C:\\G\n"},
      {"before the empty line that ends the section", "[SMTP]\nPort=25\n\n[UUCP]\nA=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Dir", "X", f); },
       "[SMTP]\nPort=25\nDir=X\n\n[UUCP]\nA=1\n"},
      {"before a header with an empty line between", "[SMTP]\nPort=25\n[UUCP]\nA=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Dir", "X", f); },
       "[SMTP]\nPort=25\nDir=X\n\n[UUCP]\nA=1\n"},
      {"missing section appended after an empty line", "[UUCP]\nA=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Dir", "X", f); },
       "[UUCP]\nA=1\n\n[SMTP]\nDir=X\n"},
      {"missing section, file ends with an empty line", "[UUCP]\nA=1\n\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Dir", "X", f); },
       "[UUCP]\nA=1\n\n[SMTP]\nDir=X\n"},
      {"clean-up outside the section", "[A]\nX=1\nX=1\n\n\n\n[B]\nY=2\n[C]\n  \n\nZ=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "B", "Y", "3", f); },
       "[A]\nX=1\n\n[B]\nY=3\n\n[C]\n  \nZ=1\n"},
      {"lines of the section are not cleaned", "[B]\nZ=1\nZ=1\nY=2\n",
       [&](const std::string& f) { return IniWriteValue(state, "B", "Y", "3", f); }, "[B]\nZ=1\nZ=1\nY=3\n"},
      {"header is the last line", "[A]\nX=1\n\n[B]\n",
       [&](const std::string& f) { return IniWriteValue(state, "B", "K", "V", f); }, "[A]\nX=1\n\n[B]\nK=V\n"},
      {"names compare normalised", "[ smtp ]\nport=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "SMTP", "Port", "2", f); }, "[ smtp ]\nport=2\n"},
      {"key after the section's empty line is outside", "[S]\nA=1\n\nK=old\n",
       [&](const std::string& f) { return IniWriteValue(state, "S", "K", "new", f); },
       "[S]\nA=1\nK=new\n\nK=old\n"},
      {"a later section of the same name is left alone", "[S]\nK=1\n\n[S]\nK=2\n",
       [&](const std::string& f) { return IniWriteValue(state, "S", "K", "9", f); }, "[S]\nK=9\n\n[S]\nK=2\n"},
      {"comments and repeated keys pass", "; c\n[S]\nG=1\nG=2\n; note\nK=1\n",
       [&](const std::string& f) { return IniWriteValue(state, "S", "K", "2", f); }, "; c\n[S]\nG=1\nG=2\n; note\nK=2\n"},
      // IniDeleteLine
      {"only the equal line goes, not one that contains it",
       "[ListServ]\nDisplay=SALES.SUB:Sales Team\nDisplay=SALES.SUB:Sales\nDisplay=NEWS.SUB:News\n",
       [&](const std::string& f) { return IniDeleteLine(state, "LISTSERV", "Display=SALES.SUB:Sales", f); },
       "[ListServ]\nDisplay=SALES.SUB:Sales Team\nDisplay=NEWS.SUB:News\n"},
      {"equal in normalised form, first one only", "[ZUMA]\nDISPLAY = MB1:Price list\nDisplay=MB1:Price List\n",
       [&](const std::string& f) { return IniDeleteLine(state, "zuma", "Display=MB1:Price List", f); },
       "[ZUMA]\nDisplay=MB1:Price List\n"},
      {"the same line in another section stays", "[A]\nDisplay=MB1:X\n\n[ZUMA]\nGateName=M\n\nDisplay=MB1:X\n",
       [&](const std::string& f) { return IniDeleteLine(state, "ZUMA", "Display=MB1:X", f); },
       "[A]\nDisplay=MB1:X\n\n[ZUMA]\nGateName=M\n\n"},
      {"no equal line: the file is not rewritten", "[ZUMA]\nDisplay=MB2:Y",
       [&](const std::string& f) { return IniDeleteLine(state, "ZUMA", "Display=MB1:X", f); },
       "[ZUMA]\nDisplay=MB2:Y"},
      // IniDeleteKey
      {"delete is a prefix match", "[USER]\nMailBox=1\nMailBoxNew=2\nOther=3\n[X]\nMailBox=4\n",
       [&](const std::string& f) { return IniDeleteKey(state, "USER", "MailBox", f); },
       "[USER]\nOther=3\n[X]\nMailBox=4\n"},
      {"delete runs to the next header", "[U]\nK=1\n\nK=2\n[V]\nK=3\n",
       [&](const std::string& f) { return IniDeleteKey(state, "u", "k", f); }, "[U]\n\n[V]\nK=3\n"},
      {"delete with the header last", "[A]\nK=1\n[U]\n",
       [&](const std::string& f) { return IniDeleteKey(state, "U", "K", f); }, "[A]\nK=1\n[U]\n\n"},
      {"delete compares normalised", "[U]\n  k e y = 1\nkez=2\n",
       [&](const std::string& f) { return IniDeleteKey(state, "U", "KEY", f); }, "[U]\nkez=2\n"},
      // IniAppendValue
      {"append after the repeated lines", "[ListServ]\nDisplay=a\nDisplay=b\nDisplay=c\n\n[X]\n",
       [&](const std::string& f) { return IniAppendValue(state, "ListServ", "Display", "d", f); },
       "[ListServ]\nDisplay=a\nDisplay=b\nDisplay=c\nDisplay=d\n\n[X]\n"},
      {"append before a header", "[L]\nD=a\n[X]\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); }, "[L]\nD=a\nD=b\n[X]\n"},
      {"append at the end of the file", "[L]\nD=a\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); }, "[L]\nD=a\nD=b\n\n"},
      {"append with the header last", "[L]\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); }, "[L]\nD=b\n\n"},
      {"a line of blanks does not end the block", "[L]\nD=a\n  \nD=c\n\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); }, "[L]\nD=a\n  \nD=c\nD=b\n\n"},
      {"every section of the name receives the line", "[L]\nD=a\n\n[L]\nD=x\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); },
       "[L]\nD=a\nD=b\n\n[L]\nD=x\nD=b\n\n"},
      {"append creates a missing section", "[A]\nX=1\n",
       [&](const std::string& f) { return IniAppendValue(state, "L", "D", "b", f); }, "[A]\nX=1\n\n[L]\nD=b\n"},
      // IniDeleteSection
      {"delete a section up to its empty line", "[A]\nX=1\n\n[S]\nK=1\nK=2\n\nK=3\n[B]\nY=1\n",
       [&](const std::string& f) { return IniDeleteSection(state, "S", f); }, "[A]\nX=1\n\n\nK=3\n[B]\nY=1\n"},
      {"delete sections by prefix", "[NETWORK:A]\nD=1\n[NETWORK:B]\nD=2\n[SMTP]\nP=1\n[NET]\n",
       [&](const std::string& f) { return IniDeleteSection(state, "NETWORK:*", f); }, "[SMTP]\nP=1\n[NET]\n"},
      {"delete compares normalised", "[ smtp ]\nP=1\n[U]\n",
       [&](const std::string& f) { return IniDeleteSection(state, "SMTP", f); }, "[U]\n"},
      // IniRenameSection
      {"rename every header of the name", "[Old]\nA=1\n[ old ]\n[Older]\n",
       [&](const std::string& f) { return IniRenameSection(state, "OLD", "New Name", f); },
       "[New Name]\nA=1\n[New Name]\n[Older]\n"},
  };
  // Shared by all cases: each one overwrites the same TEST.INI, so a working file left by an
  // earlier case would still be there to fail the count in a later one.
  ScratchDir dir;
  TestUi ui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.File("TEST.INI");
    WriteText(file, Crlf(c.input));
    // Finding nothing to delete is a success as well: the case without an equal line returns 0 and
    // keeps its last line without a line end.
    EXPECT_EQ(c.op(file), 0);
    EXPECT_EQ(ReadText(file), Crlf(c.expected));
    EXPECT_TRUE(OnlyFiles(dir.Path(), 1));
  }
}

// One read: results of different kinds are turned into text, a count into "2" and a yes/no answer
// into "yes", so that one table can hold them all.
struct ReadCase {
  const char* what;
  const char* input;
  std::function<std::string(const std::string& file)> op;
  std::string expected;
};

TEST(SettingsTextTest, ReadsByOperation) {
  GatewayState state;
  // Builds the operation for a count. The inner lambda copies the pointer s, because the parameter
  // is gone once this call returns, and refers to state, which lives as long as the test.
  auto count = [&](const char* s) {
    return [&state, s](const std::string& f) { return std::to_string(IniCountSections(state, s, f)); };
  };
  auto prefix = [&](const char* s, const char* p) {
    return [&state, s, p](const std::string& f) { return IniSectionHasPrefix(state, s, p, f) ? "yes" : "no"; };
  };
  // Six headers of which "SMTP" counts two, [SMTP] and [smtp]. The one with a blank after "]" and
  // the one with a blank before "[" are not counted, unlike in the line helpers, where such blanks
  // do not matter.
  const char* kCounted = "[NETWORK:A]\n[NETWORK:B]\n[SMTP]\n[smtp]\n[SMTP] \n [SMTP]\n";
  // CHANNEL in section S gives "a\rb\r": case is ignored, the other key in between is passed over,
  // the value in [T] stays out, and "\r" closes each value, the last one included.
  const char* kChannels = "[S]\nChannel=a\nOther=1\nchannel=b\n[T]\nChannel=c\n";
  // GATENAME finds "GateName {x}" but GATE does not, so the key is not matched as a mere prefix.
  // The search by key returns the section name normalised, POSTOFFICE, while the search by line
  // returns it as written, "Post Office". A line above the first header belongs to no section and
  // gives an empty name.
  const char* kOffices = "X=1\n[Post Office]\nGateName {x}=Y\nNoExport=ABC\n";
  // IniReadValue splits at the first "=" and keeps the blanks that follow, so " a = x=y" yields "
  // x=y"; a value of blanks alone comes back empty. Unlike IniWriteValue it reads on past an empty
  // line, so a key can be readable in a place where a write would not replace it but add a new
  // line above.
  const ReadCase cases[] = {
      {"value keeps its blanks", "[SMTP]\nDir = C:\\GATE\n",
       [&](const std::string& f) { return IniReadValue(state, "SMTP", "DIR", f); }, " C:\\GATE"},
      {"value of blanks is empty", "[SMTP]\nDir=   \t\n",
       [&](const std::string& f) { return IniReadValue(state, "SMTP", "Dir", f); }, ""},
      {"only the first section is searched", "[SMTP]\nA=1\n[SMTP]\nB=2\n",
       [&](const std::string& f) { return IniReadValue(state, "SMTP", "B", f); }, ""},
      {"a header must begin in column 1", " [SMTP]\nA=1\n",
       [&](const std::string& f) { return IniReadValue(state, "SMTP", "A", f); }, ""},
      {"an empty line does not end the search", "[S]\n\nA=1\n",
       [&](const std::string& f) { return IniReadValue(state, "S", "A", f); }, "1"},
      {"the value is everything after the first =", "[S]\n a = x=y\n",
       [&](const std::string& f) { return IniReadValue(state, "S", "A", f); }, " x=y"},
      {"a missing key", "[S]\nA=1\n[T]\nB=2\n",
       [&](const std::string& f) { return IniReadValue(state, "S", "B", f); }, ""},
      {"count by prefix", kCounted, count("NETWORK:*"), "2"},
      {"count compares upper case, blanks significant", kCounted, count("SMTP"), "2"},
      {"count of a missing section", kCounted, count("UUCP"), "0"},
      {"prefix found", "[S]\nGateName=X\n[T]\nFoo=1\n", prefix("S", "gatename"), "yes"},
      {"prefix of another section", "[S]\nGateName=X\n[T]\nFoo=1\n", prefix("S", "Foo"), "no"},
      {"all values in order", kChannels,
       [&](const std::string& f) { return IniReadAllValues(state, "S", "CHANNEL", f); }, "a\rb\r"},
      {"no values", kChannels, [&](const std::string& f) { return IniReadAllValues(state, "T", "X", f); }, ""},
      {"section of a key", kOffices,
       [&](const std::string& f) { return IniFindSectionOfKey(state, "GATENAME", f); }, "POSTOFFICE"},
      {"section of a key, none", kOffices,
       [&](const std::string& f) { return IniFindSectionOfKey(state, "GATE", f); }, ""},
      {"section of a line", kOffices,
       [&](const std::string& f) { return IniFindSectionOfLine(state, "NOEXPORT=ABC", f); }, "Post Office"},
      {"section of a line by prefix", kOffices,
       [&](const std::string& f) { return IniFindSectionOfLine(state, "noexport=*", f); }, "Post Office"},
      {"a line before the first header", kOffices,
       [&](const std::string& f) { return IniFindSectionOfLine(state, "X=1", f); }, ""},
  };
  ScratchDir dir;
  TestUi ui;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.File("TEST.INI");
    WriteText(file, Crlf(c.input));
    EXPECT_EQ(c.op(file), c.expected);
    // Reading must not tidy or rewrite: the file has to keep every byte of the input.
    EXPECT_EQ(ReadText(file), Crlf(c.input));
  }
}

// Gives each test a state whose main settings file is QOR3.INI in a scratch directory, so calls
// with kDefaultIniFile work on the file that Ini() names. Nothing creates the file beforehand; a
// test that needs one writes it first.
class MainSettingsTest : public ::testing::Test {
 protected:
  GatewayState state_;
  void SetUp() override {
    savedDir_ = state_.GatewayDir;
    savedIni_ = state_.IniFileName;
    state_.GatewayDir = dir_.Path();
    state_.IniFileName = "QOR3.INI";
  }
  void TearDown() override {
    state_.GatewayDir = savedDir_;
    state_.IniFileName = savedIni_;
  }
  // The sample file in the test data is only read; tests work on a copy of it at Ini().
  std::string Fixture() { return testing::TestDataDir() + "/QOR3.INI"; }
  std::string Ini() { return dir_.File("QOR3.INI"); }

  ScratchDir dir_;
  testing::CurrentDirGuard cwd_;
  TestUi ui_;
  std::string savedDir_, savedIni_;
};

// The value goes back exactly as it was read, leading blanks included. A read that trimmed it, or
// a rewrite that changed the spelling of a key or a line end, would show up as a differing byte.
TEST_F(MainSettingsTest, WritingBackValuesLeavesTheFileByteForByteEqual) {
  WriteText(Ini(), ReadText(Fixture()));
  struct Key {
    const char* section;
    const char* key;
  } keys[] = {{"SMTP", "Dir"}, {"SMTP", "Relay"}, {"XQTStartup", "TZ"},
              {"Post Office Sales", "NoExport"}, {"ListServ", "Display"}, {"PAGING", "dir"}};
  for (const Key& k : keys) {
    std::string value = IniReadValue(state_, k.section, k.key, kDefaultIniFile);
    // An empty value would mean that the key was not found, and writing it back would then test
    // something else, so the test stops here.
    ASSERT_FALSE(value.empty()) << k.key;
    EXPECT_EQ(IniWriteValue(state_, k.section, k.key, value, kDefaultIniFile), 0);
  }
  // cmp ends with 0 only when both files are equal byte for byte, line ends included.
  auto cmp = platform::kernel::RunProcess({"cmp", Fixture(), Ini()}, 10000);
  EXPECT_EQ(cmp.exitCode, 0);
  EXPECT_TRUE(OnlyFiles(dir_.Path(), 1));
}

// The rewrite changes more than the value: every line end becomes CR LF, the last line gets the
// end it lacked, and an empty line is put between the section and the header that follows it.
TEST_F(MainSettingsTest, LfOnlyInputIsWrittenWithCrLf) {
  WriteText(Ini(), "[SMTP]\nPort=25\n[UUCP]\nA=1");
  EXPECT_EQ(IniReadValue(state_, "UUCP", "A", kDefaultIniFile), "1");
  EXPECT_EQ(IniWriteValue(state_, "SMTP", "Port", "26", kDefaultIniFile), 0);
  EXPECT_EQ(ReadText(Ini()), "[SMTP]\r\nPort=26\r\n\r\n[UUCP]\r\nA=1\r\n");
}

// A delete or an append on a missing file reports an error and leaves the directory as it was, and
// a read gives an empty value. Only IniWriteValue starts a new file.
TEST_F(MainSettingsTest, OnlyWriteValueCreatesAMissingFile) {
  ui_->Expect("QOR3.INI could not be found!", ui::kIdOk, "I/O error #2");
  EXPECT_NE(IniDeleteKey(state_, "SMTP", "Dir", kDefaultIniFile), 0);
  ui_->Expect("QOR3.INI could not be found!", ui::kIdOk, "I/O error #2");
  EXPECT_NE(IniAppendValue(state_, "SMTP", "Dir", "X", kDefaultIniFile), 0);
  ui_->Expect("QOR3.INI could not be found!", ui::kIdOk, "I/O error #2");
  EXPECT_EQ(IniReadValue(state_, "SMTP", "Dir", ""), "");
  // Has to come before the successful write below, which creates the file and would hide one left
  // by the three failing calls.
  EXPECT_FALSE(fs::Exists(Ini()));
  EXPECT_EQ(IniWriteValue(state_, "SMTP", "Dir", "C:\\QOR", kDefaultIniFile), 0);
  // In a new file the header is the first line; the empty line that otherwise goes before an
  // appended section is left out.
  EXPECT_EQ(ReadText(Ini()), "[SMTP]\r\nDir=C:\\QOR\r\n");
  // It will hold module passwords in clear: its owner's alone.
  EXPECT_EQ(std::filesystem::status(Ini()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // In a missing directory nothing is created.
  ui_->Expect("could not be found!", ui::kIdOk, "I/O error #3");
  // The returned status is the number shown in the box: 3 for a missing directory, where a missing
  // file gave 2.
  EXPECT_EQ(IniWriteValue(state_, "SMTP", "Dir", "X", dir_.File("NONE/QOR3.INI")), 3);
}

// A settings file an older version left readable for everyone is narrowed
// by the next rewrite once it holds a password, whichever key that rewrite
// touched; a file without secrets keeps its mode.
TEST_F(MainSettingsTest, AFileHoldingAPasswordIsOwnerOnlyAfterAnyRewrite) {
  namespace sfs = std::filesystem;
  // Asks the file system at each call, so the lambda gives the mode after the latest rewrite and
  // not a remembered one.
  const auto mode = [&] { return sfs::status(Ini()).permissions() & sfs::perms::all; };
  // Mode 0644, readable by everyone; the owner-only mode below is 0600.
  const sfs::perms open = sfs::perms::owner_read | sfs::perms::owner_write | sfs::perms::group_read |
                          sfs::perms::others_read;
  const sfs::perms owner = sfs::perms::owner_read | sfs::perms::owner_write;
  // Whether a text holds a password depends on key and value together. PW, PW1 and " pw " count
  // once they have a value; "PW1=" is empty and PWD is another key. DialUp counts when a password
  // follows the entry and the user: "ISP joe s3cret" does, and so does "ISP  s3cret", where two
  // blanks enclose an empty user, but "ISP" alone does not.
  struct SecretCase {
    const char* text;
    bool secret;
  } cases[] = {
      {"[UUCP]\nPW1=s3cret\n", true},
      {"[ccMail]\nPW=x\n", true},
      {"[SMS:One]\n pw = x\n", true},
      {"[SMTP]\nDialUp=C:\\QOR\\DIALUP.EXE ISP joe s3cret\n", true},
      {"[SMTP]\nDialUp=C:\\QOR\\DIALUP.EXE ISP  s3cret\n", true},
      {"[SMTP]\nDialUp=C:\\QOR\\DIALUP.EXE ISP\n", false},
      {"[UUCP]\nPW1=\nPWD=x\nPORT=COM1\n", false},
  };
  for (const SecretCase& c : cases) {
    WriteText(Ini(), Crlf(c.text));
    // Sets the starting mode explicitly, since the previous case may have left the file at 0600
    // and the creation mask can affect a new one.
    sfs::permissions(Ini(), open);
    // Writes to a section that has nothing to do with the password, because the file as a whole
    // decides the mode, not the key being written.
    ASSERT_EQ(IniWriteValue(state_, "Other", "Key", "1", kDefaultIniFile), 0) << c.text;
    EXPECT_EQ(mode(), c.secret ? owner : open) << c.text;
    // Opened up again so that the delete has to narrow the mode itself; otherwise the result of
    // the write above would satisfy the check.
    sfs::permissions(Ini(), open);
    ASSERT_EQ(IniDeleteKey(state_, "Other", "Key", kDefaultIniFile), 0) << c.text;
    EXPECT_EQ(mode(), c.secret ? owner : open) << c.text;
  }
}

// A line break inside a value would turn one setting into two: "26\r\nRelay=evil" would add a
// Relay line to the section. Both writing calls return kIniValueRefused and leave the file as it
// is.
TEST_F(MainSettingsTest, AValueThatWouldBreakTheLinesIsRefused) {
  const std::string before = "[SMTP]\r\nPort=25\r\n";
  WriteText(Ini(), before);
  // The value with the zero byte is built with its length, 4, since a plain C string would end at
  // that byte and leave "26", which is a valid value. A single "\r" at the end is refused too.
  for (std::string bad : {std::string("26\r\nRelay=evil"), std::string("26\nX=1"), std::string("26\0x", 4),
                          std::string("26\r")}) {
    EXPECT_EQ(IniWriteValue(state_, "SMTP", "Port", bad, kDefaultIniFile), kIniValueRefused);
    EXPECT_EQ(IniAppendValue(state_, "SMTP", "GateName", bad, kDefaultIniFile), kIniValueRefused);
  }
  EXPECT_EQ(ReadText(Ini()), before);
  EXPECT_TRUE(OnlyFiles(dir_.Path(), 1));
}

// A reader that denies writing blocks the rewrite from the start: the call fails with a box, the
// old text stays and other readers still get the value.
TEST_F(MainSettingsTest, WriteWhileAReaderDeniesWritingLeavesTheFileUnchanged) {
  const std::string original = Crlf("[SMTP]\nPort=25\n");
  WriteText(Ini(), original);
  testing::FileHolder reader(Ini(), kModeDenyWrite, 60000);
  // Without the hold the writes would succeed and the failures below would mean nothing, so the
  // test ends here with the holder's own report.
  ASSERT_TRUE(reader.Held()) << reader.Report();
  ui_->Expect("File access denied!\r\nCan not open QOR3.INI", ui::kIdOk, "I/O Error #5");
  EXPECT_NE(IniWriteValue(state_, "SMTP", "Port", "26", kDefaultIniFile), 0);
  ui_->Expect("File access denied!\r\nCan not open QOR3.INI", ui::kIdOk, "I/O Error #5");
  EXPECT_NE(IniDeleteKey(state_, "SMTP", "Port", kDefaultIniFile), 0);
  // Reading is still allowed.
  EXPECT_EQ(IniReadValue(state_, "SMTP", "Port", kDefaultIniFile), "25");
  // The hold lasts through both writes and the read, and ends only before the final comparison.
  reader.Release();
  EXPECT_EQ(ReadText(Ini()), original);
}

TEST_F(MainSettingsTest, ExclusivelyHeldFileIsNotTouched) {
  const std::string original = Crlf("[SMTP]\nPort=25\n");
  WriteText(Ini(), original);
  fs::File holder;
  // The file is held by an open handle in the test process itself, so the refusals below do not
  // need a second process.
  ASSERT_EQ(OpenWithMode(Ini(), kModeExclusive, fs::Disposition::kOpenExisting, &holder), 0);
  testing::LocalClock clock;
  ui_->Expect("File access denied!\r\nCan not open QOR3.INI", ui::kIdOk, "I/O Error #5");
  // The status equals the number in the box, 5.
  EXPECT_EQ(IniWriteValue(state_, "SMTP", "Port", "26", kDefaultIniFile), 5);
  ui_->Expect("File access denied!\r\nCan not access " + Ini(), ui::kIdOk, "I/O error #5");
  // The caller gets the same empty string as for an absent key, so the box is what tells the two
  // apart. The box names the full path, whereas the one for the write names only QOR3.INI.
  EXPECT_EQ(IniReadValue(state_, "SMTP", "Port", kDefaultIniFile), "");
  ui_->Expect("Can not access " + Ini(), ui::kIdOk, "I/O error #5");
  // A count that could not be taken is 0, the same as for a section that does not exist.
  EXPECT_EQ(IniCountSections(state_, "SMTP", "QOR3.INI"), 0);
  holder.Close();
  EXPECT_EQ(ReadText(Ini()), original);
}

TEST_F(MainSettingsTest, ConcurrentRewritesDoNotShareAWorkingFile) {
  // Two administrators rewriting their own files in one directory at once:
  // each file ends up with exactly its own lines.
  WriteText(dir_.File("ONE.INI"), "");
  WriteText(dir_.File("TWO.INI"), "");
  auto writer = [&](const std::string& file, const char* section) {
    // Each call rewrites the whole file, so 40 calls per thread give many chances for the two to
    // meet. The status is not looked at here: a failed write would show as a missing line in the
    // comparison below.
    for (int i = 0; i < 40; ++i) IniWriteValue(state_, section, "K" + std::to_string(i), std::to_string(i), file);
  };
  // std::thread copies the path and the section pointer for itself; the state is shared by both
  // threads through the captured fixture.
  std::thread a(writer, dir_.File("ONE.INI"), "ONE");
  std::thread b(writer, dir_.File("TWO.INI"), "TWO");
  // Both threads must have ended before the files are read, or the comparison could meet a
  // half-finished series.
  a.join();
  b.join();
  for (const char* name : {"ONE", "TWO"}) {
    std::string expected = std::string("[") + name + "]\r\n";
    // The keys stand in the order of writing, K0=0 to K39=39, because a new key goes below the
    // last line of its section.
    for (int i = 0; i < 40; ++i) expected += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    EXPECT_EQ(ReadText(dir_.File(std::string(name) + ".INI")), expected);
  }
  EXPECT_TRUE(OnlyFiles(dir_.Path(), 2));
}

TEST_F(MainSettingsTest, CopySection) {
  // "Later=1" stands below the empty line and so is not part of the section: the copy holds Phone
  // and Speed only.
  WriteText(dir_.File("SRC.INI"), Crlf("[Provider A]\nPhone=123\nSpeed=9600\n\nLater=1\n[B]\n"));
  WriteText(dir_.File("SMS.INI"), Crlf("[Other]\nX=1\n"));
  // The third name finds the source section regardless of case; the fourth is what the new header
  // is written with.
  EXPECT_TRUE(IniCopySection(state_, "SRC.INI", "SMS.INI", "PROVIDER A", "Provider A"));
  const std::string once = Crlf("[Other]\nX=1\n\n[Provider A]\nPhone=123\nSpeed=9600\n");
  EXPECT_EQ(ReadText(dir_.File("SMS.INI")), once);

  ui_->Expect("Section already exist in SMS.INI\rOverwrite?", ui::kIdNo, "Paging");
  // Answering No gives false and leaves the target file as it was.
  EXPECT_FALSE(IniCopySection(state_, "SRC.INI", "SMS.INI", "Provider A", "Provider A"));
  EXPECT_EQ(ReadText(dir_.File("SMS.INI")), once);

  // Yes: the old section goes (the empty line before it stays) and the copy
  // is appended after an empty line of its own.
  ui_->Expect("Section already exist in SMS.INI\rOverwrite?", ui::kIdYes, "Paging");
  EXPECT_TRUE(IniCopySection(state_, "SRC.INI", "SMS.INI", "Provider A", "Provider A"));
  const std::string twice = Crlf("[Other]\nX=1\n\n\n[Provider A]\nPhone=123\nSpeed=9600\n");
  EXPECT_EQ(ReadText(dir_.File("SMS.INI")), twice);

  // A source section that does not exist is no failure: the result is true, no question is asked
  // and no empty [New] header is added.
  EXPECT_TRUE(IniCopySection(state_, "SRC.INI", "SMS.INI", "Missing", "New"));
  EXPECT_EQ(ReadText(dir_.File("SMS.INI")), twice);
}

// The key is matched as a prefix, so GateNameX is exported along with GateName, one value per line
// and without the key. Blanks after "=" are kept, and a value is cut at 255 characters: the 300
// letters come out as 255.
TEST_F(MainSettingsTest, ExportValues) {
  WriteText(Ini(), Crlf("[PO]\nGateName=SALES\ngatename = none\nGateNameX=" + std::string(300, 'v') +
                        "\nOther=1\n[Next]\nGateName=NO\n"));
  EXPECT_EQ(IniExportValues(state_, "po", "GATENAME", "PO.TMP", kDefaultIniFile, false), 0);
  EXPECT_EQ(ReadText(dir_.File("PO.TMP")), "SALES\r\n none\r\n" + std::string(255, 'v') + "\r\n");
  // With the last argument true the value "none" is left out, whatever blanks precede it. The
  // second export also replaces the first one's output rather than adding to it.
  EXPECT_EQ(IniExportValues(state_, "PO", "GateName", "PO.TMP", kDefaultIniFile, true), 0);
  EXPECT_EQ(ReadText(dir_.File("PO.TMP")), "SALES\r\n" + std::string(255, 'v') + "\r\n");
  // A missing section is not an error; the output simply holds nothing.
  EXPECT_EQ(IniExportValues(state_, "NONE", "GateName", "CHANNEL.TMP", kDefaultIniFile, false), 0);
  EXPECT_EQ(ReadText(dir_.File("CHANNEL.TMP")), "");
}

TEST_F(MainSettingsTest, GatewayAddresses) {
  // A part in braces is ignored on both sides: "Sales" finds "SALES {cc}", and "support{x}" finds
  // "Support".
  WriteText(Ini(), Crlf("[PO1]\nGateName=SALES {cc}\n[PO2]\nGateName = Support\n"));
  EXPECT_EQ(FindSectionByGateName(state_, "support{x}"), "PO2");
  EXPECT_EQ(FindSectionByGateName(state_, "Sales"), "PO1");
  EXPECT_EQ(FindSectionByGateName(state_, "none"), "");
  EXPECT_TRUE(ValidateGatewayAddress(state_, "john", true));
  EXPECT_TRUE(ValidateGatewayAddress(state_, "john@SALES", true));
  // With the last argument false the address is judged silently; the same address with true below
  // gives the same answer and a box.
  EXPECT_FALSE(ValidateGatewayAddress(state_, "john@NOWHERE", false));
  ui_->Expect("Post office name in QOR address does not exist!", ui::kIdOk, "Error");
  EXPECT_FALSE(ValidateGatewayAddress(state_, "john@NOWHERE", true));
}

TEST_F(MainSettingsTest, InternetAddresses) {
  EXPECT_TRUE(ValidateInternetAddress("john.smith@example.com", true));
  EXPECT_TRUE(ValidateInternetAddress(" john @ example.com ", true));
  ui_->Expect("There is a . (period) missing in the domain name!", ui::kIdOk, "Warning");
  // A domain without a period only brings a warning, so the address is still accepted; a missing
  // "@" is an error and gives false.
  EXPECT_TRUE(ValidateInternetAddress("john@localhost", true));
  EXPECT_FALSE(ValidateInternetAddress("john", false));
  ui_->Expect("Invalid Internet address!!!", ui::kIdOk, "Error");
  EXPECT_FALSE(ValidateInternetAddress("john", true));
  // a ring, a umlaut, o umlaut: one box per letter.
  const std::string letters = "\xE5, \xE4 and \xF6 are not supported on the Internet!";
  // Two letters of the address are not supported, the \xF6 before the "@" and the \xE5 after the
  // period, so the same box comes twice before the final verdict.
  ui_->Expect(letters, ui::kIdOk, "Error");
  ui_->Expect(letters, ui::kIdOk, "Error");
  ui_->Expect("Invalid Internet address!!!", ui::kIdOk, "Error");
  EXPECT_FALSE(ValidateInternetAddress("j\xF6rg.\xE5s@example.se", true));
  // Stops before back() is called, which is undefined on an empty vector.
  ASSERT_GE(ui_->Shown().size(), 1u);
  EXPECT_EQ(ui_->Shown().back().icon, ui::Icon::kStop);
}

// Which spellings of a header open the section, for the core's readers and
// for the private-profile reader alike.
TEST(SettingsSectionTest, HeaderSpellingsReadAlikeInTheCoreAndTheProfile) {
  // A header opens the section when nothing but blanks stands outside the brackets and the name
  // inside matches with blanks and case ignored.
  struct HeaderCase {
    const char* header;
    bool opensPaging;
  } cases[] = {
      {"[Paging]", true},
      {"[ paging ]", true},
      {"  [PAGING]  ", true},
      {"\t[Pag ing]\t", true},        // blanks do not count anywhere
      {"[Paging] ; comment", false},  // text after "]" makes another name
      {"[Paging", false},
      {"[Paging]]", false},
      {"[SMS:Paging]", false},
      {"Paging", false},
      {"; [Paging]", false},
  };
  for (const HeaderCase& c : cases) {
    // The key directly follows the header, so it can be found in the section only when the header
    // was recognised.
    const std::string text = std::string(c.header) + "\r\nKey=inside\r\n";
    const auto lines = SplitSettingsLines(text);
    EXPECT_EQ(IsSectionHeaderOf(c.header, "Paging"), c.opensPaging) << c.header;
    EXPECT_EQ(FindSection(lines, "Paging").found, c.opensPaging) << c.header;
    // The name asked for is normalised as well, not just the one in the text.
    EXPECT_EQ(IsSectionHeaderOf(c.header, " paging "), c.opensPaging) << c.header;
    platform::profile::Profile profile;
    profile.LoadText(text);
    EXPECT_EQ(profile.HasSection("Paging"), c.opensPaging) << c.header;
    // A key under an unrecognised header must not be reported for the section, even though the key
    // line itself is well formed.
    EXPECT_EQ(profile.Get("Paging", "Key").has_value(), c.opensPaging) << c.header;
  }
  // An opening bracket as the first non-blank character is enough here, even with no closing one.
  // Such a line therefore ends the section before it, though it may not open the one that was
  // asked for.
  EXPECT_TRUE(IsSectionHeader("  [anything"));
  EXPECT_FALSE(IsSectionHeader("Key=[x]"));
  EXPECT_FALSE(IsSectionHeader(""));
  // Takes the text between the brackets and trims its ends but keeps inner blanks and case. It is
  // more lenient than the name comparison above, which does not accept text after "]".
  EXPECT_EQ(SectionNameOfHeader("  [ SMS:Tele Com ] ; x"), "SMS:Tele Com");
  EXPECT_EQ(SectionNameOfHeader("[Open"), "Open");
  EXPECT_EQ(SectionNameOfHeader("Key=[x]"), "");
}

TEST(SettingsSectionTest, LinesAndValuesOfTheFirstSectionOfTheName) {
  // The same text gives different lines depending on the end chosen: with "a=1", an empty line and
  // "b=2", kNextHeader returns all three and kEmptyLine only "a=1". The header is never among the
  // lines, and an empty section and a missing one both give an empty list.
  struct SectionCase {
    const char* what;
    std::string text;
    SectionEnd end;
    std::vector<std::string> lines;
  } cases[] = {
      {"to the next header", "[A]\na=1\n\nb=2\n[B]\nc=3\n", SectionEnd::kNextHeader, {"a=1", "", "b=2"}},
      {"to an empty line", "[A]\na=1\n\nb=2\n[B]\nc=3\n", SectionEnd::kEmptyLine, {"a=1"}},
      {"a blank line is empty", "[A]\na=1\n \t\nb=2\n", SectionEnd::kEmptyLine, {"a=1"}},
      {"a header with blanks ends it", "[A]\na=1\n  [ B ]\nc=3\n", SectionEnd::kNextHeader, {"a=1"}},
      {"the first of two wins", "[a]\nfirst=1\n[B]\n[A]\nsecond=2\n", SectionEnd::kNextHeader, {"first=1"}},
      {"end of file without newline", "[B]\n[A]\na=1\nb=2", SectionEnd::kNextHeader, {"a=1", "b=2"}},
      {"CR LF lines", "[A]\r\na=1\r\n\r\nb=2\r\n", SectionEnd::kEmptyLine, {"a=1"}},
      {"an empty section", "[A]\n[B]\nb=1\n", SectionEnd::kNextHeader, {}},
      {"a missing section", "[B]\nb=1\n", SectionEnd::kNextHeader, {}},
  };
  for (const SectionCase& c : cases) {
    const auto lines = SplitSettingsLines(c.text);
    EXPECT_EQ(SectionLines(lines, "A", c.end), c.lines) << c.what;
  }

  const auto lines = SplitSettingsLines(
      "[Other]\r\nKey=outside\r\n[ A ]\r\n; Key=comment\r\n  Key = one = two  \r\nNoValue\r\nkey=\r\n"
      "KEY=three\r\n");
  // Comment lines and lines without "=" are skipped. The rest is split at the first "=" and
  // trimmed, so "  Key = one = two  " gives "Key" and "one = two". Repeated keys all stay, in file
  // order and in their own spelling.
  const std::vector<SectionValue> values = {{"Key", "one = two"}, {"key", ""}, {"KEY", "three"}};
  EXPECT_EQ(SectionValues(lines, "a"), values);
  EXPECT_TRUE(SectionValues(lines, "Missing").empty());

  // A span counts lines from 0 and its end is one past the last line. The eight lines have "[ A ]"
  // at 2, so the content begins at 3 and ends at 8.
  const SectionSpan span = FindSection(lines, "A");
  EXPECT_TRUE(span.found);
  EXPECT_EQ(span.header, 2u);
  EXPECT_EQ(span.begin, 3u);
  EXPECT_EQ(span.end, lines.size());
  const auto twice = SplitSettingsLines("[A]\na=1\n\n[B]\n[ a ]\nb=2\n");
  // With kEmptyLine the first section ends at the empty line, index 2, and the second, with its
  // header at 4, runs to the end of the text at 6.
  const std::vector<SectionSpan> both = FindSections(twice, "A", SectionEnd::kEmptyLine);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].header, 0u);
  EXPECT_EQ(both[0].end, 2u);
  EXPECT_EQ(both[1].header, 4u);
  EXPECT_EQ(both[1].end, 6u);
  const SectionSpan atB = SectionAt(twice, 3);
  EXPECT_EQ(atB.begin, 4u);
  EXPECT_EQ(atB.end, 4u);
  EXPECT_TRUE(IsSectionHeaderWithPrefix(" [ sms : Tele ]", "SMS:"));
  EXPECT_FALSE(IsSectionHeaderWithPrefix("[SMTP]", "SMS"));
  // When nothing is found, begin and end both lie at the end of the text, so a loop over the span
  // does nothing even if found is not tested first.
  const SectionSpan none = FindSection(lines, "Missing");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.begin, lines.size());
  EXPECT_EQ(none.end, lines.size());
}

TEST(SettingsLinesTest, SplitAndJoin) {
  // A line end closes a line and does not open a new one: "a\r\n" is one line, and "\n" is one
  // empty line. A "\r" without "\n" after it is ordinary text and stays in the line.
  struct LineCase {
    std::string text;
    std::vector<std::string> lines;
  } lineCases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\n", {""}},
  };
  for (const LineCase& c : lineCases) {
    EXPECT_EQ(SplitSettingsLines(c.text), c.lines) << c.text;
  }
  // Each line gets CR LF, the last one too, so splitting and joining again completes a last line
  // that had no end.
  EXPECT_EQ(JoinSettingsLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinSettingsLines({}), "");
}

}  // namespace
}  // namespace qor::core
