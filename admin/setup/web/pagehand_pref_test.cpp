// The web-page add-on's preferences and jobs on a started administrator
// over the gateway fixture: the section it writes, the dial-up line, the job
// files (their bytes, their names, their mode) and what happens while the
// add-on holds a job.
#include "admin/setup/web/pagehand_pref.h"

#include <gtest/gtest.h>

#include <string>

#include "admin/console/testing/admin_gateway.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/file_mode.h"
#include "core/settings_text.h"
#include "core/testing/file_holder.h"
#include "core/testing/local_clock.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {
namespace {

namespace fs = platform::fs;
namespace ui = platform::ui;
using Prompt = ScriptedSetupPrompts::Prompt;

// The fixture's administrator and his gateway address.
constexpr std::int32_t kAdminUser = 241;
constexpr const char* kAdminAddress = "Administrator Gate @ HQ";

// The job goes to text and back, so writer and reader are held to one form. In memory a recipient
// is in code page 1252 (0xE4 in the second one) and in the file it is 0x84; the comparison of
// recipients after reading shows that the reader undoes the conversion.
TEST(SetupPagehandJobFile, LinesInTheirOrder) {
  PagehandJob job;
  job.recipients = {"Gate Administrator @ HQ", "M\xe4rta @ SALES"};
  job.site = "http://www.example.test/";
  job.interval = "90";
  job.levels = "2";
  // Year, month, day, hour, minute. The parts below ten show the zero padding: {1998, 3, 5, 7, 4}
  // has to come out as 1998-03-05 07:04.
  job.since = {1998, 3, 5, 7, 4};
  job.images = false;
  job.onsite = true;
  job.login = "bob";
  job.password = "s3cret";
  job.delivery = Delivery::kNotification;
  // The recipient goes out in the user directory's code page (a-umlaut 0x84).
  EXPECT_EQ(JobFileText(job),
            "owner=Gate Administrator @ HQ\r\nowner=M\x84rta @ SALES\r\nstart=http://www.example.test/\r\n"
            "interval=90\r\nlevels=2\r\ndate=1998-03-05 07:04\r\nimages=NO\r\nonsite=YES\r\nusername=bob\r\n"
            "pw=s3cret\r\ndelivery=N\r\n");
  job.delivery = Delivery::kNone;
  const std::string text = JobFileText(job);
  // With no delivery chosen the key is still written, with nothing after it. "delivery=" has nine
  // characters and the line end two, hence the last 11.
  EXPECT_EQ(text.substr(text.size() - 11), "delivery=\r\n");

  PagehandJob back;
  // The flag says whether the disk delivery may be taken from the file. The text read here is the
  // second one, with the empty delivery value.
  ReadJobFile(JobFileText(job), true, back);
  EXPECT_EQ(back.recipients, job.recipients);
  EXPECT_EQ(back.since, job.since);
  EXPECT_EQ(back.site, job.site);
  EXPECT_EQ(back.password, job.password);
  EXPECT_FALSE(back.images);
  EXPECT_TRUE(back.onsite);
}

// Reading lays the file's values over a job that is already filled. A key that is missing, empty
// or unreadable leaves the field as it was, so each row checks against the values the loop below
// sets first.
TEST(SetupPagehandJobFile, ReadingKeepsWhatTheFileDoesNotSay) {
  struct Case {
    const char* name;
    const char* text;
    bool diskAllowed;
    std::function<void(const PagehandJob&)> check;
  };
  // Some rows depend on how a line is taken apart. "Start Page" without its blank is another key
  // than "start", so x is not taken as the site, while " START" matches; the value begins after
  // the first =, which keeps the second = in "?b=c". For delivery, D is passed over when the disk
  // is not allowed, so "MD" leaves the mailbox.
  const Case cases[] = {
      {"date=0 is 1980", "date=0\r\n", true,
       [](const PagehandJob& j) { EXPECT_EQ(j.since, (JobSince{1980, 1, 1, 0, 0})); }},
      {"a date that is none keeps the shown one", "date=1998-02-30 07:04\r\n", true,
       [](const PagehandJob& j) { EXPECT_EQ(j.since, (JobSince{2001, 6, 7, 8, 9})); }},
      {"keys without blanks, case-blind; the value after the first =", "Start Page=x\r\n START=http://a/?b=c\r\n",
       true, [](const PagehandJob& j) { EXPECT_EQ(j.site, "http://a/?b=c"); }},
      {"an empty value is skipped", "levels=\r\ninterval=\r\n", true,
       [](const PagehandJob& j) {
         // 3 and 45 are the loop's starting values: an empty value counts as not given, not as an
         // order to clear the field.
         EXPECT_EQ(j.levels, "3");
         EXPECT_EQ(j.interval, "45");
       }},
      {"images on only for YES, blanks and case aside", "images= y e s\r\nonsite=yes please\r\n", true,
       [](const PagehandJob& j) {
         // Without blanks and case, " y e s" is YES, but "yes please" becomes YESPLEASE, which is
         // no match and so means off.
         EXPECT_TRUE(j.images);
         EXPECT_FALSE(j.onsite);
       }},
      {"the disk button only while allowed", "delivery=MD\r\n", false,
       [](const PagehandJob& j) { EXPECT_EQ(j.delivery, Delivery::kMailbox); }},
      {"the last button that applies wins", "delivery=MND\r\n", true,
       [](const PagehandJob& j) { EXPECT_EQ(j.delivery, Delivery::kDisk); }},
      {"a file without line end and an LF-only file", "owner=A @ HQ\nowner=B @ HQ", true,
       [](const PagehandJob& j) { EXPECT_EQ(j.recipients, (std::vector<std::string>{"A @ HQ", "B @ HQ"})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagehandJob job;
    // The starting date differs from both dates in the table, so a kept date cannot be mistaken
    // for 1980 or for a half-read 1998. In the same way the starting delivery is neither of the
    // two the rows expect.
    job.since = {2001, 6, 7, 8, 9};
    job.levels = "3";
    job.interval = "45";
    job.images = false;
    job.onsite = false;
    job.delivery = Delivery::kNotification;
    ReadJobFile(c.text, c.diskAllowed, job);
    c.check(job);
  }
}

// These helpers must agree with each other: the list shows an entry text, and the file name is
// taken back out of it.
TEST(SetupPagehandNames, EntriesAndGateNames) {
  EXPECT_EQ(JobFileName(3), "WEB00003.JOB");
  // Files exist in both forms, padded to five digits and plain, so a number is taken as soon as
  // either form of its name is there.
  EXPECT_EQ(JobFileName(3, false), "WEB3.JOB");
  // The number is padded in the shown text even when the file name is not, while the name after
  // the tabs stays as it is on disk.
  EXPECT_EQ(JobEntryText("WEB2.JOB"), "00002               \t\tWEB2.JOB");
  EXPECT_EQ(JobEntryText("WEB00017.JOB"), "00017               \t\tWEB00017.JOB");
  // The name comes back in its own case; it is not folded to capitals on the way.
  EXPECT_EQ(JobEntryFileName(JobEntryText("web2.job")), "web2.job");

  EXPECT_EQ(PagehandGate("PAGEHAND {*}"), "PAGEHAND");
  EXPECT_EQ(PagehandGate("WEBPAGES   {x.test}"), "WEBPAGES");
  // {*} stands for no particular domain and reads as empty, the same as a name without braces.
  // Writing an empty domain gives {*} again.
  EXPECT_EQ(PagehandDomain("PAGEHAND {*}"), "");
  EXPECT_EQ(PagehandDomain("PAGEHAND {x.test}"), "x.test");
  EXPECT_EQ(PagehandDomain("PAGEHAND"), "");
  EXPECT_EQ(PagehandGateName("PAGEHAND", ""), "PAGEHAND {*}");
  // The domain is stored without blanks, inner ones included, and in small letters.
  EXPECT_EQ(PagehandGateName("PAGEHAND", " Web Pages.Example.TEST "), "PAGEHAND {webpages.example.test}");
}

// Each test gets a started administrator of its own, whose settings text can be edited before the
// start. Tests look at the result in three places: the settings file, the records in memory and
// the job files.
struct SetupPagehand : ::testing::Test {
  explicit SetupPagehand(const testing::StartedAdmin::Edits& edits = {}) : a(edits) {}
  // Cuts the add-on's section out of the raw settings file, so that tests can compare key order
  // and line ends. It is empty when the section is missing.
  std::string Section() {
    std::string ini = a.gw.Read("QOR3.INI");
    std::size_t start = ini.find("[API:Pagehand]");
    if (start == std::string::npos) return {};
    // The search finds the line end before the next header. Adding 2 keeps that line end with the
    // section's last line; without a next header the rest of the file is taken.
    std::size_t end = ini.find("\r\n[", start + 1);
    return ini.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
  }
  // Reads through the settings reader from the file, not from the records. A missing key reads as
  // empty, so a test that a key is gone also searches the section for its name.
  std::string Key(const char* key) { return core::IniReadValue(a.s.gateway, kPagehandSection, key, core::kDefaultIniFile); }
  // The add-on's directory in the fixture, set before opening.
  void UseDir() {
    // This changes the record in memory and not the settings file. It has to come before the
    // dialog opens, because opening takes the directory from the record.
    a.s.Records().PagehandSettings.Dir = "WEBJOBS";
    fs::MakeDirectories(a.gw.File("WEBJOBS"));
  }
  std::string Job(const std::string& name) { return a.gw.Read("WEBJOBS/" + name); }
  bool Exists(const std::string& name) { return fs::Exists(a.gw.File(name)); }
  // A job with one recipient, as the add-on would find it.
  static std::string JobText(const char* owner, const char* site, const char* date = "0") {
    return std::string("owner=") + owner + "\r\nstart=" + site + "\r\ninterval=60\r\nlevels=1\r\ndate=" + date +
           "\r\nimages=YES\r\nonsite=NO\r\nusername=\r\npw=\r\ndelivery=M\r\n";
  }
  // The same job as this dialog writes it back: "date=0" in full.
  static std::string Saved(const char* owner, const char* site) { return JobText(owner, site, "1980-01-01 00:00"); }

  // Members are built in this order, so the administrator is running before the prompts exist and
  // outlives them.
  testing::StartedAdmin a;
  // Whatever the scripted prompts complain about fails the running test.
  ScriptedSetupPrompts prompts{[](const std::string& m) { ADD_FAILURE() << m; }};
};

// Opening with -1 shows no job. The dialog gets no OK in this test, so what is on disk at the end
// is what a cancel leaves behind.
TEST_F(SetupPagehand, OpeningMakesTheDirectoryAndWritesDirEvenWhenCancelled) {
  a.gw.Write("PHHELP.TXT", "help\r\n");
  a.gw.Write("PHNOTE.TXT", "note\r\n");
  PagehandPref d(a.s.gateway, prompts);
  EXPECT_EQ(d.Open(-1), 0);
  const std::string dir = fs::Join(a.gw.Path(), "GATES\\PAGEHND");
  EXPECT_EQ(d.Dir(), dir);
  // The directory has to agree in the dialog, in the settings file and in the record, since later
  // dialogs take it from the record.
  EXPECT_EQ(Key("Dir"), dir);
  EXPECT_EQ(a.s.Records().PagehandSettings.Dir, dir);
  EXPECT_TRUE(fs::IsDirectory(a.gw.File("GATES/PAGEHND/IN")));
  EXPECT_TRUE(fs::IsDirectory(a.gw.File("GATES/PAGEHND/OUT")));
  // The texts the add-on uses now lie in its own directory; the missing two
  // were skipped without a word.
  EXPECT_EQ(a.gw.Read("GATES/PAGEHND/PHHELP.TXT"), "help\r\n");
  EXPECT_EQ(a.gw.Read("GATES/PAGEHND/PHNOTE.TXT"), "note\r\n");
  EXPECT_FALSE(Exists("PHHELP.TXT"));
  EXPECT_FALSE(Exists("PHNOTE.TXT"));
  EXPECT_FALSE(Exists("GATES/PAGEHND/PHMAIL.TXT"));
  // The fixture's defaults on the pages.
  EXPECT_EQ(d.prefs.minInt, 30);
  EXPECT_EQ(d.prefs.webThreads, 4);
  EXPECT_EQ(d.prefs.totalSize, "1000");
  EXPECT_TRUE(d.prefs.images);
  EXPECT_FALSE(d.prefs.onsite);
  EXPECT_EQ(d.prefs.domain, "");
  EXPECT_FALSE(d.dialer.use);
  EXPECT_FALSE(d.JobSelected());
  // Nothing else of the section is written until OK.
  EXPECT_EQ(Section(), "[API:Pagehand]\r\nDir=" + dir + "\r\n");
}

// The section is compared byte for byte, so this fixes the order of the keys as well as their
// values. Dir comes first because opening already wrote it.
TEST_F(SetupPagehand, OkWritesThePreferencesInOrder) {
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-1);
  d.prefs.minInt = 15;
  d.prefs.webThreads = 8;
  // Unlimited is a word on the page only; it is stored as 0.
  d.prefs.totalSize = kUnlimited;
  d.prefs.images = false;
  d.prefs.onsite = true;
  d.prefs.domain = " Pages.Example.TEST";
  d.prefs.mailbox = true;
  d.prefs.disk = true;
  d.prefs.jobDirectory = "C:\\WEB\\OUT";
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(Section(), "[API:Pagehand]\r\nDir=" + d.Dir() +
                           "\r\nMinInt=15\r\nWebThreads=8\r\nTotSize=0\r\nImages=NO\r\nOnsite=YES\r\n"
                           "GateName=PAGEHAND {pages.example.test}\r\nDeliveryDir=C:\\WEB\\OUT\r\nDelivery=MD\r\n"
                           "PAP=OFF\r\n");
  // OK updates the record along with the file; a dialog opened later in the same session sees the
  // new values.
  const core::PagehandSettingsRec& r = a.s.Records().PagehandSettings;
  EXPECT_EQ(r.TotSize, "0");
  EXPECT_EQ(r.GateName, "PAGEHAND {pages.example.test}");
  EXPECT_EQ(r.Delivery, "MD");

  // Read back: "0" shows as Unlimited; without the disk box the directory key goes.
  PagehandPref again(a.s.gateway, prompts);
  again.Open(-1);
  EXPECT_EQ(again.prefs.totalSize, kUnlimited);
  EXPECT_EQ(again.prefs.domain, "pages.example.test");
  EXPECT_EQ(again.prefs.jobDirectory, "C:\\WEB\\OUT");
  // The directory field still holds C:\WEB\OUT here. The box alone decides, and clearing it
  // removes the stored key.
  again.prefs.disk = false;
  again.prefs.domain = "";
  again.prefs.totalSize = "2500";
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(Key("DeliveryDir"), "");
  EXPECT_EQ(Section().find("DeliveryDir"), std::string::npos);
  EXPECT_EQ(Key("Delivery"), "M");
  EXPECT_EQ(Key("GateName"), "PAGEHAND {*}");
  EXPECT_EQ(Key("TotSize"), "2500");
}

// The page's fields are, in order: use, connection, title, PAP, login, password. Connection, login
// and password become words of one command line; the title and the PAP switch have keys of their
// own.
TEST_F(SetupPagehand, DialerLineWithPapAndWithout) {
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-1);
  d.dialer = {true, "ISP", "Call again", true, "bob", "pw1"};
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(Key("DialUp"), a.gw.Path() + "\\DIALUP.EXE ISP bob pw1");
  EXPECT_EQ(Key("PAP"), "ON");
  EXPECT_EQ(Key("ReDialTitle"), "Call again");
  // The line holds a password: the settings file is its owner's alone.
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(a.gw.File("QOR3.INI"), &mode), 0);
  // No permission bit may be left for the group or for others.
  EXPECT_EQ(mode & 077u, 0u);

  PagehandPref again(a.s.gateway, prompts);
  again.Open(-1);
  EXPECT_TRUE(again.dialer.use);
  EXPECT_EQ(again.dialer.connection, "ISP");
  EXPECT_EQ(again.dialer.login, "bob");
  EXPECT_EQ(again.dialer.password, "pw1");
  EXPECT_EQ(again.dialer.title, "Call again");
  // Unticking removes the line and the title from the file, while PAP stays as a key and goes to
  // OFF. The page's own connection is cleared too.
  again.dialer.use = false;
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(Section().find("DialUp"), std::string::npos);
  EXPECT_EQ(Section().find("ReDialTitle"), std::string::npos);
  EXPECT_EQ(Key("PAP"), "OFF");
  EXPECT_EQ(again.dialer.connection, "");
}

// The command line is split at blanks when it is read, so a blank inside a login or password would
// shift the words. The placeholder text for the connection contains blanks and is refused by the
// same check.
TEST_F(SetupPagehand, BlankInTheDialUpLineIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    DialerPage page;
    const char* field;
  };
  for (const Case& c : {Case{{true, "My ISP", "t", false, "", ""}, "\"Connection:\""},
                        Case{{true, "ISP", "t", true, "bob smith", "pw"}, "\"Login:\""},
                        Case{{true, "ISP", "t", true, "bob", "p w"}, "\"Password:\""},
                        Case{{true, "<name of your connection>", "t", false, "", ""}, "\"Connection:\""}}) {
    SCOPED_TRACE(c.page.connection + "/" + c.page.login + "/" + c.page.password);
    PagehandPref d(a.s.gateway, prompts);
    d.Open(-1);
    // Taken after opening, because opening itself writes Dir. From here on a refused OK must not
    // change a byte.
    const std::string ini = a.gw.Read("QOR3.INI");
    d.dialer = c.page;
    a.boxes->Expect(c.field, ui::kIdOk, kPagehandCaption);
    EXPECT_FALSE(d.Ok());
    EXPECT_EQ(a.gw.Read("QOR3.INI"), ini);
  }
  // Unticked, the fields do not count.
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-1);
  d.dialer = {false, "My ISP", "", false, "", ""};
  EXPECT_TRUE(d.Ok());
}

