#include "transports/dialup/dialup.h"

#include <gtest/gtest.h>

namespace qor::transports::dialup {
namespace {

TEST(DialUpCommandLine, FieldSplit) {
  struct Case {
    const char* line;
    bool hangUp;
    const char* entry;
    const char* user;
    const char* password;
    bool userWithoutPassword;
  } cases[] = {
      {"h", true, "", "", "", false},
      {"H", false, "H", "", "", false},
      {"h Provider", false, "h", "Provider", "", true},
      {"Provider", false, "Provider", "", "", false},
      {"Provider joe", false, "Provider", "joe", "", true},
      {"Provider joe secret", false, "Provider", "joe", "secret", false},
      {"Provider joe secret extra", false, "Provider", "joe", "secret", false},
      // single blanks separate: a second blank makes an empty word
      {"Provider  secret", false, "Provider", "", "secret", false},
      {"Provider joe ", false, "Provider", "joe", "", true},
  };
  for (const Case& c : cases) {
    DialUpCommand cmd = ParseDialUpCommandLine(c.line);
    EXPECT_EQ(cmd.hangUp, c.hangUp) << c.line;
    EXPECT_EQ(cmd.entry, c.entry) << c.line;
    EXPECT_EQ(cmd.user, c.user) << c.line;
    EXPECT_EQ(cmd.password, c.password) << c.line;
    EXPECT_EQ(cmd.userWithoutPassword, c.userWithoutPassword) << c.line;
  }
}

}  // namespace
}  // namespace qor::transports::dialup
