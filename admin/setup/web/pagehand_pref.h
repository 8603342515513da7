// The web-page add-on's preferences ("API:Pagehand" of the main settings
// file), its dial-up line and its jobs: one job file per job in the add-on's
// directory, read by the add-on itself and by the console's job list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/setup/common/dialup_line.h"
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

class SetupPrompts;

inline constexpr int kPagehandHelp = 450;
inline constexpr const char* kPagehandSection = "API:Pagehand";
inline constexpr const char* kPagehandCaption = "QOR Pagehand";
// Job numbers run below this.
inline constexpr int kJobNumberLimit = 100000;

// "Only Pages Since:" and "At" of a job.
struct JobSince {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0;
  bool operator==(const JobSince&) const = default;
};
// "1998-03-05 07:04".
std::string JobSinceText(const JobSince& since);
// The value of a "date=" line; "0" is 1980-01-01 00:00. False for a value
// that is no such date (the caller keeps what it had).
bool ParseJobSince(std::string_view value, JobSince* since);

// The delivery buttons of a job, and the preference boxes that allow them.
enum class Delivery : char { kNone = 0, kMailbox = 'M', kNotification = 'N', kDisk = 'D' };

struct PagehandJob {
  std::vector<std::string> recipients;   // gateway addresses, ANSI
  std::string site, interval, levels, login, password;
  JobSince since;
  bool images = true;
  bool onsite = false;
  Delivery delivery = Delivery::kNone;
};

// The lines of a job file, each ended by CR LF, recipients in the OEM code
// page.
std::string JobFileText(const PagehandJob& job);
// Takes the lines of a job file into job: keys are compared without blanks
// and case-blind, lines with an empty value or another key are skipped, and
// values whose keys are absent stay as they were. The disk button is taken
// only while diskAllowed.
void ReadJobFile(std::string_view text, bool diskAllowed, PagehandJob& job);

// "WEB00007.JOB"; "WEB7.JOB" for the unpadded form.
std::string JobFileName(int number, bool padded = true);
// The "Job ID: " entry of a job file: its number padded to five, 15 blanks,
// two TABs and the file name (taken back as the text after the TABs).
std::string JobEntryText(std::string_view fileName);
std::string JobEntryFileName(std::string_view entry);

// The "Preferences" page.
struct PagehandPreferences {
  int minInt = 30;
  int webThreads = 4;
  std::string totalSize = "1000";   // as shown: "Unlimited" stands for 0
  bool images = true;
  bool onsite = false;
  std::string domain;
  bool mailbox = false, notification = false, disk = false;
  std::string jobDirectory;
};
inline constexpr const char* kUnlimited = "Unlimited";
inline constexpr int kMaxWebThreads = 65536;

// The gate name of a stored GateName (the text before "{", trailing blanks
// gone) and its domain field (between the braces; "*" shows as empty).
std::string PagehandGate(std::string_view gateName);
std::string PagehandDomain(std::string_view gateName);
// What OK stores: the gate, " {", the domain without blanks in lower case
// or "*", "}".
std::string PagehandGateName(std::string_view gate, std::string_view domain);

class PagehandPref {
 public:
  PagehandPref(core::GatewayState& state, SetupPrompts& prompts);

  // The dialog's opening for JobIndex (-1 preferences, -2 a new job, n the
  // n-th job of the list): the add-on's directories and Dir, the text files
  // moved in, the pages filled, the job shown. The page to show first: 0
  // "Preferences" or 2 "Jobs".
  int Open(std::int32_t jobIndex);

  // ---- the pages (ANSI) ----
  PagehandPreferences prefs;
  DialerPage dialer;
  PagehandJob job;

  // The add-on's directory as stored ("Dir").
  const std::string& Dir() const { return dir_; }

  // ---- the jobs ----
  struct Entry {
    std::string text;       // as the "Job ID: " list shows it
    std::string fileName;
  };
  const std::vector<Entry>& Jobs() const { return jobs_; }
  int Selected() const { return selected_; }
  const std::string& ShownFileName() const { return jobFileName_; }
  bool JobChanged() const { return jobChanged_; }
  bool JobIsNew() const { return jobIsNew_; }
  // "&Save Changes": a shown job with edits not saved yet.
  bool SaveEnabled() const { return selected_ >= 0 && jobChanged_; }

  // Another entry of "Job ID: " (-1 none): asks about unsaved edits first,
  // then reads the job's file.
  void SelectJob(int index);
  // Saves the shown job; false (after its box) when nothing was written.
  bool SaveJob();
  // "&New Job": the next free number, the defaults; written at its save.
  void NewJob();
  // Any edit of the shown job's fields.
  void JobEdited() { jobChanged_ = selected_ >= 0; }
  // "&Add User...": a user picked by the administrator gets his gateway
  // address appended; false when none was added.
  bool AddUser();
  // "&Delete User": asks first; true when the recipient was removed.
  bool DeleteUser(std::size_t index);
  // "---": the directory chooser for "Job Directory:".
  bool ChooseJobDirectory();

  // ---- what is enabled ----
  bool JobSelected() const { return selected_ >= 0; }
  bool DeliveryAllowed(Delivery d) const;
  bool JobImagesEnabled() const { return JobSelected() && prefs.images; }
  bool JobOnsiteEnabled() const { return JobSelected() && prefs.onsite; }

  // OK: the preferences and the dial-up line into "API:Pagehand", then the
  // shown job saved. False (after a box) keeps the dialog open.
  bool Ok();

 private:
  std::string DirPath() const;
  std::string JobPath(const std::string& fileName) const;
  bool NumberFree(int number) const;
  int NextFreeNumber(int from) const;
  void LoadPreferences();
  void LoadDialer();
  void ListJobs();
  void ShowJob();
  void ClearJobFields();
  bool AskSaveChanges();
  void DropUnsavedNewJob();
  int CreateJobFile(const std::string& text);
  void SortJobs();
  bool WriteKey(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);

  core::GatewayState& state_;
  SetupPrompts& prompts_;
  std::string dir_;
  std::vector<Entry> jobs_;
  int selected_ = -1;
  std::string jobFileName_;
  bool jobChanged_ = false;
  bool jobIsNew_ = false;
};

}  // namespace qor::admin::setup
