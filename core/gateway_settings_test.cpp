/*
 * Checks the settings reader from single lines up to whole gateway directories, including missing,
 * short and locked files. Tests that need a directory build their own CoreGateway, put files into
 * it and then look at its State(). Its Settings(text) call both places the text and reads it, so
 * values can be checked right after it; where the reading itself is under test,
 * ReadGatewaySettings or OpenSettingsFile is called directly. Many tests first plant a stale
 * value, so that a reset can be told from a field nobody touched.
 */
#include "core/gateway_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/gateway_state.h"
#include "core/file_mode.h"
#include "core/io_error.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::core {
namespace {

namespace fs = platform::fs;
using testing::CoreGateway;
using testing::TestUi;

TEST(GatewaySettingsTest, FixtureGivesTheListedValues) {
  CoreGateway gw;
  std::string text;
  ASSERT_EQ(fs::ReadFile(testing::SourcePath("tests/fixtures/gateway_settings/QOR3.INI"), &text), 0);
  gw.Settings(text);
  const GatewaySettings& s = gw.State().Settings;

  EXPECT_EQ(s.TimeZone, "-0500");               // normalised, cut to 5
  // The time is held as a plain number, so 08:00 loses its leading zero: "08" and "00" join to
  // "0800", which reads as 800.
  EXPECT_EQ(s.PauseStart, 800);
  EXPECT_EQ(s.PauseEnd, 1730);
  EXPECT_TRUE(s.AutoSort);                      // "AutoSort = on" in [SMTP] comes last
  EXPECT_TRUE(s.Mf);
  EXPECT_TRUE(s.CcAddrFull);
  // 100 KB times 1024.
  EXPECT_EQ(s.MaxMessageBytes, 102400);
  EXPECT_EQ(s.HoldTime, 250);
  EXPECT_EQ(s.CcIeWrap, 0);                     // not a number
  EXPECT_TRUE(s.MemoryInt);
  EXPECT_TRUE(s.MemoryQor);                     // the line only has to start so
  // Fixed columns of the line as written.
  EXPECT_EQ(s.GatewayAdminAddress, "Postmaster@Main Office");
  // A single blank before the "=" pushes the "=" to index 10, where the COPYADMIN rule starts to
  // read.
  EXPECT_EQ(s.CopyAdmin, "=Postmaster");
  EXPECT_EQ(s.PgpCommand, "C:\\PGP\\pgp.exe -f");
  EXPECT_EQ(s.VirusCommand, "scan.exe /all");
  EXPECT_EQ(s.NameDelimiter, '_');
  EXPECT_EQ(s.MhsReply, "MCI:");                // MCIREPLY fills the same setting, later line wins
  // Exactly 20 characters, the width at which the SMTPREPLY rule cuts.
  EXPECT_EQ(s.SmtpReply, "SMTPREPLYTEXTTHATISM");
  EXPECT_FALSE(s.DomainInAddress);
  EXPECT_TRUE(s.FileNameOverwrite);
  EXPECT_FALSE(s.MultiProcessing);              // "ONX" is not "ON"
  EXPECT_TRUE(s.MessageLimit);
  EXPECT_EQ(s.PrimaryInternetNameRule, "FIRST.LAST");
  EXPECT_FALSE(s.ColonDelimiter);
  EXPECT_TRUE(s.DateCheck);
  EXPECT_TRUE(s.DirRelayOn);
  EXPECT_TRUE(s.UnconvertedMessage);
  // Keys the file does not set keep their defaults.
  EXPECT_EQ(s.UucpEnvelope, "ATTACH");
  EXPECT_EQ(s.Wrap, "ON");
  EXPECT_EQ(s.Bit7Conversion, "PC");
  EXPECT_EQ(s.DefaultOutputConversion, "MIME");
  EXPECT_EQ(s.Immediate, 1);
  EXPECT_FALSE(s.AutoAlias);
  EXPECT_FALSE(s.SoftSpace);
  EXPECT_EQ(s.SecondaryInternetNameRule, "");

  // Both AUTOSORT lines stand in the settings text, value as written.
  EXPECT_NE(gw.State().SettingsText.find("\rAUTOSORT=OFF\r"), std::string::npos);
  EXPECT_NE(gw.State().SettingsText.find("\rAUTOSORT= on\r"), std::string::npos);
  // rfind from position 0 can match only at the very start, so this tests how the text begins.
  EXPECT_EQ(gw.State().SettingsText.rfind("[XQTSTARTUP]\r", 0), 0u);
  EXPECT_EQ(gw.State().SettingsText.back(), '[');
}

// Each line goes straight to the rules, without file, table or section. MAXMSG is therefore not
// multiplied here, and nothing carries over from one case to the next.
TEST(GatewaySettingsTest, LineRules) {
  struct Case {
    const char* line;
    std::function<bool(const GatewaySettings&)> holds;
  };
  // Several cases pin down near misses. "MAXMSG=12K" gives 0, not 12 and not the default, because
  // one stray letter voids the whole number. "AUTOSORT=OFFICE" switches off since three characters
  // are compared, while "DomainInAddress=OFFX" does not, since there the whole value is.
  const Case cases[] = {
      {"AUTOSORT=OFFICE", [](const GatewaySettings& s) { return !s.AutoSort; }},
      {"AutoSort=of", [](const GatewaySettings& s) { return s.AutoSort; }},
      {"DomainInAddress=OFFX", [](const GatewaySettings& s) { return s.DomainInAddress; }},
      {"MF=ADVANCED", [](const GatewaySettings& s) { return !s.Mf; }},   // the whole line must be MF=ADV
      {"XTZ=+0200", [](const GatewaySettings& s) { return s.TimeZone == "+0100"; }},  // keys start lines
      {"MAXMSG=12K", [](const GatewaySettings& s) { return s.MaxMessageBytes == 0; }},
      {"QorPc=ON", [](const GatewaySettings& s) { return s.QorPc; }},
      {"AutoAlias=On", [](const GatewaySettings& s) { return s.AutoAlias; }},
      {"Pause=22:00-06:00", [](const GatewaySettings& s) { return s.PauseStart == 2200 && s.PauseEnd == 600; }},
      {"Pause=8-9", [](const GatewaySettings& s) { return s.PauseStart == 0 && s.PauseEnd == 0; }},
      {"CopyAdmin=Postmaster", [](const GatewaySettings& s) { return s.CopyAdmin == "Postmaster"; }},
      {"QORADMIN = admin@po", [](const GatewaySettings& s) { return s.GatewayAdminAddress == "= admin@po"; }},
      {"ExtendedLog=Full Trace", [](const GatewaySettings& s) { return s.ExtendedLog == "FULLTRACE"; }},
  };
  for (const Case& c : cases) {
    GatewaySettings s;
    ApplyGatewaySettingLine(c.line, s);
    EXPECT_TRUE(c.holds(s)) << c.line;
  }
}

TEST(GatewaySettingsTest, MaxMessageIsComputedInSixtyFourBits) {
  CoreGateway gw;
  gw.Settings("MAXMSG=4194304\r\n");   // 4 GB in KB
  // 4194304 times 1024 is 2 to the power of 32, which would come out as 0 in 32 bits.
  EXPECT_EQ(gw.State().Settings.MaxMessageBytes, 4294967296LL);
}

TEST(GatewaySettingsTest, SettingsTextForm) {
  CoreGateway gw;
  // 304 characters in all. The cut at 255 leaves the four of "Key=" and 251 of the value.
  const std::string longLine = "Key=" + std::string(300, 'v');
  // LF-only ends and a last line without an end are read too.
  gw.Settings("[Smtp Section]\nGate Name = Mail {x}\r\nplain words\n" + longLine);
  // The last line gets its "\r" although the file gave it no line end.
  EXPECT_EQ(gw.State().SettingsText, "[SMTPSECTION]\rGATENAME= Mail {x}\rPLAINWORDS\rKEY=" + std::string(251, 'v') + "\r[");
}

TEST(GatewaySettingsTest, LinesGoThroughTheInputTable) {
  CoreGateway gw;
  std::string table;
  // An identity table except that "#" turns into "=".
  for (int i = 0; i < 256; ++i) table += static_cast<char>(i == '#' ? '=' : i);
  gw.Write("UNIX.ICV", table);
  // The line has no "=" of its own, so HOLDTIME can be found only if mapping comes before the
  // rules.
  gw.Settings("HOLDTIME#42\r\n");
  EXPECT_EQ(gw.State().Settings.HoldTime, 42);
  EXPECT_EQ(gw.State().SettingsText, "HOLDTIME=42\r[");
  std::string mapped;
  MapInputChars(gw.State(), "a#b", mapped);
  EXPECT_EQ(mapped, "a=b");
}

TEST(GatewaySettingsTest, WithoutSettingsFileDefaultsStay) {
  CoreGateway gw;
  // None of these planted values is a default, so each check below shows that the reset took
  // place.
  gw.State().Settings.AutoSort = false;
  gw.State().Settings.HoldTime = 7;
  gw.State().SettingsText = "stale";
  ReadGatewaySettings(gw.State());
  EXPECT_TRUE(gw.State().Settings.AutoSort);
  EXPECT_EQ(gw.State().Settings.HoldTime, 1000);
  // Still in bytes: without a file the reader returns before it switches to counting in KB.
  EXPECT_EQ(gw.State().Settings.MaxMessageBytes, 32768);
  EXPECT_EQ(gw.State().SettingsText, "");
}

TEST(GatewaySettingsTest, FallsBackToQorIni) {
  CoreGateway gw;
  gw.Write("QOR.INI", "HoldTime=5\r\n");
  // Only QOR.INI has been written, so the first name is reported missing and the second is tried.
  ReadGatewaySettings(gw.State());
  EXPECT_EQ(gw.State().Settings.HoldTime, 5);
  fs::File file;
  // A missing directory is a final answer, returned at once and without the wait for a locked
  // file.
  EXPECT_EQ(OpenSettingsFile(file, gw.Path() + "/NOWHERE"), 3);
}

TEST(GatewaySettingsTest, AdministratorAndOverwriteSurviveALaterRun) {
  CoreGateway gw;
  gw.Settings("QORADMIN=boss@hq\r\nFILENAMEOW=ON\r\nAUTOSORT=OFF\r\n");
  // Read into the same state as the line above. This text names none of the three earlier keys, so
  // AutoSort returns to its default while the other two keep what the first run set.
  gw.Settings("HOLDTIME=3\r\n");
  EXPECT_EQ(gw.State().Settings.GatewayAdminAddress, "boss@hq");
  EXPECT_TRUE(gw.State().Settings.FileNameOverwrite);
  EXPECT_TRUE(gw.State().Settings.AutoSort);
}

TEST(GatewaySettingsTest, TablesMustBeWhole) {
  CoreGateway gw;
  // One byte short of a full table.
  gw.Write("UNIX.OCV", std::string(255, 'x'));
  EXPECT_THROW(ReadGatewaySettings(gw.State()), IoError);
  // The short UNIX.OCV is still there. UNIX.ICV is read first, so its absence is what gets
  // reported, as code 2.
  fs::Remove(gw.File("UNIX.ICV"));
  try {
    ReadGatewaySettings(gw.State());
    // Reached only if nothing was thrown; without it the test would pass in that case.
    ADD_FAILURE() << "no error for a missing table";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Code(), 2);
  }
}

