/*
 * Checks the settings reader on small profiles held in memory, without a file. Most tests go
 * through Read, which supplies a valid head so that each case names just the keywords it is about.
 * Tables of cases cover the defaults, bounds and fallbacks, and print the input when a row fails.
 * ParseLocalIp is called directly, since reading the settings leaves the address as text.
 */
#include "transports/smtprecv/settings.h"

#include <gtest/gtest.h>

namespace qor::transports::smtprecv {
namespace {

// The lines are appended to an open [SMTP] section, so each must bring its own CR LF. Text in
// extra comes last and may therefore open another section.
SettingsResult Read(const std::string& smtpLines, const std::string& extra = {}) {
  platform::profile::Profile p;
  p.LoadText("[SMTP]\r\nDIR=C:\\QOR\\SMTP\r\n" + smtpLines + extra);
  return ReadSmtpSettings(p);
}

TEST(RecvSettings, DefaultsWhenOnlyDirIsSet) {
  SettingsResult r = Read("");
  ASSERT_EQ(r.error, SettingsError::kNone);
  const SmtpSettings& s = r.settings;
  EXPECT_EQ(s.dir, "C:\\QOR\\SMTP");
  EXPECT_EQ(s.srvDir, "C:\\QOR\\SMTP\\IN");
  EXPECT_EQ(s.serverThreads, 16);
  EXPECT_EQ(s.timeoutSeconds, 60);
  EXPECT_EQ(s.localHost, "qorgate");
  EXPECT_EQ(s.localIp, "0.0.0.0");
  EXPECT_EQ(s.port, 25);
  EXPECT_TRUE(s.reverseLookup);   // on by default on port 25
  EXPECT_EQ(s.failBeforeRestart, 99);
  EXPECT_FALSE(s.fastQuit);
  EXPECT_EQ(s.debugLevel, 2);
  EXPECT_FALSE(s.dialUp.configured);
  EXPECT_EQ(s.dialUp.idleMinutes, 1);
  EXPECT_EQ(s.maxRecipients, 1000);
  EXPECT_GE(s.maxMessageBytes, 100LL * 1024 * 1024);
  // Comparing the whole list also proves that no other missing keyword leaves a note.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"Cannot find LOCALHOST keyword in QOR.INI",
                                               "Cannot find LOCALIP keyword in INI file"}));
}

TEST(RecvSettings, ServerThreadsAreBoundedToTheSlotTable) {
  struct Case {
    const char* value;
    // Above 30 and below 0 both give the full table of 30, while 0 gives a single slot.
    int slots;
  } cases[] = {{"40", 30}, {"30", 30}, {"-1", 30}, {"0", 1}, {"1", 1}, {"7", 7}};
  for (const Case& c : cases) {
    SettingsResult r = Read(std::string("SERVERTHREADS=") + c.value + "\r\n");
    EXPECT_EQ(r.settings.serverThreads, c.slots) << c.value;
  }
}

TEST(RecvSettings, OneAddressHoldsAtMostHalfTheSlotsAndCommandsHaveTheirOwnDeadline) {
  struct Case {
    const char* lines;
    int perAddress;
    // The share follows the slots actually in use: 7 / 2 rounds down to 3, and an explicit 0 is
    // raised to 1.
    int commandTimeout;
  } cases[] = {
      {"", 8, 10},                                  // half of the 16 slots
      {"SERVERTHREADS=1\r\n", 1, 10},               // never none
      {"SERVERTHREADS=7\r\n", 3, 10},
      {"MAXPERADDRESS=12\r\n", 12, 10},
      {"MAXPERADDRESS=99\r\n", 16, 10},             // not above the slots
      {"MAXPERADDRESS=0\r\nCOMMANDTIMEOUT=3\r\n", 1, 3},
  };
  for (const Case& c : cases) {
    SettingsResult r = Read(c.lines);
    EXPECT_EQ(r.settings.maxPerAddress, c.perAddress) << c.lines;
    EXPECT_EQ(r.settings.commandTimeoutSeconds, c.commandTimeout) << c.lines;
  }
}

TEST(RecvSettings, PortAndReverseLookup) {
  struct Case {
    const char* lines;
    int port;
    // The lookup default follows the resulting port, not the keyword: SrvIpport=0 becomes 25 and
    // so turns it on, while 2525 turns it off unless DOREVERSELOOKUP says otherwise.
    bool reverse;
  } cases[] = {
      {"SrvIpport=0\r\n", 25, true},
      {"SrvIpport=0\r\nDOREVERSELOOKUP=off\r\n", 25, false},
      {"SrvIpport=2525\r\n", 2525, false},
      {"SrvIpport=2525\r\nDOREVERSELOOKUP=on\r\n", 2525, true},
      {"Ipport=26\r\n", 26, false},               // SrvIpport defaults to Ipport
      {"Ipport=26\r\nSrvIpport=2600\r\n", 2600, false},
      {"srvipport=2525\r\n", 2525, false},        // keys are case-blind
  };
  for (const Case& c : cases) {
    SettingsResult r = Read(c.lines);
    EXPECT_EQ(r.settings.port, c.port) << c.lines;
    EXPECT_EQ(r.settings.reverseLookup, c.reverse) << c.lines;
  }
}

