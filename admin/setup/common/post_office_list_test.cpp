// The post-office working list on a settings file of its own: what it loads,
// what the commands do to it with scripted prompts and boxes, and the
// GateName lines its write leaves.
#include "admin/setup/common/post_office_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"

namespace qor::admin::setup {
namespace {

namespace ui = platform::ui;
using Prompt = ScriptedSetupPrompts::Prompt;

// Turns a message from the scripted prompts into a non-fatal test failure, so the rest of the test
// still runs.
ScriptedSetupPrompts::FailureHook Fail() {
  return [](const std::string& m) { ADD_FAILURE() << m; };
}

// Covers three spellings of the key, a value of blanks only, the same key in another section and a
// second [ccMail] section whose line must not be loaded.
constexpr std::string_view kIni =
    "[ccMail]\r\nDir=CCMAIL\r\nGateName=HQ {a.example b.example}\r\nGATE NAME =   \r\n"
    "gatename=SALES\r\nPW=x\r\n\r\n[Notes]\r\nGateName=OTHER\r\n[ccMail]\r\nGateName=SECOND\r\n";

TEST(SetupPostOfficeList, LoadsTheFirstSectionsLinesAndSkipsBlankOnes) {
  core::testing::CoreGateway gw;
  gw.Write("QOR3.INI", kIni);
  PostOfficeList list;
  // The section is asked for as "CC MAIL" but stands in the file as [ccMail], so the lookup has to
  // ignore case and blanks.
  list.Load(gw.State(), "CC MAIL");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"HQ {a.example b.example}", "SALES"}));
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"HQ ", "SALES"}));
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_EQ(list.SelectedDomains(), (std::vector<std::string>{"a.example", "b.example"}));

  // The file has no such section. Loading it into the filled list shows that the old lines and the
  // old selection are both replaced.
  list.Load(gw.State(), "MHS");
  EXPECT_TRUE(list.Lines().empty());
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_FALSE(list.DeleteEnabled());
  EXPECT_FALSE(list.EditEnabled());
}

TEST(SetupPostOfficeList, DomainsOfALine) {
  // The cases include two blanks in a row, a missing closing brace and empty braces, which give
  // one empty domain.
  struct Case {
    const char* line;
    std::vector<std::string> domains;
  } cases[] = {
      {"HQ", {}},
      {"HQ {a.example}", {"a.example"}},
      {"HQ {a.example  b.example}", {"a.example", "", "b.example"}},
      {"HQ {a.example", {"a.example"}},
      {"HQ {}", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(PostOfficeDomains(c.line), c.domains) << c.line;
}

TEST(SetupPostOfficeList, CommandsFollowThePromptsAndTheQuestion) {
  core::testing::CoreGateway gw;
  core::testing::TestUi boxes;
  ScriptedSetupPrompts prompts(Fail());
  const PostOfficeTexts texts{"Add X", "Edit X", "Delete X?", 6};
  PostOfficeList list;

  // Answers are used in the order they are queued: the first Add gets the line, the second gets
  // the cancel.
  prompts.PostOffice("FIRST {f.example}").Cancel(Prompt::kPostOffice);
  EXPECT_TRUE(list.Add(prompts, texts));
  EXPECT_FALSE(list.Add(prompts, texts));   // cancelled: nothing added
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"FIRST {f.example}"}));
  EXPECT_EQ(list.Selected(), 0);
  // The cancelled prompt is recorded as well, hence two calls for one added line.
  ASSERT_EQ(prompts.Calls().size(), 2u);
  EXPECT_EQ(prompts.Calls()[0].title, "Add X");
  EXPECT_EQ(prompts.Calls()[0].text, "");
  EXPECT_EQ(prompts.Calls()[0].number, 6);

  // Two of these answers serve the Adds and the third serves the Edit further down.
  prompts.PostOffice("SECOND").PostOffice("THIRD").PostOffice("Second {s.example}");
  list.Add(prompts, texts);
  list.Add(prompts, texts);
  EXPECT_EQ(list.Selected(), 2);
  // Moves from THIRD, selected by the last Add, to SECOND, so the Edit has to change the middle
  // line and not the newest one.
  list.Select(1);
  EXPECT_TRUE(list.Edit(prompts, texts));
  EXPECT_EQ(prompts.Calls().back().title, "Edit X");
  EXPECT_EQ(prompts.Calls().back().text, "SECOND");
  // The list goes from FIRST, Second, THIRD to Second, FIRST, THIRD, and the selection moves from
  // 1 to 0 with the edited line.
  EXPECT_TRUE(list.MoveUp());
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_EQ(list.SelectedDomains(), (std::vector<std::string>{"s.example"}));
  EXPECT_FALSE(list.MoveUp());   // already first
  list.Select(2);
  EXPECT_FALSE(list.MoveDown());   // already last
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Second {s.example}", "FIRST {f.example}", "THIRD"}));

  // Index 2 is still selected, so the question concerns THIRD. Answering No must leave it in the
  // list.
  boxes->Expect("Delete X?", ui::kIdNo, "Delete");
  EXPECT_FALSE(list.Delete(texts));
  boxes->Expect("Delete X?", ui::kIdYes, "Delete");
  EXPECT_TRUE(list.Delete(texts));
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_FALSE(list.DeleteEnabled());
  // Editing depends on the list having lines, not on a selection, so it stays enabled here while
  // deletion does not.
  EXPECT_TRUE(list.EditEnabled());
  EXPECT_TRUE(list.SelectedDomains().empty());
  // All queued answers have been used by now, so Edit must return before it reaches the prompt.
  EXPECT_FALSE(list.Edit(prompts, texts));   // nothing selected: no prompt
  // Entry 1 is the second question, the one answered with Yes.
  EXPECT_EQ(boxes->Shown()[1].icon, ui::Icon::kQuestion);
}

