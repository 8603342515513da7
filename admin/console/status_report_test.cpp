// STATUS.TXT on a copy of the gateway fixture at a fixed time: the whole
// report against the expected file, no secret of the settings in it, and
// the queue's status lines.
#include "admin/console/status_report.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/local_clock.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace fs = platform::fs;

class Host : public StartupHost {
 public:
  // Declines without filling in a password, so the start-up in SetUp has to reach kRun without
  // one.
  bool AskPassword(std::string*) override { return false; }
};

// Replaces each occurrence of a non-empty text; when it is missing, the text comes back unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. SetUp replaces the NameServer line by itself plus
  // a DialUp line, and a search from the same place would find it again without end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The mask keeps the length up to 26: thirty characters give 26 stars, and "pw = x" gives two
// because the blank after the equals sign counts as part of the value. In a DialUp line all text
// behind the login is masked, so "s3cret pass" becomes eleven stars. Lines without an equals sign
// stay as they are.
TEST(StatusReport, SettingsLinesShowNoSecret) {
  struct Case {
    const char *line, *shown;
  } cases[] = {
      {"PW1=secret", "PW1=******"},
      {"PW=abcdefghijklmnopqrstuvwxyz0123", "PW=**************************"},
      {"pw = x", "pw =**"},
      {"WebPW=hunter2", "WebPW=*******"},
      {"DialUp=C:\\QOR\\DIALUP.EXE Office ann s3cret pass", "DialUp=C:\\QOR\\DIALUP.EXE Office ann ***********"},
      {"DialUp=C:\\QOR\\DIALUP.EXE Office", "DialUp=C:\\QOR\\DIALUP.EXE Office"},
      // A password without its login
      {"DialUp=C:\\QOR\\DIALUP.EXE Office  s3cret", "DialUp=C:\\QOR\\DIALUP.EXE Office  ******"},
      {"DialUp=C:\\QOR\\DIALUP.EXE Office ", "DialUp=C:\\QOR\\DIALUP.EXE Office "},
      {"Dir=SMTP", "Dir=SMTP"},
      {"[PW]", "[PW]"},
      {"PWD", "PWD"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSettingsLine(c.line), c.shown) << c.line;
  EXPECT_EQ(MaskAccountLine("ann pop.example.test 110 s3cret"), "ann pop.example.test 110 ******");
  // The password is masked although runs of blanks stand between the fields, and the blanks and
  // the tail keep their places.
  EXPECT_EQ(MaskAccountLine("ann  host  110   pw  tail"), "ann  host  110   **  tail");
  EXPECT_EQ(MaskAccountLine("short line"), "short line");
  // Fields may be empty: no IP address, no login, an inactive account.
  EXPECT_EQ(MaskAccountLine(" ann@x.test ann pw1 Ann One"), " ann@x.test ann *** Ann One");
  // The two blanks enclose an empty login, so pw1 is still the fourth field; taking the run as one
  // separator would mask "Ann" instead.
  EXPECT_EQ(MaskAccountLine("10.0.0.5 ann@x.test  pw1 Ann One"), "10.0.0.5 ann@x.test  *** Ann One");
  EXPECT_EQ(MaskAccountLine(";10.0.0.5 * dom s3cret Domain Account"), ";10.0.0.5 * dom ****** Domain Account");
}

// Plants passwords in the settings file and in READER.PWD, queues two messages and starts the
// administrator on the result with a fixed clock. The files are written before RunStartup, so
// start-up meets them as the report will.
class StatusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ini = gw.Read("QOR3.INI");
    ini = ReplaceAll(ini, "NameServer=192.0.2.53\r\n",
                     "NameServer=192.0.2.53\r\nDialUp=C:\\QOR\\DIALUP.EXE Office ann dial-secret\r\n");
    ini = ReplaceAll(ini, "FirstRun30=OFF\r\n", "FirstRun30=OFF\r\nWebPW=web-secret\r\n");
    gw.Write("QOR3.INI", ini);
    gw.Write("SMTP/READER.PWD", "ann pop.example.test 110 pop-secret\r\n");
    gw.Write("SMTP/IP.NO", "192.0.2.99\r\n");
    gw.Write("VIRUS.BAT", "@echo off\r\nscan %1\r\n");
    // One message without a body line, one with; the first waits for two.
    gw.Write("GATES/FILES/QORAAAAA.MSG", "101 QOR Administrator\r\n201 Ann Lee @ HQ\r\n301 Hello\r\n");
    // The explicit length keeps the zero bytes; without it the string would end at the first one
    // and the file would be empty. Read as low byte first, the four bytes are the words 0 and 2
    // that the queue test expects.
    gw.Write("GATES/FILES/QORAAAAA.STA", std::string("\0\0\2\0", 4));
    gw.Write("GATES/FILES/QORAAAAB.MSG", "101 QOR Administrator\r\n201 Bo @ SALES\r\n900 Body\r\n901 more\r\n");
    gw.Write("CCMAIL/QORAAAAB.IDX", std::string("\2\0", 2));
    gw.Prepare(s);
    Host host;
    ASSERT_EQ(RunStartup(host, s), StartupOutcome::kRun);
    // Fixed texts stand in for this machine's values, set after RunStartup so that start-up cannot
    // put its own over them.
    s.statusTxt = {"Linux 6.1", "16384000 KB", "x86_64"};
    // The clock is set before the loop below, which stamps the files with the current time.
    clock.Set(2026, 12, 27, 21, 30, 0);
    // Every file of the gateway directory at one time, so the listing repeats.
    for (const fs::DirEntry& e : fs::FindFiles(gw.Path(), "*"))
      if (!e.is_directory) fs::SetFileTime(fs::Join(gw.Path(), e.name), platform::clock::Now());
  }
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  core::testing::LocalClock clock;
  AdminState s;
};

