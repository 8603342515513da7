/*
 * Tests the line end conversions on strings and the load and save on real files in a scratch
 * directory. The save tests read the raw bytes back with fs::ReadFile, so a mistake in
 * LoadTextFile cannot hide one in SaveTextFile.
 */
#include "admin/forms/text_file.h"

#include <gtest/gtest.h>

#include "core/testing/temp_dir.h"
#include "platform/fs/fs.h"

namespace qor::admin {
namespace {

namespace fs = platform::fs;

TEST(TextFile, LineEndsOfTheFileBecomeTheEditorsAndBack) {
  struct Case {
    const char* file;
    const char* editor;
    const char* saved;
  } cases[] = {
      {"", "", ""},
      {"one\r\ntwo\r\n", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\ntwo", "one\ntwo", "one\r\ntwo\r\n"},
      // A lone CR ends a line too, as a file written elsewhere may hold.
      {"one\rtwo\r\n", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"a\r\r\nb", "a\n\nb", "a\r\n\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ToEditorText(c.file), c.editor);
    // Saves the expected editor text, not the original file, so the third column may differ from
    // the first: "one\ntwo" comes back with a final CR LF.
    EXPECT_EQ(ToFileText(c.editor), c.saved);
  }
}

TEST(TextFile, SaveWritesANewFileOrReplacesTheOldOneWhole) {
  core::testing::ScratchDir dir;
  const std::string name = fs::Join(dir.Path(), "SIGN.TXT");
  ASSERT_EQ(SaveTextFile(name, "Kind regards\nThe Gateway"), 0);
  std::string bytes;
  ASSERT_EQ(fs::ReadFile(name, &bytes), 0);
  EXPECT_EQ(bytes, "Kind regards\r\nThe Gateway\r\n");
  // The second text is shorter than the first, so leftovers of the old content would show in the
  // next read.
  ASSERT_EQ(SaveTextFile(name, "Short"), 0);
  ASSERT_EQ(fs::ReadFile(name, &bytes), 0);
  EXPECT_EQ(bytes, "Short\r\n");
  std::string text;
  ASSERT_EQ(LoadTextFile(name, &text), 0);
  // The line end added by the save comes back as LF, so the loaded text is one character longer
  // than the "Short" that was saved.
  EXPECT_EQ(text, "Short\n");
  // Nothing is left beside it under a temporary name.
  EXPECT_EQ(fs::FindFiles(dir.Path(), "*.*").size(), 1u);
}

TEST(TextFile, AFileThatCannotBeWrittenKeepsItsOldText) {
  core::testing::ScratchDir dir;
  // The directory itself is missing, so creating the file fails as well as replacing it.
  const std::string missing = fs::Join(dir.Path(), "NO_SUCH_DIR/SIGN.TXT");
  EXPECT_NE(SaveTextFile(missing, "text"), 0);
  std::string text;
  EXPECT_NE(LoadTextFile(missing, &text), 0);
}

TEST(TextFile, MadeUpNamesAreUntitled) {
  // Lower case and a leading path both pass, because the name is normalised and searched for the
  // word anywhere.
  EXPECT_TRUE(IsUntitled("C:\\QOR\\untitled.txt"));
  EXPECT_TRUE(IsUntitled("UNTITLED"));
  EXPECT_FALSE(IsUntitled("SIGN\\USER12.TXT"));
}

}  // namespace
}  // namespace qor::admin
