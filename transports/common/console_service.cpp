/*
 * Carries a console program from start-up through its main loop to a clean exit. Init sets up the
 * log, the stop-file path, the console and the title, and must come before the loop and the log
 * lines. Flags record what was really acquired, so the destructor undoes just that, even after an
 * early return. The end flag is shared by the loop, the stop checks and callers, and nothing here
 * clears it. While the dial-up share is joined, the log may call into it before each line, so that
 * hook must go before the share does.
 */
#include "transports/common/console_service.h"

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "transports/common/ras_share.h"
#include "platform/text/text.h"

namespace qor::transports {

namespace console = platform::console;
namespace fs = platform::fs;

ConsoleService::ConsoleService(ServiceIdentity identity) : id_(std::move(identity)) {}

ConsoleService::~ConsoleService() {
  LeaveDialUp();
  // A copy that found the title taken never set this flag, so it does not release the title on its
  // way out.
  if (ownsTitle_) instance_.Release();
  if (consoleOpen_) console::Restore();
}

std::string ConsoleService::WorkingDirectory(const std::vector<std::string>& args) {
  std::string dir;
  if (args.size() == 1) {
    dir = args[0];
  } else {
    fs::CurrentDirectory(&dir);
  }
  return dir;
}

bool ConsoleService::LoadSettings(std::string_view dir, ModuleSettings* settings,
                                  std::initializer_list<std::string_view> names) {
  std::optional<std::string> path = FindSettingsFile(dir, names);
  if (!path) {
    Box(id_.noSettingsText + platform::display::DisplayPath(dir) + id_.noSettingsTail, platform::ui::Icon::kWarning);
    return false;
  }
  settings->Load(*path, id_.section);
  return true;
}

int ConsoleService::Box(std::string_view text, platform::ui::Icon icon,
                        platform::ui::Buttons buttons) const {
  return platform::ui::MessageBox(text, id_.title, icon, buttons);
}

bool ConsoleService::Init(std::string_view dir, std::string_view gateName, int debugLevel) {
  ServiceLog::Config log;
  log.program = id_.program;
  log.logFile = fs::Join(dir, id_.logName);
  log.debugLevel = debugLevel;
  log.toConsole = true;
  log_.Configure(log);
  stopFile_ = fs::Join(dir, id_.stopName);
  // Set once the log works and before the single-instance test can fail, so that ErrorExit knows
  // it may log.
  initialised_ = true;

  platform::kernel::InstallStopSignals();
  console::Open();
  consoleOpen_ = true;

  title_ = id_.title + " : " + std::string(gateName);
  if (!id_.singleInstance) {
    console::SetTitle(title_);
    return true;
  }
  // 0 means another copy holds this title. Returning before ownsTitle_ is set leaves that copy's
  // claim alone.
  if (instance_.Restore(title_) == 0) {
    log_.PrintF(id_.mainIndex, 0, "Allready running!");
    return false;
  }
  ownsTitle_ = true;
  console::SetTitle(title_);
  return true;
}

void ConsoleService::SetDebugLevel(int level) { log_.SetDebugLevel(level); }

bool ConsoleService::JoinDialUp(const DialUpSettings& dialUp, bool keepLineUpOnLog,
                                std::string_view createdText, std::string_view joinedText) {
  int rc = ras_.Init(dialUp.entry, dialUp.user, dialUp.password, dialUp.idleMinutes,
                     dialUp.redialTitle);
  // An empty text means the share was created or joined; anything else is a failure to show.
  std::string failure = RasInitFailureText(rc);
  if (!failure.empty()) {
    Box(failure, platform::ui::Icon::kStop);
    return false;
  }
  rasJoined_ = true;
  if (keepLineUpOnLog) {
    // Changes a copy of the current configuration, so the file and console settings stay. The hook
    // captures this and uses ras_, which is why LeaveDialUp takes it out again.
    ServiceLog::Config log = log_.GetConfig();
    log.beforeEachLine = [this] { ras_.TouchIdle(); };
    log_.Configure(log);
  }
  std::string_view text = rc == kRasCreated ? createdText : joinedText;
  // The length is passed along because a string_view need not end in a zero byte.
  if (!text.empty()) log_.PrintF(id_.mainIndex, 3, "%.*s", static_cast<int>(text.size()), text.data());
  return true;
}

// The code only shapes the log entry; the result is 1 whatever is passed in.
int ConsoleService::ErrorExit(int code) {
  if (initialised_) LogServiceExit(log_, ServiceExit(id_.mainIndex, code));
  return 1;
}

void ConsoleService::Started() { log_.PrintF(id_.mainIndex, 0, "Program started. Press ESC to quit"); }

bool ConsoleService::PollKey(const std::function<void(int key)>& onKey) {
  if (!console::KeyWaiting()) return false;
  int key = console::ReadKey();
  if (key < 0) return false;
  // Where char is signed, a key code such as 228 turns negative; the mask brings it back into 0 to
  // 255.
  if (onKey) onKey(platform::text::UpperAscii(static_cast<char>(key)) & 0xff);
  return true;
}

bool ConsoleService::CheckStop() {
  if (platform::kernel::StopSignalled()) end_ = true;
  // Skipped once the end is decided, so the message is logged once although the file stays until
  // Finish.
  if (!end_ && !stopFile_.empty() && fs::Exists(stopFile_)) {
    log_.PrintF(id_.mainIndex, 0, "Aborted by QOR Startdeck");
    end_ = true;
  }
  return end_;
}

// The end flag is tested only between rounds, so a running pass is completed first. ESC has no
// meaning here: onKey must call RequestEnd for it.
void ConsoleService::RunLoop(const std::function<void()>& pass,
                             const std::function<void(int key)>& onKey) {
  while (!end_) {
    if (pass) {
      pass();
    } else {
      // Without a pass nothing else waits, and the loop would spin.
      platform::clock::Sleep(500);
    }
    PollKey(onKey);
    CheckStop();
  }
}

void ConsoleService::LeaveDialUp() {
  // Makes a second call harmless: Finish leaves the share and the destructor calls this again.
  if (!rasJoined_) return;
  rasJoined_ = false;
  // Lines logged from here on must not call into the share any more.
  ServiceLog::Config log = log_.GetConfig();
  log.beforeEachLine = nullptr;
  log_.Configure(log);
  ras_.Shutdown();
}

void ConsoleService::Finish() {
  LeaveDialUp();
  log_.PrintF(id_.mainIndex, 0, "Program terminated");
  // A stop file left behind would end the next start at its first CheckStop.
  if (!stopFile_.empty() && fs::Exists(stopFile_)) fs::Remove(stopFile_);
}

// Goes on after a missing directory, so one run names them all.
bool ReportMissingDirectories(ServiceLog& log, int index, std::initializer_list<std::string_view> dirs) {
  bool all = true;
  for (std::string_view dir : dirs) {
    if (fs::IsDirectory(dir)) continue;
    all = false;
    log.PrintF(index, 0, "Cannot find directory %s", fs::NativePath(dir).c_str());
  }
  return all;
}

}  // namespace qor::transports