// The record is set directly, which lets a stored line have a form that this dialog would refuse
// to write.
TEST_F(SetupPagehand, AStoredLineWithoutDialupShowsWholeAsTheConnection) {
  core::PagehandSettingsRec& r = a.s.Records().PagehandSettings;
  r.DialUp = "ISP";
  r.PAP = false;
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-1);
  EXPECT_TRUE(d.dialer.use);
  EXPECT_EQ(d.dialer.connection, "ISP");
  // Split from the end, a connection with blanks comes back whole.
  r.DialUp = "C:\\QOR\\dialup.exe My ISP bob pw";
  r.PAP = true;
  PagehandPref e(a.s.gateway, prompts);
  e.Open(-1);
  EXPECT_EQ(e.dialer.connection, "My ISP");
  EXPECT_EQ(e.dialer.login, "bob");
  EXPECT_EQ(e.dialer.password, "pw");
}

// Starts the administrator with a dial-up line in the SMTP section, behind the NameServer line,
// and none in the add-on's own section.
struct SetupPagehandSmtpDialer : SetupPagehand {
  SetupPagehandSmtpDialer()
      : SetupPagehand({{"NameServer=192.0.2.53\r\n",
                        "NameServer=192.0.2.53\r\nDialUp=C:\\QOR\\DIALUP.EXE Provider ann pass\r\nPAP=ON\r\n"
                        "ReDialTitle=Redial ISP\r\n"}}) {}
};

