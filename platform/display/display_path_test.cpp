/*
 * Checks that shown names take the spelling of the files on disk, with a scratch folder standing
 * in as drive Q.
 */
#include "platform/display/display_path.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::display {
namespace {

TEST(DisplayPath, NamesOfTheSystemShowAsTheFilesUsed) {
  fs::testing::ScratchDir dir;
  dir.Write("smtp/out/MINE.RCP", "x");
  fs::SetDriveRoot('Q', dir.Path());
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {dir.Path() + "/smtp\\OUT\\MINE.RCP", dir.Path() + "/smtp/out/MINE.RCP"},
      {dir.Path() + "\\SMTP\\OUT\\NEW.DAT", dir.Path() + "/smtp/out/NEW.DAT"},   // not made yet
      {"Q:\\SMTP\\OUT", dir.Path() + "/smtp/out"},
      {"Q:\\", dir.Path()},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(c.name), c.shown) << c.name;
  // The mapping outlives this case, so Q is put back to "/", the default without an environment
  // setting.
  fs::SetDriveRoot('Q', "/");
}

}  // namespace
}  // namespace qor::platform::display
