/*
 * Checks the choice of file, folder and title for both buttons against tables of field texts, and
 * then what the field holds after editing. No window, file or fixture is needed, since the
 * functions under test only handle strings.
 */
#include "admin/console/profile_files.h"

#include <gtest/gtest.h>

namespace qor::admin {
namespace {

// The rows pair the two profile kinds on the same text: "Group File" opens without a file for a
// user but is passed on as a file name for a group. "group  file" and "none" show that case and
// extra blanks do not matter when browsing.
TEST(ProfileFiles, TheBrowseButtonOpensTheFolderOnTheFieldsFile) {
  struct Case {
    ProfileKind kind;
    ProfileFile file;
    std::string field, title, directory, fileName;
  } cases[] = {
      {ProfileKind::kUser, ProfileFile::kSignature, "None", "Signature Files", "/gw\\SIGN", ""},
      {ProfileKind::kUser, ProfileFile::kSignature, "Group File", "Signature Files", "/gw\\SIGN", ""},
      {ProfileKind::kUser, ProfileFile::kAutoReply, "group  file", "Auto Reply Files", "/gw\\AUTO", ""},
      {ProfileKind::kUser, ProfileFile::kAutoReply, "/gw/AUTO/AWAY.TXT", "Auto Reply Files", "/gw\\AUTO",
       "/gw/AUTO/AWAY.TXT"},
      // The group's field has no group file to fall back on.
      {ProfileKind::kGroup, ProfileFile::kSignature, "Group File", "Signature Files", "/gw\\SIGN", "Group File"},
      {ProfileKind::kGroup, ProfileFile::kSignature, "none", "Signature Files", "/gw\\SIGN", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The directory ends in a slash here and has none in the Edit test below; the expected folders
    // are the same for both.
    FileBrowse b = BrowseFor(c.kind, c.file, "/gw/", c.field);
    EXPECT_EQ(b.title, c.title);
    EXPECT_EQ(b.filter, c.title + " (*.TXT)|*.TXT|All Files (*.*)|*.*");
    EXPECT_EQ(b.directory, c.directory);
    EXPECT_EQ(b.fileName, c.fileName);
  }
}

// Shows where Edit is stricter than browse: a user's "none" is kept as a file name, while a
// group's " n o n e" is normalised and leads to UNTITLED.TXT.
TEST(ProfileFiles, TheEditButtonOpensTheFieldsFileOrANewOne) {
  struct Case {
    ProfileKind kind;
    ProfileFile file;
    std::string field, title, fileName;
  } cases[] = {
      {ProfileKind::kUser, ProfileFile::kSignature, "None", "Signature File", "/gw\\SIGN\\UNTITLED.TXT"},
      {ProfileKind::kUser, ProfileFile::kAutoReply, "Group File", "Auto Reply File", "/gw\\AUTO\\UNTITLED.TXT"},
      // Only the exact texts of the list are no file for a user.
      {ProfileKind::kUser, ProfileFile::kSignature, "none", "Signature File", "none"},
      {ProfileKind::kUser, ProfileFile::kSignature, "/gw/SIGN/HQ.TXT", "Signature File", "/gw/SIGN/HQ.TXT"},
      {ProfileKind::kGroup, ProfileFile::kSignature, " n o n e", "Signature File", "/gw\\SIGN\\UNTITLED.TXT"},
      {ProfileKind::kGroup, ProfileFile::kAutoReply, "/gw/AUTO/HQ.TXT", "Auto Reply File", "/gw/AUTO/HQ.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    FileEdit e = EditFor(c.kind, c.file, "/gw", c.field);
    EXPECT_EQ(e.title, c.title);
    EXPECT_EQ(e.fileName, c.fileName);
  }
  // The field takes the file the editor saved, not the made-up name.
  EXPECT_EQ(FieldAfterEdit("None", "/gw\\SIGN\\UNTITLED.TXT"), "None");
  // The made-up name is recognised in lower case and with other separators too.
  EXPECT_EQ(FieldAfterEdit("None", "/gw/SIGN/untitled.txt"), "None");
  EXPECT_EQ(FieldAfterEdit("None", "/gw/SIGN/BERGANN1.TXT"), "/gw/SIGN/BERGANN1.TXT");
}

}  // namespace
}  // namespace qor::admin