TEST_F(SetupPagehandSmtpDialer, TheSmtpDialerIsTakenOverAndStoredAtOk) {
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-1);
  EXPECT_TRUE(d.dialer.use);
  EXPECT_EQ(d.dialer.connection, "Provider");
  EXPECT_TRUE(d.dialer.pap);
  EXPECT_EQ(d.dialer.login, "ann");
  EXPECT_EQ(d.dialer.password, "pass");
  EXPECT_EQ(d.dialer.title, "Redial ISP");
  // Only in memory until OK.
  EXPECT_EQ(Key("DialUp"), "");
  ASSERT_TRUE(d.Ok());
  // The words of the line are taken over, not its program path: C:\QOR gives way to the gateway's
  // own directory.
  EXPECT_EQ(Key("DialUp"), a.gw.Path() + "\\DIALUP.EXE Provider ann pass");
  EXPECT_EQ(Key("PAP"), "ON");
  EXPECT_EQ(Key("ReDialTitle"), "Redial ISP");
  // The channel keeps its own line.
  EXPECT_EQ(core::IniReadValue(a.s.gateway, "SMTP", "DialUp", core::kDefaultIniFile),
            "C:\\QOR\\DIALUP.EXE Provider ann pass");
}

// Opening with -2 starts a new job at once. Number 1 is taken in the padded form and 2 in the
// plain one, so the new job gets 3.
TEST_F(SetupPagehand, NewJobSkipsNumbersTakenInEitherForm) {
  UseDir();
  a.gw.Write("WEBJOBS/WEB00001.JOB", JobText("A @ HQ", "http://a.test/"));
  a.gw.Write("WEBJOBS/WEB2.JOB", JobText("B @ HQ", "http://b.test/"));
  PagehandPref d(a.s.gateway, prompts);
  EXPECT_EQ(d.Open(-2), 2);
  EXPECT_EQ(d.ShownFileName(), "WEB00003.JOB");
  EXPECT_TRUE(d.JobIsNew());
  EXPECT_TRUE(d.SaveEnabled());
  // The new job already has its entry in the list, although there are two files on disk.
  ASSERT_EQ(d.Jobs().size(), 3u);
  EXPECT_EQ(d.Jobs()[2].text, "00003               \t\tWEB00003.JOB");
  EXPECT_EQ(d.Selected(), 2);
  EXPECT_EQ(d.job.site, "http://");
  EXPECT_EQ(d.job.interval, "60");
  EXPECT_EQ(d.job.levels, "1");
  EXPECT_EQ(d.job.since, JobSince{});
  // Nothing on disk until the job is saved.
  EXPECT_FALSE(Exists("WEBJOBS/WEB00003.JOB"));

  d.job.recipients = {"Gate Administrator @ HQ"};
  d.job.since = {1998, 3, 5, 7, 4};
  d.job.password = "pw";
  // The tests fill the job's fields directly, so they have to tell the dialog about the edit
  // themselves.
  d.JobEdited();
  ASSERT_TRUE(d.SaveJob());
  EXPECT_FALSE(d.JobIsNew());
  EXPECT_FALSE(d.SaveEnabled());
  EXPECT_EQ(Job("WEB00003.JOB"),
            "owner=Gate Administrator @ HQ\r\nstart=http://\r\ninterval=60\r\nlevels=1\r\ndate=1998-03-05 07:04\r\n"
            "images=YES\r\nonsite=NO\r\nusername=\r\npw=pw\r\ndelivery=\r\n");
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(a.gw.File("WEBJOBS/WEB00003.JOB"), &mode), 0);
  // The job file may hold a password, so it is readable and writable for its owner and nobody
  // else.
  EXPECT_EQ(mode & 0777u, 0600u);
  // No temporary file is left beside the jobs.
  EXPECT_TRUE(fs::FindFiles(a.gw.File("WEBJOBS"), "*.$$$").empty());
  EXPECT_EQ(fs::FindFiles(a.gw.File("WEBJOBS"), "*.JOB").size(), 3u);
}

