// The scripted prompts: answers in order, calls recorded with what the
// caller handed in, and every surprise reported.
#include <gtest/gtest.h>

#include "admin/setup/common/setup_prompts.h"

namespace qor::admin::setup {
namespace {

using Prompt = ScriptedSetupPrompts::Prompt;

TEST(SetupScriptedPrompts, AnswersInOrderAndReportsSurprises) {
  std::vector<std::string> failures;
  {
    ScriptedSetupPrompts p([&](const std::string& m) { failures.push_back(m); });
    p.Input("typed").Directory("/data").Answer(Prompt::kUser, 1, "ann@HQ", 7).Cancel(Prompt::kInput);
    p.Answer(Prompt::kSaveFile, 1, "out.txt");

    std::string text = "start";
    EXPECT_TRUE(p.InputText("T", "C:", text, 10, 0));
    EXPECT_EQ(text, "typed");
    std::string dir = "C:\\";
    EXPECT_TRUE(p.ChooseDirectory("Pick", dir, 0));
    EXPECT_EQ(dir, "/data");
    std::int32_t no = 0;
    std::string address;
    EXPECT_EQ(p.AskUser(1, no, address), 1);
    EXPECT_EQ(no, 7);
    text = "kept";
    EXPECT_FALSE(p.InputText("T", "C:", text, 0, 0));
    EXPECT_EQ(text, "kept");   // Cancel leaves the text

    // A prompt the script does not expect next is cancelled and reported.
    std::string line = "HQ";
    EXPECT_EQ(p.AskPostOffice("Add", line, 1), 2);
    EXPECT_EQ(line, "HQ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("AskPostOffice"), std::string::npos);

    ASSERT_EQ(p.Calls().size(), 5u);
    EXPECT_EQ(p.Calls()[0].caption, "C:");
    EXPECT_EQ(p.Calls()[0].text, "start");
    EXPECT_EQ(p.Calls()[0].number, 10);
    EXPECT_EQ(p.Calls()[1].text, "C:\\");
    EXPECT_EQ(p.Pending(), 1u);
  }
  // The answer never asked for is reported at the end.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[1].find("SaveFileName"), std::string::npos);
}

}  // namespace
}  // namespace qor::admin::setup