TEST(GatewaySettingsTest, LockedSettingsFileIsWaitedForBoundedly) {
  CoreGateway gw;
  gw.Write("QOR3.INI", "HOLDTIME=9\r\n");
  testing::LocalClock clock;
  TestUi ui;
  fs::File holder;
  // Held exclusively until Close below, so every attempt of the reader in between is refused.
  ASSERT_EQ(OpenWithMode(gw.File("QOR3.INI"), kModeExclusive, fs::Disposition::kOpenExisting, &holder), 0);
  const std::int64_t started = platform::clock::MonotonicMillis();
  fs::File file;
  EXPECT_EQ(OpenSettingsFile(file, gw.Path()), 5);
  const std::int64_t waited = platform::clock::MonotonicMillis() - started;
  EXPECT_GE(waited, kSettingsWaitMs);
  // The deadline is looked at only between pauses, so the wait may run over by part of a pause;
  // two whole pauses are allowed for.
  EXPECT_LE(waited, kSettingsWaitMs + 2 * kSettingsPollMs);
  // 10000 ms in steps of 1000 make about ten pauses with one message each, and the bound leaves
  // room for one fewer.
  EXPECT_GE(ui->PumpCount(), 9);
  // The reader does not take a held file for a missing one: it raises, and
  // the settings in force stay.
  gw.State().Settings.HoldTime = 7;
  // 7 is neither the default 1000 nor the 9 in the file, so finding it afterwards proves that the
  // settings were neither reset nor read. This call goes through the whole wait again.
  EXPECT_THROW(ReadGatewaySettings(gw.State()), IoError);
  EXPECT_EQ(gw.State().Settings.HoldTime, 7);
  holder.Close();
  ReadGatewaySettings(gw.State());
  EXPECT_EQ(gw.State().Settings.HoldTime, 9);
}