// The number is chosen at opening but checked against the directory again at saving. The save must
// move on to a free number and not overwrite a job that appeared in between.
TEST_F(SetupPagehand, ANumberTakenMeanwhileMovesTheNewJobOn) {
  UseDir();
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-2);
  ASSERT_EQ(d.ShownFileName(), "WEB00001.JOB");
  d.job.recipients = {"X @ HQ"};
  // Another administrator's dialog took 1 in the meantime, and 2 in its
  // unpadded form.
  a.gw.Write("WEBJOBS/WEB00001.JOB", JobText("Other @ HQ", "http://other.test/"));
  a.gw.Write("WEBJOBS/WEB2.JOB", JobText("Third @ HQ", "http://third.test/"));
  ASSERT_TRUE(d.SaveJob());
  EXPECT_EQ(d.ShownFileName(), "WEB00003.JOB");
  EXPECT_EQ(Job("WEB00001.JOB"), JobText("Other @ HQ", "http://other.test/"));
  EXPECT_EQ(Job("WEB2.JOB"), JobText("Third @ HQ", "http://third.test/"));
  EXPECT_EQ(Job("WEB00003.JOB").substr(0, 14), "owner=X @ HQ\r\n");
  // The other administrator's jobs are not read in by the save. The dialog's single entry is
  // renamed from 1 to 3 and stays selected.
  ASSERT_EQ(d.Jobs().size(), 1u);
  EXPECT_EQ(d.Jobs()[0].fileName, "WEB00003.JOB");
  EXPECT_EQ(d.Selected(), 0);
}

