/*
 * Runs the watch pages against a small gateway in a scratch directory, mostly by whole requests
 * signed in as the administrator. The fixture lays out logs, queues and an INI file whose
 * directories point into the scratch directory. The tests then look for pieces of the HTML or for
 * the last characters of a reply, and change the INI file or remove files to reach the other
 * cases.
 */
#include "sitedesk/surveillance.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "sitedesk/testing/directory.h"
#include "sitedesk/text.h"

namespace qor::sitedesk {
namespace {

using testing::Request;
using testing::Serve;

class SurveillanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings hold only the directories, so the files written after this call are still
    // found.
    Ini("OFF", "");
    dir_.Write("GATES/QOR.LOG", "core line\r\n");
    dir_.Write("GATES/EMPTY.LOG", "");
    // The length 3 keeps the NUL inside the string; a plain literal would end at "a". The file
    // name is the one for UUCP over IP, matching the Tel value in Ini.
    dir_.Write("uucp/QOR3NIMB.LOG", std::string("a\0b", 3));
    dir_.Write("uucp/OUT/X.RCP", "env");
    dir_.Write("uucp/OUT/Y.R01", "env");
    dir_.Write("uucp/OUT/Y.DAT", "data");
    dir_.Write("mci/A.IDX", "i");
    dir_.Write("mci/B.IDX", "i");
    dir_.Write("STATUS.TXT", std::string("status\0x", 8));
    dir_.Write("track/TRK01.LOG", "t1");
    // Lies in the tracking directory but does not begin with TRK, so the pattern must leave it
    // out.
    dir_.Write("track/OTHER.LOG", "o");
    // No Dir= line names this directory at first, which makes it the file that must not be served.
    dir_.Write("outside/evil.log", "secret");
  }
  // Writes the INI file anew and reads it in at once. The extra text comes last, behind the
  // XQTStartup section, so it has to open a section of its own.
  void Ini(const std::string& smtp, const std::string& extra) {
    dir_.Write("QOR3.INI", "[WWWSERVICE]\r\nLOGIN=admin\r\nPW=secret\r\n[SMTP]\r\nACTIVE=" + smtp +
                             "\r\n[UUCP]\r\nACTIVE=ON\r\nTel=10.0.0.1\r\nDIR=" + dir_.Path() +
                             "/uucp\r\n[MCIMAIL]\r\nDIR=" + dir_.Path() + "/mci\r\n[XQTStartup]\r\nExtendedLog=" +
                             dir_.Path() + "/track/TRK\r\n" + extra);
    state_.ReadSitedeskSettings(false);
  }
  // Uses the login and password that Ini writes, and returns the whole reply with its headers.
  std::string Get(const std::string& url) {
    Request q;
    q.url = url;
    q.credentials = "admin:secret";
    return Serve(state_, q);
  }

  // Must come before state_, which is built from its path.
  platform::fs::testing::ScratchDir dir_;
  SitedeskState state_{dir_.Path(), false};
};

TEST_F(SurveillanceTest, ModuleRows) {
  std::vector<SurveillanceRow> rows = SurveillanceRows(dir_.Path(), *state_.Settings());
  std::vector<std::string> texts;
  for (const SurveillanceRow& r : rows) texts.push_back(r.text);
  // SMTP off: its two rows are missing.
  EXPECT_EQ(texts, (std::vector<std::string>{"QOR LOG", "UUCP Out", "UUCP In", "MCI", "SMS", "cc:Mail", "MS Mail",
                                             "LotusNotes", "Exchange", "GroupWise", "FirstClass"}));
  EXPECT_EQ(rows[1].queueCount, 2);   // .RCP and .R01, not .DAT
  EXPECT_EQ(rows[2].queueCount, 0);
  // The INI value brings the forward slash, the joining adds the backslash; the row keeps both.
  EXPECT_EQ(rows[1].logFile, dir_.Path() + "/uucp\\QOR3NIMB.LOG");
  EXPECT_EQ(rows[3].queueCount, 2);
  EXPECT_EQ(rows[4].queueCount, 0);   // no DIR
  EXPECT_NE(FileTimeText(rows[1].logFile), "N/A");
  // Without a DIR for paging the row has no log path, hence no time.
  EXPECT_EQ(FileTimeText(rows[4].logFile), "N/A");
  Ini("ON", "");
  // With SMTP on, its two rows move in right behind the gateway log.
  EXPECT_EQ(SurveillanceRows(dir_.Path(), *state_.Settings())[1].text, "SMTP Sender");

  const std::string page = Get("admin/surveillance");
  EXPECT_NE(page.find("<META HTTP-EQUIV=REFRESH CONTENT=30>"), std::string::npos);
  EXPECT_NE(page.find("<A HREF=\"surv/queue/UUCPOUT\">2</A>"), std::string::npos);
  // A connector without a log link: plain name, empty time, but still a linked count.
  EXPECT_NE(page.find("<TR><TD>cc:Mail</TD><TD></TD><TD><A HREF=\"surv/queue/ccMail\">0</A>"), std::string::npos);
  EXPECT_NE(page.find(">QOR.LOG</A>"), std::string::npos);
  EXPECT_EQ(page.find("EMPTY.LOG"), std::string::npos);   // size 0
  EXPECT_NE(page.find("Show QOR Tracking files"), std::string::npos);
}

