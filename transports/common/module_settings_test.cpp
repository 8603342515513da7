/*
 * Tests the settings reader and the dial-up checks on small texts and files written for the
 * purpose. The file search runs in a scratch directory, while the other settings tests load their
 * text directly from memory. The dial-up test passes one result object through a row of accepted
 * and refused values, so it also covers what a later call does to an earlier result.
 */
#include "transports/common/module_settings.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "transports/common/ras_share.h"

namespace qor::transports {
namespace {

TEST(ModuleSettings, FindSettingsFileTakesTheFirstOfTheNames) {
  platform::fs::testing::ScratchDir dir;
  EXPECT_FALSE(FindSettingsFile(dir.Path()));
  // The files are added from the least to the most preferred name, so each new one has to win over
  // those already there.
  dir.Write("QOR.INI", "[SMTP]\r\n");
  EXPECT_EQ(FindSettingsFile(dir.Path()), dir.Path() + "\\QOR.INI");
  dir.Write("QOR3.INI", "[SMTP]\r\n");
  EXPECT_EQ(FindSettingsFile(dir.Path()), dir.Path() + "\\QOR3.INI");
  dir.Write("QORSMTP.INI", "[SMTP]\r\n");
  EXPECT_EQ(FindSettingsFile(dir.Path()), dir.Path() + "\\QORSMTP.INI");
  // A list given by the caller replaces the default one: QORSMTP.INI exists by now but is not
  // among the names asked for.
  EXPECT_EQ(FindSettingsFile(dir.Path(), {"OTHER.INI", "QOR.INI"}), dir.Path() + "\\QOR.INI");
}

TEST(ModuleSettings, HeadNeedsDirAndActiveAndCutsTheGateName) {
  struct Case {
    const char* text;
    HeadError error;
    const char* gateName;
  } cases[] = {
      {"[SMTP]\r\nDIR=C:\\Q\r\nGATENAME=gate\r\n", HeadError::kNone, "gate"},
      {"[SMTP]\r\nDIR=C:\\Q\r\nACTIVE=on\r\n", HeadError::kNone, ""},
      {"[SMTP]\r\nDIR=C:\\Q\r\nACTIVE=yes\r\n", HeadError::kNotActive, ""},
      {"[SMTP]\r\nACTIVE=ON\r\n", HeadError::kNoDir, ""},
      {"[SMTP]\r\nDIR=\r\n", HeadError::kNoDir, ""},
      {"[OTHER]\r\nDIR=C:\\Q\r\n", HeadError::kNoDir, ""},
      {"[SMTP]\r\nDIR=C:\\Q\r\nGATENAME=0123456789012345678901234567890123456789\r\n",
       HeadError::kNone, "0123456789012345678901234567890"},
  };
  // Settings and head are new for each case, so an empty gate name shows that nothing was read
  // into it. The last case has 40 digits and keeps the first 31, ending in 0.
  for (const Case& c : cases) {
    ModuleSettings ini;
    ini.LoadText(c.text, "SMTP");
    ServiceHead head;
    EXPECT_EQ(ReadServiceHead(ini, &head), c.error) << c.text;
    EXPECT_EQ(head.gateName, c.gateName) << c.text;
  }
}

TEST(ModuleSettings, DialUpTakesTwoOrFourFieldsWhole) {
  DialUpSettings d;
  EXPECT_EQ(ParseDialUpValue("", &d), "");
  EXPECT_FALSE(d.configured);

  EXPECT_EQ(ParseDialUpValue("dialup.exe Provider", &d), "");
  EXPECT_TRUE(d.configured);
  EXPECT_EQ(d.entry, "Provider");
  EXPECT_EQ(d.user, "");

  EXPECT_EQ(ParseDialUpValue("dialup.exe Provider joe secret with blanks", &d), "");
  EXPECT_EQ(d.entry, "Provider");
  EXPECT_EQ(d.user, "joe");
  EXPECT_EQ(d.password, "secret with blanks");

  // The object was configured by the call before, so the next check proves that a refusal switches
  // it off again.
  EXPECT_EQ(ParseDialUpValue("dialup.exe", &d), "Bad dialup values specified: dialup.exe");
  EXPECT_FALSE(d.configured);
  // A refused line never shows what follows the entry: the third word may
  // be the password of a login left empty.
  EXPECT_EQ(ParseDialUpValue("dialup.exe Provider joe", &d),
            "Bad dialup values specified: dialup.exe Provider ********");
  // The two blanks stand for an empty login. Runs of blanks count as one, so the password lands in
  // the user field with a count of 3 and has to be masked there.
  EXPECT_EQ(ParseDialUpValue("C:\\QOR\\DIALUP.EXE ISP  s3cret", &d),
            "Bad dialup values specified: C:\\QOR\\DIALUP.EXE ISP ********");

  // A long entry is taken whole, not cut at 255 with its rest read as the user.
  std::string entry(259, 'e');
  // 259 characters is exactly kMaxDialEntry and still passes; the added x below makes 260 and is
  // refused.
  EXPECT_EQ(ParseDialUpValue("d " + entry + " joe pw", &d), "");
  EXPECT_EQ(d.entry, entry);
  EXPECT_EQ(d.user, "joe");
  EXPECT_EQ(d.password, "pw");
  // Beyond the field it is refused, and the password is not shown.
  EXPECT_EQ(ParseDialUpValue("d " + entry + "x joe pw", &d),
            "Bad dialup values specified: d " + entry + "x joe ********");
  EXPECT_FALSE(d.configured);
  // One character more than kMaxDialLogin allows. With four fields the user is shown and only the
  // password is masked.
  EXPECT_EQ(ParseDialUpValue("d e joe " + std::string(64, 'p'), &d),
            "Bad dialup values specified: d e joe ********");
}

TEST(ModuleSettings, EveryRasInitFailureHasItsText) {
  EXPECT_EQ(RasInitFailureText(kRasCreated), "");
  EXPECT_EQ(RasInitFailureText(kRasJoined), "");
  EXPECT_EQ(RasInitFailureText(kRasNoLibrary), "Could not load RASAPI32.DLL succsessfully.");
  EXPECT_EQ(RasInitFailureText(kRasNoEntryPoint), "Error initializing RAS");
  EXPECT_EQ(RasInitFailureText(kRasMutexError), "Windows MUTEX error.");
  EXPECT_EQ(RasInitFailureText(kRasMappingError), "Windows shared memory error");
  // A code nobody expected is a failure too, never a success.
  EXPECT_NE(RasInitFailureText(105), "");
  // Codes outside the named ones reach the default branch, which puts the number into the text, as
  // in "Error initializing RAS (-1)".
  EXPECT_NE(RasInitFailureText(-1), "");
}

TEST(ModuleSettings, ValuesAsWrittenCutOrSwitched) {
  ModuleSettings ini;
  ini.LoadText("[SMTP]\r\nNAME=abcdef\r\nN=12x\r\nSW=on\r\n[XQTStartup]\r\nTZ=CEST+\r\n", "SMTP");
  // The key is written NAME in the text; lookups ignore case.
  EXPECT_EQ(ini.Text("name"), "abcdef");
  EXPECT_EQ(ini.Text("NAME", {}, 3), "abc");
  EXPECT_EQ(ini.Text("MISSING", "dflt"), "dflt");
  EXPECT_FALSE(ini.Get("MISSING"));
  // The number ends at the first character that is not a digit, so "12x" reads as 12 and the
  // default of 5 is not used.
  EXPECT_EQ(ini.Int("N", 5), 12);
  EXPECT_EQ(ini.Int("MISSING", 5), 5);
  EXPECT_TRUE(ini.On("SW", "OFF"));
  EXPECT_FALSE(ini.On("MISSING", "OFF"));
  EXPECT_TRUE(ini.On("MISSING", "ON"));
  // The section name differs in case from the text and is still found, though the object was
  // loaded for SMTP. The limit of 4 drops the plus sign.
  EXPECT_EQ(ini.TextOf("XQTStartUp", "TZ", {}, 4), "CEST");
}

}  // namespace
}  // namespace qor::transports