TEST(GatewaySettingsTest, InternetGateName) {
  struct Case {
    const char* what;
    const char* ini;
    const char* gate;
    const char* domain;
  };
  // The second and third cases differ in what comes before "[smtp]". After the candidate [UUCP]
  // the next header must be written exactly in normalised form, so "[smtp]" is passed over.
  // [Administrator] is no candidate, so the search, which ignores case, is still running and finds
  // it.
  const Case cases[] = {
      {"a switched-off SMTP section gives way to a later UUCP one",
       "[SMTP]\r\nActive=OFF\r\nGateName=Mail\r\n[UUCP]\r\nDomain=uucp.example\r\nGateName=Uucp Gate\r\n",
       "Uucp Gate", "uucp.example"},
      {"a lower-case header right after a section is not a candidate",
       "[UUCP]\r\nACTIVE=OFF\r\nGATENAME=U\r\n[smtp]\r\nGATENAME=S\r\n", "INTERNET", ""},
      {"a lower-case header after some other section is",
       "[Administrator]\r\nX=1\r\n[smtp]\r\nGateName=Internet {smtp}\r\nDomain=corp.example\r\n",
       "Internet {smtp}", "corp.example"},
      {"Active=on in lower case switches off", "[SMTP]\r\nActive=on\r\nGateName=S\r\n", "INTERNET", ""},
      {"a blank before the equals sign switches off", "[SMTP]\r\nActive = ON\r\nGateName=S\r\n", "INTERNET", ""},
      {"ACTIVE=ON keeps the section", "[SMTP]\r\nACTIVE=ON\r\nGateName=S\r\nGateName=T\r\n", "S", ""},
      {"no gate name anywhere", "[SMTP]\r\nDir=C:\\QOR\\SMTP\r\n", "INTERNET", ""},
  };
  for (const Case& c : cases) {
    CoreGateway gw;
    gw.Write("QOR3.INI", c.ini);
    // Must be gone afterwards even in the cases that expect no domain.
    gw.State().InternetDomain = "stale";
    std::string gate;
    ReadInternetGateName(gw.State(), gate);
    EXPECT_EQ(gate, c.gate) << c.what;
    EXPECT_EQ(gw.State().InternetDomain, c.domain) << c.what;
  }
  // No settings file at all: the name passed in is replaced all the same.
  CoreGateway empty;
  std::string gate = "x";
  ReadInternetGateName(empty.State(), gate);
  EXPECT_EQ(gate, "INTERNET");
}

}  // namespace
}  // namespace qor::core
