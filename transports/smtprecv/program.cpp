#include "transports/smtprecv/program.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"
#include "transports/smtprecv/server.h"
#include "transports/smtprecv/settings.h"

namespace qor::transports::smtprecv {
namespace {

namespace console = platform::console;
namespace kernel = platform::kernel;
namespace ui = platform::ui;
constexpr int kMain = recv_index::kMain;

void Box(const std::string& text, ui::Icon icon) {
  ui::MessageBox(text, kProgramTitle, icon, ui::Buttons::kOk);
}

// The error exit of the main thread: its message, then exit code 1.
int ErrorExit() {
  LogServiceExit(ServiceExit(kMain, 1));
  return 1;
}

std::string InfoLines(const SmtpSettings& s) {
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "\nIni file:       %s\n"
                "Max threads:    %d\n"
                "Dir:            %s\n"
                "Dir Server:     %s\n"
                "Local host:     %s\n"
                "Local IP:       %s\n"
                "Port:           %d\n"
                "Server timeout: %d\n"
                "Debug:          %d\n"
                "%s",
                s.iniFile.c_str(), s.serverThreads, s.dir.c_str(), s.srvDir.c_str(),
                s.localHost.c_str(), s.localIp.c_str(), s.port, s.timeoutSeconds, s.debugLevel,
                s.reverseLookup ? "Reverse Lookup: YES\n" : "Reverse Lookup: NO\n");
  return buf;
}

class Program {
 public:
  int Run(const std::vector<std::string>& args);

 private:
  bool StartDialup();
  // Acts on a waiting key; false when none was waiting.
  bool HandleKey();
  int MainLoop();
  void Stop();

