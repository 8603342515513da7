#include "transports/smtpsend/program.h"

#include <cstdio>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/ui/ui.h"
#include "transports/common/console_service.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"
#include "transports/smtpsend/sender.h"
#include "transports/smtpsend/settings.h"

namespace qor::transports::smtpsend {
namespace {

namespace console = platform::console;
namespace ui = platform::ui;
constexpr int kMain = send_index::kMain;

ServiceIdentity SendIdentity() {
  ServiceIdentity id;
  id.program = ServiceProgram::kSmtpSend;
  id.title = kProgramName;
  id.mainIndex = kMain;
  id.logName = "SMTPSEND.LOG";
  id.stopName = "SMTPSEND.STP";
  id.noSettingsText = "Cannot find QORSMTP.INI, QOR3.INI or QOR.INI in ";
  id.noSettingsTail = "\n\nClick OK to terminate QOR SMTP sender";
  return id;
}

class Program {
 public:
  int Run(const std::vector<std::string>& args);
  ServiceLog& Log() { return service_.Log(); }

 private:
  // Steps 1 and 2 of the start: the settings, with InitService right after
  // GATENAME. False with *rc the exit code.
  bool ReadSettings(const std::vector<std::string>& args, int* rc);
  // The dial-up join, the banner and the network; false when the program
  // ends by error.
  bool StartUp();
  // The main loop until a key, a signal or the stop file ends it.
  void MainLoop();
  // The stop: the threads, the dial-up question, the stop file.
  void Stop();

  ConsoleService service_{SendIdentity()};
  Settings s_;
  std::optional<Sender> sender_;
};

bool Program::ReadSettings(const std::vector<std::string>& args, int* rc) {
  *rc = 1;
  std::string dir = ConsoleService::WorkingDirectory(args);
  ModuleSettings ini;
  if (!service_.LoadSettings(dir, &ini)) return false;
  ServiceHead head;
  switch (ReadServiceHead(ini, &head)) {
    case HeadError::kNoDir:
      service_.Box(NoDirText(), ui::Icon::kWarning);
      return false;
    case HeadError::kNotActive:
      console::Write("Module not activated.\n");
      platform::clock::Sleep(2500);
      return false;
    case HeadError::kNone:
      break;
  }
  // InitService comes right after GATENAME: a second copy says so before any
  // later setting is looked at.
  if (!service_.Init(head.dir, head.gateName)) return false;
  SettingsError error;
  SettingsNotes notes;
  bool ok = ReadSmtpSettings(ini, head, &s_, &error, &notes);
  service_.SetDebugLevel(s_.debug);
  // A log line is not a reason to sync the disk.
  ServiceLog::Config log = Log().GetConfig();
  log.writeThrough = false;
  Log().Configure(log);
  for (const std::string& note : notes) Log().PrintF(kMain, 0, "%s", note.c_str());
  ReportMissingDirectories(Log(), kMain, {s_.dir, s_.sndDir, s_.srvDir});
  if (ok) return true;
  if (error.kind == SettingsError::kBadDialup) {
    service_.Box(error.text, ui::Icon::kStop);
    *rc = service_.ErrorExit();
  } else {
    service_.Box(error.text, ui::Icon::kWarning);
    *rc = service_.ErrorExit(-1);   // the box says it all
  }
  return false;
}

bool Program::StartUp() {
  if (s_.DialupConfigured() && !service_.JoinDialUp(s_.DialUp(), false)) return false;

  char banner[128];
  std::snprintf(banner, sizeof banner, "QOR SMTP Sender ver %s %s %s ", "3.1", "", "");
  Log().PrintF(kMain, 0, "%s %s", banner, __DATE__);

  // StartNetwork: the socket layer is always there; what it is, is logged as
  // the receiving server logs it.
  Log().PrintF(kMain, 0, "Winsock version %d.%d found", 1, 1);
  Log().PrintF(kMain, 0, "\"%s\"", "BSD sockets");

  sender_.emplace(s_, &Log(), &service_.DialUp());
  try {
    sender_->StartQueueThread();
  } catch (const std::system_error&) {
    Log().PrintF(kMain, 0, "Create Listner Thread Failed");
    Log().PrintF(kMain, 0, "Error creating workers");
    return false;
  }
  service_.Started();
  return true;
}

void Program::MainLoop() {
  SenderContext& ctx = sender_->Context();
  auto onKey = [&](int key) {
    sender_->OnKey(key);
    if (ctx.Stopping()) service_.RequestEnd();
  };
  service_.RunLoop(
      [&] {
        platform::clock::Sleep(500);
        if (s_.DialupConfigured() && service_.DialUp().HangUpIfIdle()) {
          Log().PrintF(kMain, 0, "RAS connection disconnected");
        }
        if (ctx.Stopping()) service_.RequestEnd();
      },
      onKey);
}

void Program::Stop() {
  Log().PrintF(kMain, 0, "Cleaning up");
  sender_->Stop();
  if (s_.DialupConfigured() && s_.idleTimeout != 0 && service_.DialUp().IsConnected()) {
    int answer = service_.Box("RAS connection still active, disconnect ?", ui::Icon::kQuestion,
                              ui::Buttons::kYesNo);
    if (answer == ui::kIdYes) service_.DialUp().HangUpShared();
  }
  service_.Finish();
}

int Program::Run(const std::vector<std::string>& args) {
  int rc = 1;
  if (!ReadSettings(args, &rc)) return rc;
  if (!StartUp()) return service_.ErrorExit();
  MainLoop();
  Stop();
  return 0;
}

}  // namespace

int RunSmtpSend(const std::vector<std::string>& args) {
  Program program;
  try {
    return program.Run(args);
  } catch (const ServiceExit& exit) {
    // A file routine of the main thread failed; the program object undoes
    // the rest on its way out.
    LogServiceExit(program.Log(), exit);
    return 1;
  }
}

}  // namespace qor::transports::smtpsend