TEST_F(SetupPagehand, AJobWithoutRecipientIsNotSavedAndKeepsItsEdits) {
  UseDir();
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-2);
  d.job.site = "http://kept.test/";
  a.boxes->Expect("Job has to have at least one recipient!\rJob has not been saved.", ui::kIdOk, "Error");
  EXPECT_FALSE(d.SaveJob());
  EXPECT_EQ(d.job.site, "http://kept.test/");
  EXPECT_TRUE(d.JobIsNew());
  EXPECT_TRUE(d.SaveEnabled());
  EXPECT_FALSE(Exists("WEBJOBS/WEB00001.JOB"));
  // OK writes the settings all the same and closes after the box.
  a.boxes->Expect("Job has to have at least one recipient!", ui::kIdOk, "Error");
  // OK returns true although the job was refused: the settings are stored first, and a job that
  // cannot be saved does not keep the dialog open.
  EXPECT_TRUE(d.Ok());
  EXPECT_EQ(Key("MinInt"), "30");
  EXPECT_FALSE(Exists("WEBJOBS/WEB00001.JOB"));
}

// The job list sorts as the administrator's other sorted lists: case-blind
// in code page 1252, national letters after the digits ("\xE8" is e grave,
// "\xC9" E acute).
TEST_F(SetupPagehand, JobsSortAsTheOtherSortedLists) {
  UseDir();
  for (const char* name : {"WEB\xC9.JOB", "WEB00001.JOB", "WEB\xE8.JOB"})
    a.gw.Write(std::string("WEBJOBS/") + name, JobText("A @ HQ", "http://a.test/"));
  PagehandPref d(a.s.gateway, prompts);
  ASSERT_EQ(d.Open(0), 2);
  std::vector<std::string> names;
  for (const auto& e : d.Jobs()) names.push_back(JobEntryFileName(e.text));
  EXPECT_EQ(names, (std::vector<std::string>{"WEB00001.JOB", "WEB\xE8.JOB", "WEB\xC9.JOB"}));
}

