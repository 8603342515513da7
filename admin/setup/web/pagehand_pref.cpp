/*
 * Edits the preferences of the PAGEHAND add-on and its job files, one WEBnnnnn.JOB for each job.
 * Open has to run first: it fixes the directory, loads preferences and dialer values from the
 * settings record, and lists the jobs. Choosing an entry reads its file into the job fields, where
 * edits stay until SaveJob writes them; Ok stores the preferences and then the shown job. The
 * list, the selected index, the job's file name and the new and changed flags describe one job
 * together and have to be changed together.
 */
#include "admin/setup/web/pagehand_pref.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/gateway_state.h"
#include "admin/forms/job_number.h"
#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "admin/setup/prefs/report_user.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

constexpr const char* kTextFiles[] = {"PHHELP.TXT", "PHMAIL.TXT", "PHNOTE.TXT", "PHDISK.TXT"};
constexpr const char* kCannotSave = "Changes could not be saved!";

// Accepts a text just when the whole of it is a number in int range: "5" and "-5" pass, while "",
// " 5", "+5" and "5x" fail. The target keeps its value on failure, and negative numbers are left
// to the caller to judge.
bool ToInt(std::string_view text, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *out = v;
  return true;
}

// Spaces only, the blank a typed field holds: what else is there stays.
std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The job number of a file name this dialog made ("WEB00003.JOB" -> 3).
int NumberOf(std::string_view fileName) {
  int n = 0;
  // Drops the three characters in front and the four of the extension, so "WEB00003.JOB" leaves
  // "00003" and "WEB12.JOB" leaves "12". With seven characters or fewer there is no digit between
  // them, and 0 means no number.
  if (fileName.size() > 7 && ToInt(fileName.substr(3, fileName.size() - 7), &n)) return n;
  return 0;
}

}  // namespace

std::string JobSinceText(const JobSince& s) {
  char buf[40];
  // The zero padding gives the 16 characters that ParseJobSince insists on: 2 March 2026, five
  // past nine, becomes "2026-03-02 09:05".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", s.year, s.month, s.day, s.hour, s.minute);
  return buf;
}

// A plain "0" resets the date to its default. Any other text must have its separators at fixed
// places, and the target is written after the last check, so a refused text leaves the earlier
// date alone.
bool ParseJobSince(std::string_view value, JobSince* since) {
  if (value == "0") {
    *since = JobSince{};
    return true;
  }
  // yyyy-mm-dd hh:mm
  if (value.size() != 16 || value[4] != '-' || value[7] != '-' || value[10] != ' ' || value[13] != ':')
    return false;
  JobSince s;
  if (!ToInt(value.substr(0, 4), &s.year) || !ToInt(value.substr(5, 2), &s.month) ||
      !ToInt(value.substr(8, 2), &s.day) || !ToInt(value.substr(11, 2), &s.hour) ||
      !ToInt(value.substr(14, 2), &s.minute))
    return false;
  // February is listed with 29 days so that a leap day gets past this table; the leap year test
  // below then turns it down in other years. 2000 is a leap year through the rule of 400, 1900 is
  // not.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > kDays[s.month - 1] || s.hour > 23 || s.minute > 59)
    return false;
  const bool leap = (s.year % 4 == 0 && s.year % 100 != 0) || s.year % 400 == 0;
  if (s.month == 2 && s.day == 29 && !leap) return false;
  *since = s;
  return true;
}

// Writes the lines that ReadJobFile takes apart again, so a key added or renamed here needs the
// same change there.
std::string JobFileText(const PagehandJob& job) {
  std::string text;
  auto line = [&text](std::string_view key, std::string_view value) {
    text += key;
    text += value;
    text += "\r\n";
  };
  // Each recipient is copied because the conversion works in place; the job in memory stays in
  // ANSI while the file gets the OEM text.
  for (std::string r : job.recipients) {
    core::AnsiToOemText(r);
    line("owner=", r);
  }
  line("start=", job.site);
  line("interval=", job.interval);
  line("levels=", job.levels);
  line("date=", JobSinceText(job.since));
  line("images=", job.images ? "YES" : "NO");
  line("onsite=", job.onsite ? "YES" : "NO");
  line("username=", job.login);
  line("pw=", job.password);
  const char d = static_cast<char>(job.delivery);
  // The value of the delivery method is itself the letter written. A zero value gives an empty
  // text, so that no null character gets into the file.
  line("delivery=", d ? std::string(1, d) : std::string());
  return text;
}

