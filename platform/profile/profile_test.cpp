/*
 * Checks the INI reader against one shared text held in memory and against files in a scratch
 * directory. The first test settles which line answers a lookup, the second how numbers are read,
 * and the third that a load replaces whatever the profile held before. The tests share only the
 * constant text, and each builds its own Profile.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/testing/scratch_dir.h"

namespace qor::platform::profile {
namespace {

// Each oddity here backs an expectation below: a key before any section, padding around names and
// values, repeated keys and sections, CR LF mixed with LF. The literal is split after \xdf because
// the e that follows would otherwise be read as another hex digit.
const char kText[] =
    "Orphan=before any section\r\n"
    "; settings\r\n"
    "[Smtp]\r\n"
    "  Port = 25 \r\n"
    "Domain=first.example\r\n"
    "domain=second.example\r\n"
    "Empty=\r\n"
    "Name = a = b\r\n"
    "NoEquals line\r\n"
    "\r\n"
    "Relay=after blank\r\n"
    "[ NOTES ]\n"
    "GateName=One\n"
    "GateName=Two\n"
    "Count=12abc\n"
    "Negative=-7\n"
    "Word=abc\n"
    "[smtp]\r\n"
    "Port=2525\r\n"
    "Late=only in the second block\r\n"
    "[Umlaut]\n"
    "Stra\xdf" "e=K\xf6ln\n";

TEST(ProfileTest, FirstKeyOfFirstSectionWinsCaseBlind) {
  Profile p;
  p.LoadText(kText);
  // The optional keeps a missing key (nullopt) apart from one stored without a value, such as
  // Empty.
  struct Case { const char* section; const char* key; std::optional<std::string> value; };
  const Case cases[] = {
      {"Smtp", "Port", "25"},
      {"SMTP", "port", "25"},
      {" smtp ", " PORT ", "25"},
      {"Smtp", "Domain", "first.example"},
      {"Smtp", "Empty", ""},
      {"Smtp", "Name", "a = b"},
      {"Smtp", "Relay", "after blank"},
      {"Smtp", "Late", std::nullopt},          // only the first [Smtp] counts
      {"Smtp", "NoEquals line", std::nullopt},
      {"", "Orphan", std::nullopt},
      {"notes", "gatename", "One"},
      {"Missing", "Port", std::nullopt},
      {"Umlaut", "Stra\xdf" "e", "K\xf6ln"},  // bytes as stored
      {"Umlaut", "STRA\xdf" "E", "K\xf6ln"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(p.GetString("Smtp", "Missing", "def"), "def");
  EXPECT_EQ(p.GetString("Smtp", "Empty", "def"), "");
  EXPECT_TRUE(p.HasSection("notes"));
  EXPECT_FALSE(p.HasSection("Relay"));

  const auto lines = p.Section("NOTES");
  // Two GateName lines plus Count, Negative and Word: Section keeps duplicates in text order,
  // while Get answers with the first.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>("GateName", "One")));
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>("GateName", "Two")));
  EXPECT_TRUE(p.Section("Missing").empty());
}

TEST(ProfileTest, Integers) {
  Profile p;
  p.LoadText(kText);
  EXPECT_EQ(p.GetInt("Smtp", "Port", 0), 25);
  // Reading stops at the first character that is no digit, so 12abc gives 12; with no digits at
  // all the default is returned.
  EXPECT_EQ(p.GetInt("NOTES", "Count", 0), 12);
  EXPECT_EQ(p.GetInt("NOTES", "Negative", 0), -7);
  EXPECT_EQ(p.GetInt("NOTES", "Word", 99), 99);
  EXPECT_EQ(p.GetInt("Smtp", "Empty", 99), 99);
  EXPECT_EQ(p.GetInt("Smtp", "Missing", -1), -1);
  p.LoadText("[a]\nbig=99999999999999999999999\n");
  // A number too large for a long is held at the largest long and does not fall back to the
  // default.
  EXPECT_EQ(p.GetInt("a", "big", 0), LONG_MAX);
}

TEST(ProfileTest, LoadsFromFileAndReloadForgetsOldText) {
  fs::testing::ScratchDir dir;
  dir.Write("QOR3.INI", "[Gateway]\nDir=C:\\QOR\n");
  Profile p;
  // Written as QOR3.INI and loaded as qor3.ini, so file names must match whatever their case.
  EXPECT_EQ(p.Load(dir.File("qor3.ini")), fs::kOk);
  EXPECT_EQ(p.GetString("gateway", "dir"), "C:\\QOR");
  EXPECT_EQ(ReadString(dir.File("QOR3.INI"), "Gateway", "Dir"), "C:\\QOR");
  EXPECT_EQ(ReadInt(dir.File("missing.ini"), "Gateway", "Dir", 5), 5);
  // A failed load must also empty the profile, as the next line checks.
  EXPECT_EQ(p.Load(dir.File("missing.ini")), fs::kFileNotFound);
  EXPECT_FALSE(p.HasSection("Gateway"));
  p.LoadText("[Other]\nx=1");
  EXPECT_FALSE(p.HasSection("Gateway"));
  EXPECT_EQ(p.GetInt("other", "X", 0), 1);
}

}  // namespace
}  // namespace qor::platform::profile