// The file is written as another hand might leave it, with "Owner", a small "no" and an unknown
// key. Showing it must accept all that, and rewriting must bring it into the dialog's form.
TEST_F(SetupPagehand, ShowingAndRewritingAJob) {
  UseDir();
  a.gw.Write("WEBJOBS/WEB7.JOB", "Owner=A @ HQ\r\nowner=B @ HQ\r\nstart=http://a.test/\r\ninterval=15\r\n"
                                 "levels=3\r\ndate=2024-11-30 23:59\r\nimages=no\r\nonsite=YES\r\nusername=u\r\n"
                                 "pw=p\r\ndelivery=N\r\nextra=kept out\r\n");
  a.gw.Write("WEBJOBS/WEB00002.JOB", JobText("C @ HQ", "http://c.test/"));
  // The ways of delivery offered for a job follow from the letters in this setting: M and N are
  // there, D is not.
  a.s.Records().PagehandSettings.Delivery = "MN";
  PagehandPref d(a.s.gateway, prompts);
  // The entries stand as 00002 and 00007, so index 1 is WEB7.JOB.
  ASSERT_EQ(d.Open(1), 2);
  ASSERT_EQ(d.ShownFileName(), "WEB7.JOB");
  EXPECT_EQ(d.job.recipients, (std::vector<std::string>{"A @ HQ", "B @ HQ"}));
  EXPECT_EQ(d.job.since, (JobSince{2024, 11, 30, 23, 59}));
  EXPECT_FALSE(d.job.images);
  EXPECT_TRUE(d.job.onsite);
  EXPECT_EQ(d.job.delivery, Delivery::kNotification);
  EXPECT_FALSE(d.SaveEnabled());
  EXPECT_TRUE(d.DeliveryAllowed(Delivery::kNotification));
  EXPECT_FALSE(d.DeliveryAllowed(Delivery::kDisk));
  // OK rewrites the shown job without edits, in the add-on's form and mode.
  ASSERT_TRUE(d.Ok());
  // The plain file name is kept and not changed to WEB00007.JOB. The unknown key is dropped,
  // because the file is written from the known fields alone.
  EXPECT_EQ(Job("WEB7.JOB"), "owner=A @ HQ\r\nowner=B @ HQ\r\nstart=http://a.test/\r\ninterval=15\r\nlevels=3\r\n"
                             "date=2024-11-30 23:59\r\nimages=NO\r\nonsite=YES\r\nusername=u\r\npw=p\r\ndelivery=N\r\n");
  unsigned mode = 0;
  ASSERT_EQ(fs::GetPermissions(a.gw.File("WEBJOBS/WEB7.JOB"), &mode), 0);
  EXPECT_EQ(mode & 0777u, 0600u);
}