// Lays the lines of a job file over the fields already in the job. Recipients are appended, so the
// caller has to empty that list first, as SelectJob does through ClearJobFields. Lines without
// "=", with nothing after it or with an unknown key are skipped.
void ReadJobFile(std::string_view text, bool diskAllowed, PagehandJob& job) {
  for (const std::string& l : platform::text::SplitLines(text)) {
    const std::size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    // The first "=" ends the key and later ones belong to the value: "pw=a=b" gives the password
    // "a=b".
    std::string value = l.substr(eq + 1);
    if (value.empty()) continue;
    // The "=" stays part of the key, which is why the names compared below end in it. JobFileText
    // writes them in lower case, so they have to be normalised before the comparison.
    const std::string key = core::NormalisedKey(l.substr(0, eq + 1));
    const bool yes = platform::text::UpperAscii(WithoutSpaces(value)) == "YES";
    if (key == "OWNER=") {
      core::OemToAnsiText(value);
      job.recipients.push_back(value);
    } else if (key == "START=") {
      job.site = value;
    } else if (key == "INTERVAL=") {
      job.interval = value;
    } else if (key == "LEVELS=") {
      job.levels = value;
    } else if (key == "DATE=") {
      // A date that does not parse is passed over, and the job keeps the one it had.
      ParseJobSince(value, &job.since);
    } else if (key == "IMAGES=") {
      job.images = yes;
    } else if (key == "ONSITE=") {
      job.onsite = yes;
    } else if (key == "USERNAME=") {
      job.login = value;
    } else if (key == "PW=") {
      job.password = value;
    } else if (key == "DELIVERY=") {
      // One button of three: the last that applies wins.
      if (value.find('M') != std::string::npos) job.delivery = Delivery::kMailbox;
      if (value.find('N') != std::string::npos) job.delivery = Delivery::kNotification;
      // With "MD" the job goes to disk where that is allowed and otherwise stays with the mailbox
      // chosen two lines above.
      if (value.find('D') != std::string::npos && diskAllowed) job.delivery = Delivery::kDisk;
    }
  }
}

// The padded form fills up to five digits, so 3 gives WEB00003.JOB; the other form gives WEB3.JOB.
// NumberFree needs both spellings.
std::string JobFileName(int number, bool padded) {
  char buf[32];
  std::snprintf(buf, sizeof buf, padded ? "WEB%05d.JOB" : "WEB%d.JOB", number);
  return buf;
}

std::string JobEntryText(std::string_view fileName) {
  return JobNumber(fileName) + std::string(15, ' ') + "\t\t" + std::string(fileName);
}

std::string JobEntryFileName(std::string_view entry) {
  const std::size_t tabs = entry.find("\t\t");
  // The two tabs that JobEntryText puts before the file name mark where it starts. An entry
  // without them gives an empty name.
  return tabs == std::string_view::npos ? std::string() : std::string(entry.substr(tabs + 2));
}

// "PAGEHAND {*}" is cut at the brace and loses the blank before it, which leaves "PAGEHAND". A
// name without a brace is kept whole, apart from blanks at its end.
std::string PagehandGate(std::string_view gateName) {
  std::string gate(gateName.substr(0, gateName.find('{')));
  while (!gate.empty() && gate.back() == ' ') gate.pop_back();
  return gate;
}

