// Directory synchronisation: one run keeps the user directory in step with
// the user list of one LAN mail system. It asks the module (or the outside
// system) for a fresh list DIR_SYNC.NEW through trigger and request files,
// waits for it, merges it against the previous list DIR_SYNC.TXT into the
// user directory, reports the changes and announces them to the other mail
// systems of the gateway in a directory-update message.
//
// Everything runs on the caller's thread. Every wait lets one interface
// message run per pass (platform::ui) and sleeps through platform::clock,
// so that a Stop command can end the run and a test can run the 30-minute
// limit on a manual clock.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::dirsync {

// The system of a run (the Tag of its start command).
enum ModuleKind : int {
  kCcMail = 3,
  kNotes = 4,
  kMsMail = 5,
  kGroupWise = 6,
  kExchange = 22,
  kMhs = 26,
};
inline constexpr std::array<ModuleKind, 6> kAllKinds = {kCcMail, kNotes, kMsMail, kGroupWise, kExchange, kMhs};

// CCMAIL, NOTES, MSMAIL, GROUPWISE, EXCHANGE or MHS; "" for another number.
std::string_view SectionNameOf(int kind);

// The no-export marks of the update mail, one per kind of LAN section.
inline constexpr std::array<std::string_view, 7> kExportSystems = {"MSMAIL", "CCMAIL", "FIRSTCLASS", "GROUPWISE",
                                                                   "EXCHANGE", "MHS", "NOTES"};

// The module section's keys (values normalised).
struct ModuleSyncSettings {
  std::string dir;                 // DIR=, first only
  std::string firstNameRule = "1"; // FIRSTNAME=
  std::string lastNameRule = "2";  // LASTNAME=
  std::string apiDir;              // APIDIR=, first only
  std::string apiVersion = "1.1";  // APIVER=, first only
  bool extraQorAddress = false;
  bool middleInitial = false;
  bool domainInAddress = false;
  bool dirSyncNew = true;
  bool dirSync = true;
  bool dirAll = true;
  bool fullName = false;
  std::string primaryRule;
  std::string secondaryRule;
  bool primaryPricew = false;
  bool secondaryPricew = false;
  bool ae = false;
};

// How a wait ended.
enum class WaitEnd { kDone, kStopped, kTimedOut };

// The longest wait for a module's answer.
inline constexpr std::int64_t kAnswerWaitMs = 1800LL * 1000;
// The pause between two looks of a wait.
inline constexpr std::int64_t kPollPauseMs = 100;

class DirectorySync {
 public:
  explicit DirectorySync(core::GatewayState& gateway);
  DirectorySync(const DirectorySync&) = delete;
  DirectorySync& operator=(const DirectorySync&) = delete;

  // [CONTROL] SYNCADMIN=, MAXCHANGE=, GROUPCREATE=.
  void ReadSyncSchedule();
  // One run to its end, its session log in logFile (truncated first).
  // File errors come out as core::IoError; the log is closed on every way
  // out.
  void StartDirectorySync(int kind, bool exportUsers, bool importUsers, std::string_view gatewayDir,
                          std::string_view logFile);

  // The Stop command: the run ends at the next look of any wait.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }

  // ---- the run state, read by the merge and the requests -------------------
  core::GatewayState& Gateway() { return gateway_; }
  int kind = 0;
  bool importUsers = false;
  bool exportUsers = false;
  std::string sectionName;
  ModuleSyncSettings module;
  std::string syncAdmin;
  int maxChange = 50;
  bool groupCreate = false;
  std::string relayText;
  // true: no update mail to systems of that kind (kExportSystems order).
  std::array<bool, 7> noExport{};

  // The module directory's file of that name.
  std::string ModuleFile(std::string_view name) const;
  // The gateway directory's file of that name.
  std::string GatewayFile(std::string_view name) const;

  // Waits while !done() for at most kAnswerWaitMs (counted across
  // midnight), pausing pauseMs and letting one interface message run per
  // pass; the stop request ends it.
  template <typename Done>
  WaitEnd WaitUntil(Done done, std::int64_t pauseMs = kPollPauseMs) {
    const std::int64_t start = NowMs();
    for (;;) {
      if (done()) return WaitEnd::kDone;
      if (stopRequested_) return WaitEnd::kStopped;
      if (NowMs() - start >= kAnswerWaitMs) return WaitEnd::kTimedOut;
      Pump();
      if (stopRequested_) return WaitEnd::kStopped;
      Sleep(pauseMs);
    }
  }

  // The settings file's lines, each mapped through the input table: 0, or
  // the code of the failed open.
  int ReadSettingsLines(std::vector<std::string>& lines);
  void Log(std::string_view text);

  // The steps, public for tests.
  void RunDirectorySync();
  void ConvertNotesExport();
  // True when the file opens with exclusive access (closed at once).
  static bool OpensExclusively(const std::string& path, int* code = nullptr);

 private:
  static std::int64_t NowMs();
  static void Pump();
  static void Sleep(std::int64_t ms);
  bool ReadModuleSection();
  bool ObtainNewList();
  void RequestCcMail();
  void RequestNotes();
  void WaitForMhs();

  core::GatewayState& gateway_;
  bool stopRequested_ = false;
};

// Creates the module's OUT\EXPORT.TXT (IoError when it cannot).
void CreateExportTrigger(DirectorySync& run);

// The whole of a list file split into lines at LF, a CR before it dropped.
std::vector<std::string> SplitListLines(std::string_view text);
// Lines joined with CR LF after each.
std::string JoinListLines(const std::vector<std::string>& lines);

}  // namespace qor::admin::dirsync