TEST_F(SetupPagehand, SwitchingWithUnsavedEditsAsks) {
  UseDir();
  a.gw.Write("WEBJOBS/WEB00001.JOB", JobText("A @ HQ", "http://a.test/"));
  a.gw.Write("WEBJOBS/WEB00002.JOB", JobText("B @ HQ", "http://b.test/"));
  PagehandPref d(a.s.gateway, prompts);
  d.Open(0);
  d.job.site = "http://changed.test/";
  d.JobEdited();
  a.boxes->Expect("Save Changes?", ui::kIdNo, "Save");
  d.SelectJob(1);
  EXPECT_EQ(d.ShownFileName(), "WEB00002.JOB");
  // After No the file is untouched, down to its "date=0". A save would have written the date in
  // full, as the second half of the test shows.
  EXPECT_EQ(Job("WEB00001.JOB"), JobText("A @ HQ", "http://a.test/"));
  d.job.site = "http://b2.test/";
  d.JobEdited();
  a.boxes->Expect("Save Changes?", ui::kIdYes, "Save");
  // Yes saves the job being left before the other is shown. The first job then comes from its file
  // again, without the edit that was discarded.
  d.SelectJob(0);
  EXPECT_EQ(d.job.site, "http://a.test/");
  EXPECT_EQ(Job("WEB00002.JOB"), Saved("B @ HQ", "http://b2.test/"));
}

// A new job counts as unsaved from the start, so the question comes even though no edit was
// reported.
TEST_F(SetupPagehand, NewJobAfterAnUnsavedNewJob) {
  UseDir();
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-2);
  // Yes saves the first as a new file, then makes the next.
  d.job.recipients = {"A @ HQ"};
  a.boxes->Expect("Save Changes?", ui::kIdYes, "Save");
  d.NewJob();
  EXPECT_TRUE(Exists("WEBJOBS/WEB00001.JOB"));
  EXPECT_EQ(d.ShownFileName(), "WEB00002.JOB");
  EXPECT_TRUE(d.job.recipients.empty());
  // A save that fails makes no next job.
  a.boxes->Expect("Save Changes?", ui::kIdYes, "Save");
  // Two boxes come in turn: the question, then the refusal for the missing recipient. The dialog
  // stays on job 2, and its entry stays in the list.
  a.boxes->Expect("Job has to have at least one recipient!");
  d.NewJob();
  EXPECT_EQ(d.ShownFileName(), "WEB00002.JOB");
  EXPECT_EQ(d.Jobs().size(), 2u);
  // No: the discarded job leaves no entry behind, and its number is free again.
  a.boxes->Expect("Save Changes?", ui::kIdNo, "Save");
  d.NewJob();
  EXPECT_EQ(d.ShownFileName(), "WEB00002.JOB");
  // The saved job 1 and the new job 2. Had the discarded entry stayed, there would be three.
  EXPECT_EQ(d.Jobs().size(), 2u);
}