// The star stands for no particular domain and is shown as an empty field; PagehandGateName turns
// the empty field back into the star. Without a closing brace the rest of the text is taken.
std::string PagehandDomain(std::string_view gateName) {
  const std::size_t open = gateName.find('{');
  if (open == std::string_view::npos) return {};
  std::string_view rest = gateName.substr(open + 1);
  std::string domain(rest.substr(0, rest.find('}')));
  return domain == "*" ? std::string() : domain;
}

// Puts gate and domain together in the form the two functions above take apart: "PAGEHAND" with "
// X.Test " gives "PAGEHAND {x.test}".
std::string PagehandGateName(std::string_view gate, std::string_view domain) {
  std::string d = WithoutSpaces(domain);
  for (char& c : d) c = platform::text::LowerAscii(c);
  if (d.empty()) d = "*";
  return std::string(gate) + " {" + d + "}";
}

PagehandPref::PagehandPref(core::GatewayState& state, SetupPrompts& prompts) : state_(state), prompts_(prompts) {}

std::string PagehandPref::DirPath() const { return state_.Path(dir_); }

std::string PagehandPref::JobPath(const std::string& fileName) const { return fs::Join(DirPath(), fileName); }

// True means the value is in the ini file. Callers change the settings record after that and not
// before, so that a failed write leaves the two in agreement.
bool PagehandPref::WriteKey(std::string_view key, std::string_view value) {
  return core::IniWriteValue(state_, kPagehandSection, key, value, core::kDefaultIniFile) == 0;
}

bool PagehandPref::DeleteKey(std::string_view key) {
  return core::IniDeleteKey(state_, kPagehandSection, key, core::kDefaultIniFile) == 0;
}

// An index of -2 starts a new job, -1 takes the first job and makes the result 0, and the other
// values return 2. An index outside the list selects nothing.
int PagehandPref::Open(std::int32_t jobIndex) {
  core::PagehandSettingsRec& r = state_.Records.PagehandSettings;
  // The add-on's directory with its queues, written back at every opening.
  dir_ = r.Dir.empty() ? fs::Join(state_.GatewayDir, "GATES\\PAGEHND") : r.Dir;
  core::MakeQueueDirectories(state_, dir_);
  if (WriteKey("Dir", dir_)) r.Dir = dir_;
  // The add-on reads its texts from its own directory.
  for (const char* name : kTextFiles)
    if (fs::Exists(state_.Path(name)))
      core::MoveFileByCopy(state_, state_.Path(name), fs::Join(DirPath(), name));

  // The preferences have to be loaded before a job is shown or made, because they decide which
  // delivery methods the job may use.
  LoadPreferences();
  LoadDialer();

  ListJobs();
  // Both flags may be left over from an earlier opening. Still set, they would make SelectJob or
  // NewJob below ask about changes to a job that is no longer shown.
  jobChanged_ = false;
  jobIsNew_ = false;
  if (jobIndex == -2) {
    NewJob();
  } else {
    const int index = jobIndex == -1 ? 0 : jobIndex;
    SelectJob(index >= 0 && index < static_cast<int>(jobs_.size()) ? index : -1);
  }
  return jobIndex == -1 ? 0 : 2;
}

void PagehandPref::LoadPreferences() {
  const core::PagehandSettingsRec& r = state_.Records.PagehandSettings;
  const std::string gateName = r.GateName.empty() ? std::string("PAGEHAND {*}") : r.GateName;
  prefs.domain = PagehandDomain(gateName);
  int n = 0;
  // ToInt runs first and fills n, so the later parts of the condition test the fresh number. An
  // empty, unreadable or negative value falls back to 30; the thread count below falls back to 4
  // when it lies outside 1 to kMaxWebThreads.
  prefs.minInt = ToInt(r.MinInt, &n) && n >= 0 ? n : 30;
  prefs.webThreads = ToInt(r.WebThreads, &n) && n >= 1 && n <= kMaxWebThreads ? n : 4;
  // Empty and "0" both mean no limit and are shown as the word for it; Ok turns that word back
  // into "0".
  prefs.totalSize = r.TotSize.empty() || r.TotSize == "0" ? std::string(kUnlimited) : r.TotSize;
  prefs.images = r.Images;
  prefs.onsite = r.Onsite;
  // The setting may hold several letters, so "md" ticks mailbox and disk. This differs from a job,
  // which has one method.
  const std::string letters = platform::text::UpperAscii(r.Delivery);
  prefs.mailbox = letters.find('M') != std::string::npos;
  prefs.notification = letters.find('N') != std::string::npos;
  prefs.disk = letters.find('D') != std::string::npos;
  if (prefs.disk) prefs.jobDirectory = r.DeliveryDir;
}