  SmtpSettings s_;
  std::string stopFile_;
  kernel::Event endEvent_{true, false};
  kernel::Event restartEvent_{true, false};
  std::optional<SmtpServer> server_;
  bool end_ = false;
};

int Program::Run(const std::vector<std::string>& args) {
  kernel::InstallStopSignals();

  std::string dir;
  if (args.size() == 1) {
    dir = args[0];
  } else {
    platform::fs::CurrentDirectory(&dir);
  }
  std::optional<std::string> ini = FindSettingsFile(dir);
  if (!ini) {
    Box(NoSettingsFileText(dir), ui::Icon::kWarning);
    return 1;
  }
  platform::profile::Profile profile;
  profile.Load(*ini);
  SettingsResult read = ReadSmtpSettings(profile);
  s_ = read.settings;
  s_.iniFile = *ini;
  if (read.error == SettingsError::kNoDir) {
    Box(NoDirText(), ui::Icon::kWarning);
    return 1;
  }
  if (read.error == SettingsError::kNotActive) {
    console::Write("Module not activated.\n");
    platform::clock::Sleep(2500);
    return 1;
  }

  // The service: log, title, one copy per gateway name.
  ServiceLog::Config log;
  log.program = ServiceProgram::kSmtpRecv;
  log.logFile = platform::fs::Join(s_.dir, "SMTPRECV.LOG");
  log.debugLevel = s_.debugLevel;
  log.toConsole = true;
  Log().Configure(log);
  std::string title = std::string(kProgramTitle) + " : " + s_.gateName;
  if (RestoreRunningInstance(title) == 0) {
    PrintLog(kMain, 0, "Allready running!");
    return 1;
  }
  console::SetTitle(title);
  stopFile_ = platform::fs::Join(s_.dir, "SMTPRECV.STP");

  for (const std::string& note : read.notes) PrintLog(kMain, 0, "%s", note.c_str());
  if (read.error == SettingsError::kBadDialup) {
    Box(BadDialupText(s_.dialupText), ui::Icon::kStop);
    return ErrorExit();
  }
  if (s_.dialup.configured && !StartDialup()) return ErrorExit();

  std::string banner = std::string("QOR SMTP Server ver ") + std::string(kProgramVersion) + "   ";
  PrintLog(kMain, 0, "%s %s", banner.c_str(), __DATE__);

  server_.emplace(s_, restartEvent_, s_.dialup.configured ? std::function<void()>([] { RasTouchIdle(); })
                                                          : std::function<void()>());
  NetworkStart started = server_->StartNetwork();
  if (started == NetworkStart::kBadLocalAddress) {
    Box(BadLocalAddressText(s_.localIp), ui::Icon::kWarning);
    return 1;
  }
  if (started != NetworkStart::kOk) {
    PrintLog(kMain, 0, "Error creating net connection");
    return ErrorExit();
  }
  if (!server_->StartListener()) {
    PrintLog(kMain, 0, "Error creating workers");
    server_->StopNetwork();
    return ErrorExit();
  }
  PrintLog(kMain, 0, "Program started. Press ESC to quit");
  console::Open();
  int rc = MainLoop();
  if (rc != 0) {
    console::Restore();
    return rc;
  }
  Stop();
  return 0;
}

bool Program::StartDialup() {
  Log().SetDebugLevel(s_.debugLevel);
  ServiceLog::Config log = Log().GetConfig();
  log.beforeEachLine = [] { RasTouchIdle(); };
  Log().Configure(log);
  int rc = RasInit(s_.dialup.entry, s_.dialup.user, s_.dialup.password, s_.idleTimeoutMinutes,
                   s_.redialTitle);
  switch (rc) {
    case kRasCreated:
      PrintLog(kMain, 3, "Ras Library loaded");
      return true;
    case kRasJoined:
      PrintLog(kMain, 3, "Ras Library already loaded, join succsessfull");
      return true;
    case kRasNoLibrary:
      Box("Could not load RASAPI32.DLL succsessfully.", ui::Icon::kStop);
      return false;
    case kRasNoEntryPoint:
      Box("Error initializing RAS", ui::Icon::kStop);
      return false;
    case kRasMutexError:
      Box("Windows MUTEX error.", ui::Icon::kStop);
      return false;
    default:
      Box("Windows shared memory error", ui::Icon::kStop);
      return false;
  }
}

bool Program::HandleKey() {
  if (!console::KeyWaiting()) return false;
  int key = console::ReadKey();
  if (key < 0) return false;
  key = std::toupper(key);
  if (key == console::kEsc || key == 'Q' || key == 'X') {
    PrintLog(kMain, 0, "EXIT by user!");
    endEvent_.Set();
  } else if (key == 'I') {
    console::Write(InfoLines(s_));
  } else if (key == 'R') {
    PrintLog(kMain, 0, "Restart of network by user!");
    restartEvent_.Set();
  } else if (key == 'U') {
    std::string text = "Used threads:\n";
    for (int slot : server_->BusySlots()) text += "   Thread " + std::to_string(slot) + "\n";
    console::Write(text);
  }
  return true;
}

int Program::MainLoop() {
  while (!end_) {
    if (endEvent_.Wait(500)) end_ = true;
    if (kernel::StopSignalled()) end_ = true;
    if (!HandleKey()) {
      if (restartEvent_.Wait(500)) {
        restartEvent_.Reset();
        NetworkStart restarted = server_->RestartNetwork();
        if (restarted == NetworkStart::kBadLocalAddress) {
          Box(BadLocalAddressText(s_.localIp), ui::Icon::kWarning);
          return 1;
        }
        if (restarted != NetworkStart::kOk) {
          PrintLog(kMain, 0,
                   restarted == NetworkStart::kNoListener ? "Error creating workers"
                                                          : "Error creating net connection");
          server_->StopNetwork();
          return ErrorExit();
        }
        PrintLog(kMain, 0, "Program started. Press ESC to quit");
      }
    }
    HandleKey();
    if (kernel::StopSignalled()) end_ = true;
    if (platform::fs::Exists(stopFile_)) {
      PrintLog(kMain, 0, "Aborted by QOR Startdeck");
      end_ = true;
    }
  }
  return 0;
}

void Program::Stop() {
  server_->StopNetwork();
  platform::clock::Sleep(200);
  PrintLog(kMain, 0, "Cleaning up");
  platform::clock::Sleep(200);
  if (s_.dialup.configured) RasShutdown();
  PrintLog(kMain, 0, "Program terminated");
  if (platform::fs::Exists(stopFile_)) platform::fs::Remove(stopFile_);
  console::Restore();
  ReleaseRunningInstance();
}

}  // namespace

int RunSmtpRecv(const std::vector<std::string>& args) {
  Program program;
  return program.Run(args);
}

}  // namespace qor::transports::smtprecv