// Here the whole value must be ON, whereas FASTQUIT looks at its first two characters only. The
// other tests leave ACTIVE out, which counts as active.
TEST(RecvSettings, ActiveIsCaseBlindAndAnythingElseStops) {
  EXPECT_EQ(Read("ACTIVE=on\r\n").error, SettingsError::kNone);
  EXPECT_EQ(Read("ACTIVE=On\r\n").error, SettingsError::kNone);
  EXPECT_EQ(Read("ACTIVE=OFF\r\n").error, SettingsError::kNotActive);
  EXPECT_EQ(Read("ACTIVE=yes\r\n").error, SettingsError::kNotActive);
}

TEST(RecvSettings, MissingDirStops) {
  platform::profile::Profile p;
  p.LoadText("[SMTP]\r\nLOCALIP=127.0.0.1\r\n");
  EXPECT_EQ(ReadSmtpSettings(p).error, SettingsError::kNoDir);
  // A DIR in a different section does not stand in for the missing one.
  p.LoadText("[OTHER]\r\nDIR=C:\\X\r\n");
  EXPECT_EQ(ReadSmtpSettings(p).error, SettingsError::kNoDir);
}

TEST(RecvSettings, SwitchesAndCutFields) {
  SettingsResult r = Read(
      "FASTQUIT=onward\r\nGATENAME=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n"
      "RedialTitle=Reestablish Connection\r\n",
      "[XQTStartUp]\r\nTZ=+01000\r\n");
  EXPECT_TRUE(r.settings.fastQuit);   // only the first two characters count
  // The name given has 36 characters and is cut to 31 without an error.
  EXPECT_EQ(r.settings.gateName.size(), 31u);
  EXPECT_EQ(r.settings.tz, "+0100");   // a whole zone, cut after five characters
  EXPECT_EQ(r.settings.dialUp.redialTitle, "Reestablish Connection");
  EXPECT_FALSE(Read("FASTQUIT=of\r\n").settings.fastQuit);
}

TEST(RecvSettings, LocalIpMustBeFourNumbersUpTo255) {
  struct Case {
    const char* text;
    // The 20-digit number checks that a value too big for the integer type is refused rather than
    // wrapped into range. "10..0.1" has an empty number, and a minus sign is not a digit, so both
    // are refused too.
    std::optional<std::uint32_t> ip;
  } cases[] = {
      {"127.0.0.1", 0x7f000001u},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xffffffffu},
      {" 10.1.2.3", 0x0a010203u},
      {"10.1.2.3 trailing", 0x0a010203u},
      {"10.0.0.300", std::nullopt},
      {"10.0.0.99999999999999999999", std::nullopt},
      {"localhost", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10..0.1", std::nullopt},
      {"", std::nullopt},
      {"-1.0.0.1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLocalIp(c.text), c.ip) << c.text;
  }
}

TEST(RecvSettings, DialupIsCheckedAfterTheHead) {
  SettingsResult bad = Read("Dialup=dialup.exe Provider joe\r\n");
  EXPECT_EQ(bad.error, SettingsError::kBadDialup);
  // The third word is masked in the message. The eight asterisks do not follow its length, which
  // is three here.
  EXPECT_EQ(bad.dialUpError, "Bad dialup values specified: dialup.exe Provider ********");
  SettingsResult good = Read("Dialup=d Provider\r\nIdleTimeout=3\r\nRedialTitle=Again\r\n");
  EXPECT_TRUE(good.settings.dialUp.configured);
  // The entry is the second word of the value; the first names the dial program.
  EXPECT_EQ(good.settings.dialUp.entry, "Provider");
  EXPECT_EQ(good.settings.dialUp.idleMinutes, 3);
  EXPECT_EQ(good.settings.dialUp.redialTitle, "Again");
}

TEST(RecvSettings, MessageSizeBound) {
  EXPECT_EQ(Read("MAXMESSAGESIZE=5000\r\n").settings.maxMessageBytes, 5000);
  // An explicit 0 must survive as 0 and not fall back to the default of 100 MiB.
  EXPECT_EQ(Read("MAXMESSAGESIZE=0\r\n").settings.maxMessageBytes, 0);
}

}  // namespace
}  // namespace qor::transports::smtprecv