void PagehandPref::LoadDialer() {
  core::PagehandSettingsRec& r = state_.Records.PagehandSettings;
  if (r.DialUp.empty() && !state_.Records.ChannelSettings.empty()) {
    // Nothing of its own yet: the add-on offers the SMTP channel's line.
    const core::ChannelSettingsRec& smtp = state_.Records.ChannelSettings[0];
    // The borrowed values go into the settings record and not into the ini file; that is written
    // when Ok stores the dialer page.
    r.DialUp = smtp.DialUp;
    r.ReDialTitle = smtp.ReDialTitle;
    r.PAP = smtp.PAP;
  }
  dialer = LoadDialerPage({r.DialUp, r.ReDialTitle, r.PAP});
}

void PagehandPref::SortJobs() {
  // Sorting moves entries, so an index taken before it no longer counts. NewJob and CreateJobFile
  // look up the selected entry again by its file name afterwards.
  std::stable_sort(jobs_.begin(), jobs_.end(), [](const Entry& a, const Entry& b) { return platform::text::LessNoCaseCp1252(a.text, b.text); });
}

void PagehandPref::ListJobs() {
  jobs_.clear();
  for (const fs::DirEntry& e : fs::FindFiles(DirPath(), "*.JOB"))
    if (!e.is_directory) jobs_.push_back({JobEntryText(e.name), e.name});
  SortJobs();
  selected_ = -1;
}

void PagehandPref::ClearJobFields() {
  job.recipients.clear();
  job.site.clear();
  job.interval.clear();
  job.levels.clear();
  job.login.clear();
  job.password.clear();
}

