// The key view's rows from a listing written for the test, and the job
// view's rows from job files' lines.
#include "admin/console/key_job_rows.h"

#include <gtest/gtest.h>

namespace qor::admin {
namespace {

// Joins text and picture, so one comparison checks both and a failure prints them together.
std::vector<std::string> Texts(const std::vector<ViewRow>& rows) {
  std::vector<std::string> out;
  for (const ViewRow& r : rows) out.push_back(r.text + " [" + r.picture + "]");
  return out;
}

// Exactly three lines, so the first line a test appends has index 3, where PgpKeyRows begins to
// look for keys.
const std::vector<std::string> kHeading = {"Pretty Good Privacy 2.6.3 - Public-key encryption for the masses.",
                                           "Key ring: 'pubring.pgp'", "Type bits/keyID    Date       User ID"};

// Five lines follow the heading but three rows come out: the count line and the blank line give
// none. The indented line has exactly the 15 leading spaces that mark a further user ID.
TEST(PgpKeyRows, KeysWithASecondUserIdAndTheCountLine) {
  std::vector<std::string> lines = kHeading;
  lines.push_back("pub  1024/0DBF906D 1996/05/16 Alice Example <alice@example.org>");
  lines.push_back("               Alice at work <alice@work.example>");
  // Three blanks before a three-digit size: KeyRow trims them, so the bits field is "512" without
  // padding.
  lines.push_back("pub   512/C7A966DD 1993/05/21 Bob <bob@example.net>");
  lines.push_back("2 matching keys found.");
  lines.push_back("");
  EXPECT_EQ(Texts(PgpKeyRows(lines)),
            (std::vector<std::string>{
                "0DBF906D==Alice Example <alice@example.org>==1024==1996/05/16== [Encryption_Bmp]",
                " ==Alice at work <alice@work.example>== == == [Encryption2_Bmp]",
                "C7A966DD==Bob <bob@example.net>==512==1993/05/21== [Encryption_Bmp]"}));
}

TEST(PgpKeyRows, AnUnreadableRingAndShortListings) {
  std::vector<std::string> lines = kHeading;
  // The error stands in the second heading line, and the valid key below must not show: one error
  // row replaces the whole listing.
  lines[1] = "Key ring view error";
  lines.push_back("pub  1024/0DBF906D 1996/05/16 Alice");
  lines.push_back("1 matching key found.");
  EXPECT_EQ(Texts(PgpKeyRows(lines)), (std::vector<std::string>{"Could not open keyring!!! [Stop_bmp]"}));
  // Four lines or fewer: nothing, whatever they hold.
  std::vector<std::string> four = kHeading;
  four.push_back("pub  1024/0DBF906D 1996/05/16 Alice");
  EXPECT_TRUE(PgpKeyRows(four).empty());
  EXPECT_TRUE(PgpKeyRows({}).empty());
  // A key line cut short gives its fields as far as they go, no crash.
  std::vector<std::string> cut = kHeading;
  // Two short lines bring the listing to five, just enough to pass the size check. "pub" leaves
  // nothing after its first three characters, so all four fields are empty; "pub  1024" has no
  // '/', so everything left becomes the bits field.
  cut.push_back("pub");
  cut.push_back("pub  1024");
  EXPECT_EQ(Texts(PgpKeyRows(cut)),
            (std::vector<std::string>{"======== [Encryption_Bmp]", "====1024==== [Encryption_Bmp]"}));
}

TEST(JobRows, NumbersOwnersAndSites) {
  // Short numbers are padded to five digits, six digits stay whole, and nine are cut to the first
  // eight. Names without digits, even one shorter than "WEB", give 00000.
  const std::pair<const char*, const char*> kNumbers[] = {
      {"WEB7.JOB", "00007"}, {"WEB00012.JOB", "00012"}, {"WEB123456.JOB", "123456"},
      {"WEB123456789.JOB", "12345678"}, {"WEB.JOB", "00000"}, {"W.JOB", "00000"}};
  for (auto [name, number] : kNumbers) EXPECT_EQ(JobNumber(name), number) << name;

  // The owner line stands second in the input but first in the text, and the second owner is
  // dropped. Both start values follow in their own order. "Start=" differs in case and is passed
  // over, as is "depth=".
  EXPECT_EQ(JobRowText("WEB7.JOB", true,
                       {"start=http://www.example.org/", "owner=Ann Smith", "depth=2", "owner=Someone Else",
                        "start=http://www.example.com/news", "Start=ignored"}),
            "00007==Ann Smith==http://www.example.org/==http://www.example.com/news==");
  EXPECT_EQ(JobRowText("WEB7.JOB", false, {}), "00007==Job is being processed!==");
  // Byte 0x81 is the OEM u-umlaut and 0xFC the same letter in the ANSI code page, so this shows
  // that the owner is converted.
  EXPECT_EQ(JobRowText("WEB7.JOB", true, {"owner=M\x81ller"}), "00007==M\xfcller==");
}

}  // namespace
}  // namespace qor::admin
