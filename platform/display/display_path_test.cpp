#include "platform/display/display_path.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::display {
namespace {

TEST(DisplayPath, NamesOfTheSystemShowAsTheFilesUsed) {
  fs::testing::ScratchDir dir;
  dir.Put("smtp/out/MINE.RCP", "x");
  fs::SetDriveRoot('Q', dir.path());
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {dir.path() + "/smtp\\OUT\\MINE.RCP", dir.path() + "/smtp/out/MINE.RCP"},
      {dir.path() + "\\SMTP\\OUT\\NEW.DAT", dir.path() + "/smtp/out/NEW.DAT"},   // not made yet
      {"Q:\\SMTP\\OUT", dir.path() + "/smtp/out"},
      {"Q:\\", dir.path()},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(c.name), c.shown) << c.name;
  fs::SetDriveRoot('Q', "/");
}

}  // namespace
}  // namespace qor::platform::display