TEST(SetupPostOfficeList, WriteReplacesTheGateNameLinesInListOrder) {
  core::testing::CoreGateway gw;
  gw.Write("QOR3.INI",
           "[ccMail]\r\nDir=CCMAIL\r\nGateName=HQ {a.example b.example}\r\nGATE NAME =   \r\n"
           "gatename=SALES\r\nPW=x\r\n\r\n[Notes]\r\nGateName=OTHER\r\n");
  PostOfficeList list;
  list.Load(gw.State(), "ccMail");
  // Picks SALES, which is index 1 because the blank value was skipped on loading, and moves it
  // above HQ.
  list.Select(1);
  list.MoveUp();
  ASSERT_EQ(list.Write(gw.State(), "ccMail"), 0);
  // The blank "GATE NAME" line disappears too, since the delete matches that spelling and the list
  // never held it. The new lines follow PW but stay ahead of the empty line that ends the section,
  // and the [Notes] entry is untouched.
  EXPECT_EQ(gw.Read("QOR3.INI"),
            "[ccMail]\r\nDir=CCMAIL\r\nPW=x\r\nGateName=SALES\r\nGateName=HQ {a.example b.example}\r\n\r\n"
            "[Notes]\r\nGateName=OTHER\r\n");
}

TEST(SetupPostOfficeList, AnAnswerWithALineBreakKeepsItsFirstLineAndLosesNoOtherLine) {
  // The settings library refuses a value holding CR, LF or NUL; such a line
  // in the list must not stop OK's write halfway, after every GateName line
  // was deleted.
  core::testing::CoreGateway gw;
  gw.Write("QOR3.INI", "[ccMail]\r\nGateName=HQ\r\nGateName=SALES\r\n");
  ScriptedSetupPrompts prompts(Fail());
  const PostOfficeTexts texts{"Add X", "Edit X", "Delete X?", 1};
  PostOfficeList list;
  list.Load(gw.State(), "ccMail");
  // The explicit length of 8 keeps the NUL and the text after it; built from the literal alone,
  // the string would end at "NEW".
  prompts.PostOffice("HQ2\r\n{x.example}").PostOffice(std::string("NEW\0tail", 8));
  // Load selected the first entry, so this edit replaces HQ.
  ASSERT_TRUE(list.Edit(prompts, texts));
  ASSERT_TRUE(list.Add(prompts, texts));
  // Each answer is cut at its first CR or NUL before it enters the list, so the domain part on the
  // second line is lost with the break.
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"HQ2", "SALES", "NEW"}));
  ASSERT_EQ(list.Write(gw.State(), "ccMail"), 0);
  EXPECT_EQ(gw.Read("QOR3.INI"), "[ccMail]\r\nGateName=HQ2\r\nGateName=SALES\r\nGateName=NEW\r\n\r\n");
}

TEST(SetupSettingsValues, APasswordLeavesTheFileToItsOwner) {
  core::testing::CoreGateway gw;
  gw.Write("QOR3.INI", "[ccMail]\r\nDir=CCMAIL\r\n");
  // Starts with a file that group and others can read, so the check at the end proves that the
  // password write narrowed the permissions.
  std::filesystem::permissions(gw.File("QOR3.INI"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  EXPECT_EQ(WritePassword(gw.State(), "ccMail", "PW", "Se cret"), 0);
  // The blank inside the password has to survive the write.
  EXPECT_EQ(gw.Read("QOR3.INI"), "[ccMail]\r\nDir=CCMAIL\r\nPW=Se cret\r\n");
  // Masking with perms::all leaves only the permission bits in the comparison: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(std::filesystem::status(gw.File("QOR3.INI")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SetupSettingsValues, SingleLineKeepsTheFirstLine) {
  EXPECT_EQ(SingleLine("plain"), "plain");
  EXPECT_EQ(SingleLine("one\r\ntwo"), "one");
  EXPECT_EQ(SingleLine("one\ntwo"), "one");
  // The length of 3 puts the NUL inside the string; it ends the line just as CR and LF do.
  EXPECT_EQ(SingleLine(std::string("a\0b", 3)), "a");
  // The input ends in two backslashes once the literal is unescaped, and both must go while the
  // one after the drive stays.
  EXPECT_EQ(WithoutTrailingBackslashes("C:\\DATA\\\\"), "C:\\DATA");
}

}  // namespace
}  // namespace qor::admin::setup
