/*
 * Checks ReadAnswerText on texts held in memory: which endings count as complete, and how marks,
 * NULs and stray CRs show in the lines.
 */
#include "admin/dirsync/answer_files.h"

#include <gtest/gtest.h>

namespace qor::admin::dirsync {
namespace {

TEST(AnswerText, TakenOnlyWhenItsLastEntryIsClosed) {
  struct Case {
    const char* what;
    std::string bytes;
    bool entries;
    bool complete;
  } cases[] = {
      {"whole list", "QOR: A @ PO\r\nFirstName: A\r\n\r\nQOR: B @ PO\r\n\r\n", true, true},
      {"empty list", "", true, true},
      {"cut inside a line", "QOR: A @ PO\r\nFirstName: A\r\n\r\nQOR: P5", true, false},
      {"cut after a line", "QOR: A @ PO\r\nFirstName: A\r\n", true, false},
      {"cut between CR and LF", "QOR: A @ PO\r\n\r", true, false},
      {"bare line ends", "QOR: A @ PO\nFirstName: A\n\n", true, true},
      {"a map without its last line end", "DOMAIN=PO\r\nOTHER=PO2", false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAnswerText(c.bytes, c.entries).complete, c.complete) << c.what;
}

TEST(AnswerText, ByteOrderMarksGoNulsAndStrayCarriageReturnsAreMarked) {
  for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    AnswerText t = ReadAnswerText(mark + "QOR: A @ PO\r\n\r\n", true);
    ASSERT_FALSE(t.lines.empty());
    EXPECT_EQ(t.lines[0], "QOR: A @ PO");
    EXPECT_TRUE(t.complete);
  }
  // The explicit length keeps the NUL inside the text, and the - 1 leaves out the one that ends
  // the literal.
  const char bytes[] = "QOR: A @ PO\r\nFirstName: A\0x\r\n\r\nQOR: B\r@ PO\r\n\r\n";
  AnswerText t = ReadAnswerText(std::string(bytes, sizeof bytes - 1), true);
  EXPECT_EQ(t.badLines, (std::vector<std::size_t>{2, 4}));
  EXPECT_TRUE(t.Bad(1));
  EXPECT_FALSE(t.Bad(0));
  EXPECT_EQ(t.lines[3], "QOR: B\r@ PO");
}

}  // namespace
}  // namespace qor::admin::dirsync