// True when nothing is left to save: no changes, the user said no, or the save worked. After a
// failed save a new job loses its entry, while a stored one keeps its entry and its changed flag.
bool PagehandPref::AskSaveChanges() {
  if (!jobChanged_) return true;
  if (ui::MessageBox("Save Changes?", "Save", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes) {
    DropUnsavedNewJob();
    return true;
  }
  const bool saved = SaveJob();
  if (!saved) DropUnsavedNewJob();
  return saved;
}

// A new job that never reached its file leaves no entry behind: choosing it
// again would only report it as being processed.
void PagehandPref::DropUnsavedNewJob() {
  if (!jobIsNew_) return;
  // Removing an entry shifts those behind it, so the selection is cleared below instead of being
  // left on a neighbour.
  std::erase_if(jobs_, [this](const Entry& e) { return e.fileName == jobFileName_; });
  jobIsNew_ = false;
  jobChanged_ = false;
  selected_ = -1;
}

void PagehandPref::SelectJob(int index) {
  // The entry asked for, by name: a save may renumber a new job.
  const std::string wanted =
      index >= 0 && index < static_cast<int>(jobs_.size()) ? jobs_[static_cast<std::size_t>(index)].fileName : "";
  AskSaveChanges();
  selected_ = -1;
  // The question above may have dropped, renamed or resorted entries, so the wanted one is
  // searched for again. When it was itself the new job just dropped, nothing matches and no job is
  // shown.
  for (std::size_t i = 0; i < jobs_.size(); ++i)
    if (!wanted.empty() && jobs_[i].fileName == wanted) selected_ = static_cast<int>(i);
  ClearJobFields();
  jobFileName_ = selected_ >= 0 ? wanted : std::string();
  jobIsNew_ = false;
  jobChanged_ = false;
  if (selected_ >= 0) ShowJob();
}

void PagehandPref::ShowJob() {
  fs::File f;
  std::string text;
  int code = fs::Open(JobPath(jobFileName_), fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f);
  if (code == 0) code = f.ReadAll(&text);
  // Closed whatever the outcome, while the first error code is kept for the check below.
  f.Close();
  if (code != 0) {
    ui::MessageBox("Job is being processed!", "Read Error", ui::Icon::kWarning);
    // Without its text the job must not count as selected, or a later save would write the emptied
    // fields over the file.
    selected_ = -1;
    jobFileName_.clear();
    jobChanged_ = false;
    return;
  }
  ReadJobFile(text, DeliveryAllowed(Delivery::kDisk), job);
  jobChanged_ = false;
}

// A job can use a method just when the preferences offer it, and without a selected job there is
// none to offer. SelectJob therefore sets the selection before ShowJob asks about the disk.
bool PagehandPref::DeliveryAllowed(Delivery d) const {
  if (!JobSelected()) return false;
  switch (d) {
    case Delivery::kMailbox: return prefs.mailbox;
    case Delivery::kNotification: return prefs.notification;
    case Delivery::kDisk: return prefs.disk;
    case Delivery::kNone: return false;
  }
  return false;
}

// Returns false without a box when no job is selected; the other failures show one. The flags are
// cleared after a successful write, so that a failed save leaves the job marked as changed.
bool PagehandPref::SaveJob() {
  if (selected_ < 0 || jobFileName_.empty()) return false;
  if (job.recipients.empty()) {
    ui::MessageBox("Job has to have at least one recipient!\rJob has not been saved.", "Error", ui::Icon::kWarning);
    return false;
  }
  const std::string text = JobFileText(job);
  int code;
  if (jobIsNew_) {
    code = CreateJobFile(text);
  } else {
    // The add-on holds a job while it works on it.
    code = core::CheckFile(state_, JobPath(jobFileName_), false, false);
    // Written whole and for the owner only: the file holds a password.
    if (code == 0) code = core::ReplaceFileOwnerOnly(JobPath(jobFileName_), text);
  }
  if (code != 0) {
    ui::MessageBox(kCannotSave, "Processing Job", ui::Icon::kWarning);
    return false;
  }
  jobIsNew_ = false;
  jobChanged_ = false;
  return true;
}

// Both spellings count as the same number: with WEB3.JOB in the directory, 3 is taken even though
// WEB00003.JOB does not exist.
bool PagehandPref::NumberFree(int n) const {
  return !fs::Exists(JobPath(JobFileName(n, true))) && !fs::Exists(JobPath(JobFileName(n, false)));
}

// The limit itself is not handed out, and 0 means that no number is free. With 1 and 2 taken, a
// search from 1 gives 3.
int PagehandPref::NextFreeNumber(int from) const {
  for (int n = from; n < kJobNumberLimit; ++n)
    if (NumberFree(n)) return n;
  return 0;
}

// A new job's file appears whole and under a name nobody else took: the
// text goes to a temporary file first, which is then renamed without
// replacing; a number taken meanwhile moves the job on to the next free one.
int PagehandPref::CreateJobFile(const std::string& text) {
  const std::string dir = DirPath();
  fs::File f;
  std::string temp;
  int code = core::CreateTempFileBeside(fs::Join(dir, jobFileName_), &f, &temp);
  if (code != 0) return code;
  // The access rights are narrowed before the text goes in, because the text contains the job's
  // password.
  code = fs::SetOwnerOnly(temp);
  if (code == 0) code = f.Write(text);
  // The data has to be on the disk before the rename, so that a crash cannot leave a job name with
  // an incomplete file behind it.
  if (code == 0) code = f.SyncData();
  // The file is closed even after a failed write, and an error from closing counts if there was
  // none before.
  const int closed = f.Close();
  if (code == 0) code = closed;
  // Starts at the number the job was listed under. If another program takes 3 between the check
  // and the rename, the code is set back to 0, and the next round finds 3 occupied and tries 4.
  // Any other error ends the loop.
  for (int n = NumberOf(jobFileName_); code == 0;) {
    n = NextFreeNumber(std::max(n, 1));
    if (n == 0) {
      code = fs::kFileExists;
      break;
    }
    const std::string name = JobFileName(n);
    code = fs::RenameNoReplace(temp, fs::Join(dir, name));
    if (code == 0) {
      // The old file name is the search key here, so the entry has to be changed before
      // jobFileName_ takes the new name.
      for (Entry& e : jobs_)
        if (e.fileName == jobFileName_) e = {JobEntryText(name), name};
      jobFileName_ = name;
      SortJobs();
      for (std::size_t i = 0; i < jobs_.size(); ++i)
        if (jobs_[i].fileName == name) selected_ = static_cast<int>(i);
      return 0;
    }
    if (code == fs::kFileExists) code = 0;
  }
  // Reached on failure alone, since a successful rename returns from inside the loop. The
  // temporary file must not stay behind in the job directory.
  fs::Remove(temp);
  return code;
}

void PagehandPref::NewJob() {
  if (jobChanged_) {
    if (ui::MessageBox("Save Changes?", "Save", ui::Icon::kQuestion, ui::Buttons::kYesNo) == ui::kIdYes) {
      // A failed save ends the command with the current job still selected and its entry kept, so
      // the user can correct it and try again.
      if (!SaveJob()) return;
    } else {
      DropUnsavedNewJob();
    }
  }
  jobIsNew_ = false;
  // The number is merely proposed here, as no file is made yet. CreateJobFile checks it again when
  // the job is saved and may move on to another.
  const int n = NextFreeNumber(1);
  if (n == 0) return;
  jobFileName_ = JobFileName(n);
  jobIsNew_ = true;
  jobs_.push_back({JobEntryText(jobFileName_), jobFileName_});
  SortJobs();
  for (std::size_t i = 0; i < jobs_.size(); ++i)
    if (jobs_[i].fileName == jobFileName_) selected_ = static_cast<int>(i);
  job.recipients.clear();
  job.site = "http://";
  job.interval = "60";
  job.levels = "1";
  job.login.clear();
  job.password.clear();
  if (JobImagesEnabled()) job.images = true;
  if (JobOnsiteEnabled()) job.onsite = false;
  job.since = JobSince{};
  // The first method the preferences allow wins, in the order mailbox, notification, disk. With
  // notification and disk ticked, the job starts with notification.
  job.delivery = prefs.mailbox        ? Delivery::kMailbox
                 : prefs.notification ? Delivery::kNotification
                 : prefs.disk         ? Delivery::kDisk
                                      : Delivery::kNone;
  // A new job counts as changed from the start, so that leaving it without any typing still asks
  // whether to save it.
  jobChanged_ = true;
}

bool PagehandPref::AddUser() {
  std::int32_t user = 0;
  std::string text;
  if (prompts_.AskUser(1, user, text) != 1) return false;
  // The job stores the address and not the user's number, so a user without one cannot become a
  // recipient and the job stays as it was.
  const std::string address = ReportAddressOf(state_, user);
  if (address.empty()) {
    ui::Beep();
    ui::MessageBox("Selected user does not have a QOR address.", "No Address", ui::Icon::kWarning);
    return false;
  }
  job.recipients.push_back(address);
  JobEdited();
  return true;
}

bool PagehandPref::DeleteUser(std::size_t index) {
  // An index past the end, such as 0 with no recipients, is refused before the question is asked.
  if (index >= job.recipients.size()) return false;
  if (ui::MessageBox("Delete selected user?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  job.recipients.erase(job.recipients.begin() + static_cast<std::ptrdiff_t>(index));
  JobEdited();
  return true;
}

bool PagehandPref::ChooseJobDirectory() {
  // The prompt works on a copy, so cancelling it leaves the directory in the preferences
  // unchanged.
  std::string dir = prefs.jobDirectory;
  if (!prompts_.ChooseDirectory("Select the Job Directory", dir, kPagehandHelp)) return false;
  prefs.jobDirectory = dir;
  return true;
}

bool PagehandPref::Ok() {
  // Checked before the first key is written, so a refused dialer field leaves both the ini file
  // and the record untouched.
  if (std::string field = DialerFieldWithBlank(dialer); !field.empty()) {
    ui::MessageBox("\"" + field + "\" must not hold blanks: the dial-up line is split at blanks.", kPagehandCaption,
                   ui::Icon::kStop);
    return false;
  }
  core::PagehandSettingsRec& r = state_.Records.PagehandSettings;
  const std::string minInt = std::to_string(prefs.minInt);
  const std::string webThreads = std::to_string(std::clamp(prefs.webThreads, 1, kMaxWebThreads));
  const std::string totSize = prefs.totalSize == kUnlimited ? std::string("0") : prefs.totalSize;
  // The gate part comes from the record and just the domain is replaced. With an empty record and
  // the domain "x.test" the result is "PAGEHAND {x.test}".
  const std::string gateName =
      PagehandGateName(PagehandGate(r.GateName.empty() ? std::string("PAGEHAND {*}") : r.GateName), prefs.domain);
  std::string delivery;
  // The letters are joined in a fixed order, so mailbox and disk give "MD", which LoadPreferences
  // reads back letter by letter.
  if (prefs.mailbox) delivery += 'M';
  if (prefs.notification) delivery += 'N';
  if (prefs.disk) delivery += 'D';

  // Each key as it is written, so that a failure (its box shown) leaves
  // the record as the file is.
  if (!WriteKey("MinInt", minInt)) return false;
  r.MinInt = minInt;
  if (!WriteKey("WebThreads", webThreads)) return false;
  r.WebThreads = webThreads;
  if (!WriteKey("TotSize", totSize)) return false;
  r.TotSize = totSize;
  if (!WriteKey("Images", prefs.images ? "YES" : "NO")) return false;
  r.Images = prefs.images;
  if (!WriteKey("Onsite", prefs.onsite ? "YES" : "NO")) return false;
  r.Onsite = prefs.onsite;
  if (!WriteKey("GateName", gateName)) return false;
  r.GateName = gateName;
  // The directory has a meaning for disk delivery alone, so the key is removed when that is not
  // ticked and the record is emptied to match.
  if (prefs.disk ? !WriteKey("DeliveryDir", prefs.jobDirectory) : !DeleteKey("DeliveryDir")) return false;
  r.DeliveryDir = prefs.disk ? prefs.jobDirectory : std::string();
  if (!WriteKey("Delivery", delivery)) return false;
  r.Delivery = delivery;

  const DialerValues v = SaveDialerPage(dialer, state_.GatewayDir);
  if (dialer.use) {
    if (!WriteKey("PAP", v.pap ? "ON" : "OFF")) return false;
    r.PAP = v.pap;
    // The line carries the dial-up password for the add-on.
    if (WritePassword(state_, kPagehandSection, "DialUp", v.dialUp) != 0) return false;
    r.DialUp = v.dialUp;
    if (!WriteKey("ReDialTitle", v.reDialTitle)) return false;
    r.ReDialTitle = v.reDialTitle;
  } else {
    // With the dialer switched off the keys are removed, and the page fields are cleared along
    // with the record so that old values do not show up again.
    if (!DeleteKey("DialUp")) return false;
    r.DialUp.clear();
    if (!DeleteKey("ReDialTitle")) return false;
    r.ReDialTitle.clear();
    dialer.connection.clear();
    dialer.title.clear();
    if (!WriteKey("PAP", "OFF")) return false;
    r.PAP = false;
  }
  // The shown job is rewritten even without edits; a job that cannot be
  // saved has said so in its box and the dialog closes all the same.
  if (JobSelected()) SaveJob();
  return true;
}

}  // namespace qor::admin::setup