TEST_F(SurveillanceTest, QueueAndFiles) {
  std::string page = Get("admin/surv/queue/UUCPOUT");
  EXPECT_NE(page.find("Files queued in UUCPOUT"), std::string::npos);
  EXPECT_NE(page.find("<TD>X.RCP</TD>"), std::string::npos);
  EXPECT_NE(page.find("<TD>Y.R01</TD>"), std::string::npos);
  EXPECT_EQ(page.find("Y.DAT"), std::string::npos);
  // The heading cells are TH, so no TD at all means no rows.
  EXPECT_EQ(Get("admin/surv/queue/NOPE").find("<TD>"), std::string::npos);
  // NUL bytes as blanks and one blank at the end.
  page = Get("admin/surv/log/UUCPIN");
  EXPECT_NE(page.find("text/plain"), std::string::npos);
  // The three bytes of the file with the NUL as a blank, then the closing blank.
  EXPECT_EQ(page.substr(page.size() - 4), "a b ");
  page = Get("admin/txtstatus");
  EXPECT_EQ(page.substr(page.size() - 9), "status x ");
  // The reply ends right behind the blank line after its headers, so the body is empty.
  EXPECT_EQ(Get("admin/surv/log/NOPE").find("\r\n\r\n") + 4, Get("admin/surv/log/NOPE").size());
}

TEST_F(SurveillanceTest, OnlyListedLogFilesAreServed) {
  // Built as the pages build a link: an underscore for the full stop, then percent-encoded.
  const std::string listed = PercentEncode(dir_.Path() + "/uucp\\QOR3NIMB_LOG");
  std::string page = Get("admin/surv/logfile/" + listed);
  EXPECT_EQ(page.substr(page.size() - 4), "a b ");
  page = Get("admin/surv/logfile/" + PercentEncode(dir_.Path() + "/track\\TRK01_LOG"));
  EXPECT_EQ(page.substr(page.size() - 3), "t1 ");
  // Four ways to miss the lists: a directory not named, the same one reached through a listed
  // directory, a name outside the tracking pattern, and a file that is no log.
  const std::string refused[] = {
      dir_.Path() + "/outside/evil_log",
      dir_.Path() + "/uucp/../outside/evil_log",
      dir_.Path() + "/track\\OTHER_LOG",
      dir_.Path() + "/STATUS.TXT",
  };
  for (const std::string& path : refused) {
    std::string log;
    state_.Log().SetObserver([&](const std::string& line) { log += line; });
    page = Get("admin/surv/logfile/" + PercentEncode(path));
    EXPECT_NE(page.find("Error reading file"), std::string::npos) << path;
    EXPECT_EQ(page.find("secret"), std::string::npos) << path;
    EXPECT_NE(log.find("Trying to open an illegal file : "), std::string::npos) << path;
  }
  // A directory named by a Dir= line lists its logs too.
  Ini("OFF", "[Other]\r\nDir=" + dir_.Path() + "/outside\r\n");
  page = Get("admin/surv/logfile/" + PercentEncode(dir_.Path() + "/outside\\evil_log"));
  EXPECT_EQ(page.substr(page.size() - 7), "secret ");
}

TEST_F(SurveillanceTest, TrackingList) {
  std::string page = Get("admin/surv/tracking");
  // The size 2 is that of the text "t1".
  EXPECT_NE(page.find(">TRK01.LOG</A></TD><TD ALIGN=RIGHT>2</TD>"), std::string::npos) << page;
  EXPECT_EQ(page.find("OTHER.LOG"), std::string::npos);
  EXPECT_NE(page.find("<A HREF=\"/admin/surveillance\">Back</A>"), std::string::npos);
}

}  // namespace
// Links only to what is there; a file not written yet is said so, with the
// program that writes it and the path as this machine names it.
TEST_F(SurveillanceTest, FilesNotWrittenYetAreSaidSo) {
  // The directories stay; only the two files go, after the fixture has written them.
  platform::fs::Remove(dir_.File("GATES/QOR.LOG"));
  platform::fs::Remove(dir_.File("STATUS.TXT"));
  const std::string page = Get("admin/surveillance");
  EXPECT_EQ(page.find("surv/log/QOR_LOG"), std::string::npos);
  EXPECT_NE(page.find("<TR><TD>QOR LOG</TD><TD>not written yet</TD>"), std::string::npos) << page;
  // The MCI directory is there, its log is not.
  EXPECT_EQ(page.find("surv/log/MCI"), std::string::npos);
  EXPECT_NE(page.find("<TR><TD>MCI</TD><TD>not written yet</TD>"), std::string::npos);
  // The UUCP log exists and keeps its link.
  EXPECT_NE(page.find("<A HREF=\"surv/log/UUCPOUT\">UUCP Out</A>"), std::string::npos);
  // The expected paths have forward slashes throughout, although the server joins them with
  // backslashes. The writer is searched as a part of the text, so the MCI entry may leave out the
  // words that follow it.
  struct Case {
    const char* url;
    std::string path;
    const char* writer;
  } cases[] = {
      {"admin/txtstatus", dir_.Path() + "/STATUS.TXT", "the administrator (steer32)"},
      {"admin/surv/log/QOR_LOG", dir_.Path() + "/GATES/QOR.LOG", "the gateway's routing engine"},
      {"admin/surv/log/MCI", dir_.Path() + "/mci/QOR3MCI.LOG", "the MCI Mail link (mcilink)"},
  };
  for (const Case& c : cases) {
    const std::string reply = Get(c.url);
    EXPECT_NE(reply.find(c.path + " has not been written yet. It is written by " + c.writer), std::string::npos)
        << c.url << ": " << reply;
    // No backslash may be left anywhere in the reply.
    EXPECT_EQ(reply.find('\\'), std::string::npos) << c.url;
  }
}

}  // namespace qor::sitedesk
