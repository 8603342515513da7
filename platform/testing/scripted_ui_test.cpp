/*
 * Checks the scripted backend through the same free functions that application code calls, such as
 * MessageBox and PumpOne. The hook collects messages in a vector instead of failing the test,
 * which lets the tests count failures. That vector is declared before the scope object because the
 * scope's destructor may still add to it.
 */
#include "platform/testing/scripted_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::platform::ui {
namespace {

TEST(ScriptedUiTest, AnswersExpectedBoxesInOrder) {
  std::vector<std::string> failures;
  {
    ScopedScriptedUi ui([&](const std::string& m) { failures.push_back(m); });
    ui->Expect("Overwrite?", kIdYes, "Overwrite");
    ui->Expect("could not be found", kIdOk);
    EXPECT_EQ(MessageBox("QORSMTP.INI has been changed\rOverwrite?", "Overwrite", Icon::kQuestion,
                         Buttons::kYesNo),
              kIdYes);
    // This expectation named no caption, so any caption passes.
    EXPECT_EQ(MessageBox("X.DB could not be found!", "I/O error #2", Icon::kStop), kIdOk);
    PumpOne();
    {
      BusyCursor busy;
      EXPECT_EQ(ui->BusyDepth(), 1);
    }
    EXPECT_EQ(ui->BusyDepth(), 0);
    EXPECT_EQ(ui->PumpCount(), 1);
    ASSERT_EQ(ui->Shown().size(), 2u);
    EXPECT_EQ(ui->Shown()[1].caption, "I/O error #2");
    EXPECT_EQ(ui->Pending(), 0u);
  }
  EXPECT_TRUE(failures.empty());
}

TEST(ScriptedUiTest, UnexpectedAndMissingBoxesAreFailures) {
  std::vector<std::string> failures;
  {
    ScopedScriptedUi ui([&](const std::string& m) { failures.push_back(m); });
    ui->Expect("Overwrite?", kIdYes);
    // Wrong text: reported and answered with the safe button.
    EXPECT_EQ(MessageBox("Delete everything?", "Question", Icon::kQuestion, Buttons::kYesNo), kIdNo);
    // "Overwrite?" is still due after the first mismatch, so this box fails against it as well,
    // which makes two failures.
    EXPECT_EQ(MessageBox("Go on?", "Question", Icon::kQuestion, Buttons::kOkCancel), kIdCancel);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("Delete everything?"), std::string::npos);
  }
  // The expectation nobody met is reported when the scope ends.
  ASSERT_EQ(failures.size(), 3u);
  // Index 2 is the pending expectation, added after the two unexpected boxes.
  EXPECT_NE(failures[2].find("Overwrite?"), std::string::npos);
}

TEST(ScriptedUiTest, CaptionMustMatchWhenGiven) {
  std::vector<std::string> failures;
  ScopedScriptedUi ui([&](const std::string& m) { failures.push_back(m); });
  ui->Expect("denied", kIdOk, "I/O Error #5");
  MessageBox("File access denied!", "I/O error #5", Icon::kStop);  // wrong letter case
  // The text matches, but "I/O Error #5" is not found in "I/O error #5", so the box counts as
  // unexpected.
  EXPECT_EQ(failures.size(), 1u);
  // Drops the unmet expectation, so that the scope's end does not report it.
  ui->Clear();
}

TEST(ScriptedUiTest, ScopeRestoresThePreviousBackend) {
  Backend* before = &Current();
  {
    // A null hook is allowed: nothing is called for failures.
    ScopedScriptedUi ui(nullptr);
    EXPECT_NE(&Current(), before);
    ShowHelp("QOR3.HLP", 12);
    EXPECT_EQ(ui->HelpRequests().size(), 1u);
  }
  EXPECT_EQ(&Current(), before);
}

}  // namespace
}  // namespace qor::platform::ui
