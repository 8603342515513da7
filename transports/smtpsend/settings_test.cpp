/*
 * Checks how settings text becomes Settings values, errors and notes. Most tests build a small
 * settings text in memory and pass it through ReadText, which reads the head and then the rest;
 * the finger job test fills a Settings object directly. The cases cover derived defaults, bounded
 * numbers, missing keys, dial-up fields, the pause window and the pairing of the finger lists.
 */
#include "transports/smtpsend/settings.h"

#include <gtest/gtest.h>

namespace qor::transports::smtpsend {
namespace {

// When the head stops the reading, ok stays false and error stays kNone, so a test must look at
// head to see the reason.
struct Read {
  bool ok = false;
  HeadError head = HeadError::kNone;
  Settings s;
  SettingsError error;
  SettingsNotes notes;
};

// As the program reads: the head first, then (after InitService) the rest.
Read ReadText(const std::string& smtpLines, const std::string& extra = "") {
  // The extra text follows the [SMTP] lines and may open another section. The lines before it must
  // therefore end in a line break, or its section header would join the last value.
  platform::profile::Profile p;
  p.LoadText("[SMTP]\r\n" + smtpLines + extra);
  ModuleSettings ini(p, "C:\\GATE\\QORSMTP.INI", "SMTP");
  Read r;
  ServiceHead head;
  r.head = ReadServiceHead(ini, &head);
  if (r.head != HeadError::kNone) return r;
  r.ok = ReadSmtpSettings(ini, head, &r.s, &r.error, &r.notes);
  return r;
}

// Holds the required keys and also LOCALHOST and DOMAIN, whose absence would add notes; a test can
// thus expect notes to be empty or to hold just its own.
const std::string kBase = "DIR=C:\\GATE\r\nMAILSERVIP=10.0.0.1\r\nLOCALHOST=gw\r\nDOMAIN=ex.org\r\n";

TEST(SmtpSettings, DefaultsFollowOtherKeys) {
  // SNDIPPORT, FINGERHOST and OFFICEINT are left out on purpose: they must take 2525, the mail
  // server address and 7 from the other keys, not the fixed defaults of the struct.
  Read r = ReadText(kBase + "IPPORT=2525\r\nFINGERINT=7\r\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.s.sndDir, "C:\\GATE\\OUT");
  EXPECT_EQ(r.s.srvDir, "C:\\GATE\\IN");
  EXPECT_EQ(r.s.sndIpPort, 2525);
  EXPECT_EQ(r.s.fingerHost, "10.0.0.1");
  EXPECT_EQ(r.s.officeInt, 7);
  EXPECT_EQ(r.s.sendRetries, 3);
  EXPECT_EQ(r.s.timeout, 60);
  EXPECT_TRUE(r.notes.empty());
}

// Long folder names are taken whole, as the receiving server takes them.
TEST(SmtpSettings, LongFoldersAreTakenWhole) {
  std::string snd = "C:\\" + std::string(123, 's');
  std::string srv = "C:\\" + std::string(200, 'r');
  ASSERT_EQ(snd.size(), 126u);
  Read r = ReadText(kBase + "SNDDIR=" + snd + "\r\nSRVDIR=" + srv + "\r\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.s.sndDir, snd);
  EXPECT_EQ(r.s.srvDir, srv);
}

// The pointer to member lets one table check different int fields. The rows include the edges: 10
// is the smallest packet size kept, while 5 and 4096 both fall back to 1024.
TEST(SmtpSettings, OutOfRangeValuesAreBounded) {
  struct Case {
    const char* line;
    int Settings::*field;
    int expected;
  } cases[] = {
      {"SENDERTHREADS=9", &Settings::senderThreads, 4},
      {"SENDERTHREADS=-2", &Settings::senderThreads, 4},
      {"SENDERTHREADS=0", &Settings::senderThreads, 1},
      {"SENDERTHREADS=2", &Settings::senderThreads, 2},
      {"SENDPACKETSIZE=5", &Settings::sendPacketSize, 1024},
      {"SENDPACKETSIZE=10", &Settings::sendPacketSize, 10},
      {"SENDPACKETSIZE=4096", &Settings::sendPacketSize, 1024},
      {"IMMEDIATESEND=0", &Settings::immediateSend, 1},
      {"IMMEDIATESEND=5", &Settings::immediateSend, 5},
  };
  for (const Case& c : cases) {
    Read r = ReadText(kBase + c.line + "\r\n");
    ASSERT_TRUE(r.ok) << c.line;
    EXPECT_EQ(r.s.*c.field, c.expected) << c.line;
  }
}

// Each input stops at a different stage: without DIR or with ACTIVE=off the head fails, and
// without MAILSERVIP the later read does. The bare input has just the two required keys and must
// succeed with defaults and two notes, in the order the keys are read.
TEST(SmtpSettings, MissingRequiredKeysAndInactiveModuleStop) {
  Read noDir = ReadText("MAILSERVIP=10.0.0.1\r\n");
  EXPECT_FALSE(noDir.ok);
  EXPECT_EQ(noDir.head, HeadError::kNoDir);
  EXPECT_EQ(NoDirText(),
            "   Cannot find DIR keyword in QORSMTP.INI   \n\n   Click OK to terminate QOR SMTP sender\n\n");

  Read noMail = ReadText("DIR=C:\\GATE\r\n");
  EXPECT_EQ(noMail.error.kind, SettingsError::kNoMailServer);

  Read off = ReadText(kBase + "ACTIVE=off\r\n");
  EXPECT_EQ(off.head, HeadError::kNotActive);
  EXPECT_TRUE(ReadText(kBase + "ACTIVE=on\r\n").ok);

  Read bare = ReadText("DIR=C:\\GATE\r\nMAILSERVIP=10.0.0.1\r\n");
  ASSERT_TRUE(bare.ok);
  EXPECT_EQ(bare.s.localHost, "qorgate");
  EXPECT_EQ(bare.s.domain, "qor");
  EXPECT_EQ(bare.notes, (SettingsNotes{"Cannot find LOCALHOST keyword in QOR.INI",
                                       "Cannot find DOMAIN keyword in QORSMTP.INI"}));
}

// Two fields give just the entry, and four add user and password, where the password is the rest
// of the line with its blanks. Three fields are refused, and the error text masks the third, which
// could be part of a login.
TEST(SmtpSettings, DialupTakesTwoOrFourFields) {
  Read two = ReadText(kBase + "DIALUP=dialup.exe Provider\r\n");
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.s.rasEntry, "Provider");
  EXPECT_EQ(two.s.rasUser, "");

  Read four = ReadText(kBase + "DIALUP=dialup.exe Provider joe secret words\r\n");
  ASSERT_TRUE(four.ok);
  EXPECT_EQ(four.s.rasUser, "joe");
  EXPECT_EQ(four.s.rasPassword, "secret words");

  Read three = ReadText(kBase + "DIALUP=dialup.exe Provider joe\r\n");
  EXPECT_FALSE(three.ok);
  EXPECT_EQ(three.error.kind, SettingsError::kBadDialup);
  EXPECT_EQ(three.error.text, "Bad dialup values specified: dialup.exe Provider ********");

  // A long entry is taken whole, not cut at 255 with its rest taken as the
  // user name.
  std::string entry(300, 'e');
  Read longEntry = ReadText(kBase + "DIALUP=dialup.exe " + entry + "\r\n");
  EXPECT_FALSE(longEntry.ok) << "over the shared limit of 259: refused, not cut";
  // At 250 characters the entry is within the limit, so it must arrive whole and the next word
  // must still be read as the user name.
  std::string fits(250, 'e');
  Read fitting = ReadText(kBase + "DIALUP=dialup.exe " + fits + " joe pw\r\n");
  ASSERT_TRUE(fitting.ok);
  EXPECT_EQ(fitting.s.rasEntry, fits);
  EXPECT_EQ(fitting.s.rasUser, "joe");
}

// 22.00 becomes 1320 and 06.30 becomes 390 minutes of the day. In "22-6" the scan stops at the
// missing dot after one number, so the read still succeeds, with no pause window and a note that
// names the settings file.
TEST(SmtpSettings, PauseWindowFromTheStartupSection) {
  Read good = ReadText(kBase, "[XQTStartup]\r\nPAUSE=22.00-06.30\r\n");
  EXPECT_EQ(good.s.pauseStart, 22 * 60);
  EXPECT_EQ(good.s.pauseEnd, 6 * 60 + 30);

  Read bad = ReadText(kBase, "[XQTStartup]\r\nPAUSE=22-6\r\n");
  ASSERT_TRUE(bad.ok);
  EXPECT_EQ(bad.s.pauseStart, bad.s.pauseEnd);
  EXPECT_EQ(bad.notes,
            (SettingsNotes{"PAUSE format error in QORSMTP.INI: C:\\GATE\\QORSMTP.INI"}));
}

// The first input has two hosts but one command and one port, so the shortest list sets the count.
// It also shows that a host ends at its first blank while a command keeps its blanks.
TEST(SmtpSettings, FingerJobsWalkTheListsSideBySide) {
  Settings s;
  s.fingerHost = "10.0.0.1 ignored, mx.example.net";
  s.fingerCmd = "ETRN gate.example.org";
  s.fingerPort = "25";
  std::vector<FingerJob> jobs = FingerJobs(s);
  ASSERT_EQ(jobs.size(), 1u);   // the command list ends after the first job
  EXPECT_EQ(jobs[0].host, "10.0.0.1");
  EXPECT_EQ(jobs[0].command, "ETRN gate.example.org");
  EXPECT_EQ(jobs[0].port, "25");

  // The gap in the middle must remove position two from all three lists. If just the command were
  // dropped, "user three" would be paired with host b and port 79.
  s.fingerCmd = "user one,,user three";
  s.fingerHost = "a,b,c";
  s.fingerPort = "79,79,7979";
  jobs = FingerJobs(s);
  ASSERT_EQ(jobs.size(), 2u);   // the empty command is skipped
  EXPECT_EQ(jobs[1].host, "c");
  EXPECT_EQ(jobs[1].command, "user three");
  EXPECT_EQ(jobs[1].port, "7979");
}

}  // namespace
}  // namespace qor::transports::smtpsend