TEST_F(StatusFixture, TheReportIsTheExpectedOneAndHoldsNoSecret) {
  ASSERT_TRUE(WriteStatusReport(s));
  std::string text = gw.Read("STATUS.TXT");
  // The first word is part of the other four, so it alone would catch them; the longer ones tell
  // which password got out.
  for (const char* secret : {"secret", "ccsecret", "dial-secret", "web-secret", "pop-secret"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // The parts that depend on the machine: the directory and its disk.
  text = ReplaceAll(text, gw.Path(), "@GW");
  std::size_t disk = text.find("Available DiskSpace/Max:    ");
  ASSERT_NE(disk, std::string::npos);
  text.replace(disk, text.find("\r\n", disk) - disk, "Available DiskSpace/Max:    @DISK");
  // The settings file holds the directory's name, so its size varies too.
  std::size_t ini = text.find("\r\nQOR3.INI      ");
  ASSERT_NE(ini, std::string::npos);
  text.replace(ini + 16, 10, "@SIZE     ");
  std::string expected;
  ASSERT_EQ(fs::ReadFile(core::testing::SourcePath("admin/console/testdata/status_fixture.txt"), &expected), 0);
  if (text != expected) {
    fs::WriteFileAtomic(testing::ArtifactsDir() + "/status_fixture.actual.txt", text);
    FAIL() << "STATUS.TXT differs; see build/tests/artifacts/status_fixture.actual.txt";
  }
}

TEST_F(StatusFixture, QueueLinesEndTheHeaderAndShowTheStatusWords) {
  std::string text;
  ASSERT_TRUE(BuildStatusReport(s, text));
  // A message without a body line has its header closed by 999, while the second one stops at its
  // 900 line with the body text left out.
  EXPECT_NE(text.find("301 Hello\r\n999\r\n#################### Status:     0    2\r\n"), std::string::npos);
  EXPECT_NE(text.find("201 Bo @ SALES\r\n900\r\n#################### Status: File Error: 2\r\n"
                      "#################### CCMAIL\\QORAAAAB.IDX\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("#################### QORAAAAA.IDX could not be found.\r\n"), std::string::npos);
  EXPECT_EQ(text.find("901 more"), std::string::npos);
  // The closing line is 63 characters with its line end, so finding it at size minus 63 shows that
  // nothing follows it.
  EXPECT_EQ(text.rfind("*********************** END OF STATUS.TXT *******************\r\n"),
            text.size() - 63);
}

TEST_F(StatusFixture, NoQueueNoExchangeDirectory) {
  // Only the MSG files go; the STA and IDX files stay and must not bring up a queue section by
  // themselves.
  fs::Remove(gw.File("GATES/FILES/QORAAAAA.MSG"));
  fs::Remove(gw.File("GATES/FILES/QORAAAAB.MSG"));
  std::string text;
  ASSERT_TRUE(BuildStatusReport(s, text));
  EXPECT_EQ(text.find("File In Queue"), std::string::npos);
  EXPECT_EQ(text.find("MS Exchange Files"), std::string::npos);
  std::size_t end = text.find("####### End of Files in ");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(text.substr(text.find("\r\n", end) + 2), "*********************** END OF STATUS.TXT *******************\r\n");
}

}  // namespace
}  // namespace qor::admin
