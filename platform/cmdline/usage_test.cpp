#include "platform/cmdline/usage.h"

#include <gtest/gtest.h>

namespace qor::platform::cmdline {
namespace {

TEST(UnknownOption, Table) {
  struct Case {
    const char* arg;
    std::initializer_list<std::string_view> known;
    bool unknown;
  };
  const Case cases[] = {
      {"--help", {}, true},
      {"-h", {}, true},
      {"-", {}, false},                    // standard input, not an option
      {"/srv/gate/SMTP", {}, false},
      {"D,/srv/gate/CCMAIL", {}, false},
      {"INI=OTHER.INI", {"-A*"}, false},
      {"-ACREATE", {"-A*"}, false},
      {"-amultiadmin", {"-A*"}, false},   // switches compare case-blind
      {"--help", {"-A*"}, true},
      {"-x", {"-X"}, false},
      {"-xy", {"-X"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUnknownOption(c.arg, c.known), c.unknown) << c.arg;
}

TEST(UnknownOption, OnlyTheArgumentsAskedAbout) {
  // dialup's password may begin with a dash; only its entry is an option place.
  std::vector<std::string> args = {"Office", "user", "-secret"};
  EXPECT_FALSE(RejectUnknownOption(args, "usage: dialup", {}, 0, 1));
  args[0] = "--help";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RejectUnknownOption(args, "usage: dialup", {}, 0, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "usage: dialup\n");
}

}  // namespace
}  // namespace qor::platform::cmdline