TEST_F(SetupPagehand, AJobHeldByTheAddOn) {
  UseDir();
  a.gw.Write("WEBJOBS/WEB00001.JOB", JobText("A @ HQ", "http://a.test/"));
  a.gw.Write("WEBJOBS/WEB00002.JOB", JobText("B @ HQ", "http://b.test/"));
  core::testing::LocalClock clock;
  clock.Set(2026, 3, 2, 10, 0, 0);
  PagehandPref d(a.s.gateway, prompts);
  d.Open(0);
  d.job.site = "http://edited.test/";
  d.JobEdited();
  {
    // The holder keeps the file open exclusively until the end of this block, which is what the
    // dialog meets while the add-on works on a job.
    core::testing::FileHolder holder(a.gw.File("WEBJOBS/WEB00001.JOB"), core::kModeExclusive, 60000);
    ASSERT_TRUE(holder.Held()) << holder.Report();
    a.boxes->Expect("Changes could not be saved!", ui::kIdOk, "Processing Job");
    EXPECT_FALSE(d.SaveJob());
    // A failed save keeps the fields and the changed mark, so the user can try again once the file
    // is free.
    EXPECT_EQ(d.job.site, "http://edited.test/");
    EXPECT_TRUE(d.JobChanged());
    // Held, it cannot be shown either.
    a.boxes->Expect("Save Changes?", ui::kIdNo, "Save");
    d.SelectJob(1);
    a.boxes->Expect("Job is being processed!", ui::kIdOk, "Read Error");
    d.SelectJob(0);
    // When the file cannot be read, no job stays selected. The job shown before is not left
    // standing under the other entry.
    EXPECT_FALSE(d.JobSelected());
    EXPECT_EQ(d.ShownFileName(), "");
  }
  EXPECT_EQ(Job("WEB00001.JOB"), JobText("A @ HQ", "http://a.test/"));
  // Let go, the job shows and saves.
  d.SelectJob(0);
  // The edit has to be made again, because the No above discarded it and the job was just read
  // from its file.
  d.job.site = "http://edited.test/";
  d.JobEdited();
  ASSERT_TRUE(d.SaveJob());
  EXPECT_EQ(Job("WEB00001.JOB"), Saved("A @ HQ", "http://edited.test/"));
}

// Each answer is queued before the call that asks for it: a picked user, a user without address,
// then a cancelled picker.
TEST_F(SetupPagehand, RecipientsFromTheUserDirectory) {
  UseDir();
  PagehandPref d(a.s.gateway, prompts);
  d.Open(-2);
  prompts.Answer(Prompt::kUser, 1, "", kAdminUser);
  ASSERT_TRUE(d.AddUser());
  EXPECT_EQ(d.job.recipients, std::vector<std::string>{kAdminAddress});
  EXPECT_EQ(prompts.Calls().back().number, 1);   // the picker's mode
  // A user without a gateway address adds nothing.
  prompts.Answer(Prompt::kUser, 1, "", 99999);
  a.boxes->Expect("Selected user does not have a QOR address.", ui::kIdOk, "No Address");
  // Only the missing address gives a box and a beep. The cancelled picker below returns false
  // without a box.
  EXPECT_FALSE(d.AddUser());
  EXPECT_EQ(a.boxes->BeepCount(), 1);
  prompts.Cancel(Prompt::kUser);
  EXPECT_FALSE(d.AddUser());
  // Deleting asks.
  a.boxes->Expect("Delete selected user?", ui::kIdNo, "Delete");
  EXPECT_FALSE(d.DeleteUser(0));
  a.boxes->Expect("Delete selected user?", ui::kIdYes, "Delete");
  EXPECT_TRUE(d.DeleteUser(0));
  EXPECT_TRUE(d.job.recipients.empty());
  // The job directory's chooser.
  prompts.Directory("D:\\PAGES");
  d.prefs.disk = true;
  EXPECT_TRUE(d.ChooseJobDirectory());
  // The chosen directory goes straight into the preferences page.
  EXPECT_EQ(d.prefs.jobDirectory, "D:\\PAGES");
  EXPECT_EQ(prompts.Calls().back().title, "Select the Job Directory");
}

}  // namespace
}  // namespace qor::admin::setup
