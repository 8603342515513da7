/*
 * Runs the SMTP receiving server as a console program: it reads the settings, starts the network
 * and the listener, then serves keys and two events until it is told to end. Program::Run holds
 * the order of the start and the exit codes, and its loop calls Pass again and again. OnKey turns
 * the exit and restart keys into events, which Pass waits for and acts on. The server is given the
 * same restart event, so a restart asked for through it takes the same path as one asked for by
 * the user.
 */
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
#include "transports/common/console_service.h"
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

std::string InfoLines(const SmtpSettings& s) {
  char buf[2048];
  // snprintf cuts the text at the size of buf and still terminates it, so very long paths shorten
  // the listing and do not overrun.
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

ServiceIdentity RecvIdentity() {
  ServiceIdentity id;
  id.program = ServiceProgram::kSmtpRecv;
  id.title = std::string(kProgramTitle);
  id.mainIndex = kMain;
  id.logName = "SMTPRECV.LOG";
  id.stopName = "SMTPRECV.STP";
  id.noSettingsText = "Cannot find QORSMTP.INI, QOR3.INI or QOR.INI in ";
  id.noSettingsTail = "\n\nClick OK to terminate SMTPRECV\n\n";
  return id;
}

// Holds what lives as long as the program: the console service with its log, the settings, the two
// events and the server.
class Program {
 public:
  int Run(const std::vector<std::string>& args);
  ServiceLog& Log() { return service_.Log(); }

 private:
  void OnKey(int key);
  // One pass of the main loop's waits; false when the program must end by
  // error (with *rc its exit code).
  bool Pass(int* rc);
  void Box(const std::string& text, ui::Icon icon) { service_.Box(text, icon); }

  // The order of these members matters. They are destroyed in reverse, so server_ goes first,
  // while the log, settings and restart event it was built with still exist; its dial-up callback
  // uses service_ as well.
  ConsoleService service_{RecvIdentity()};
  SmtpSettings s_;
  kernel::Event endEvent_{true, false};
  kernel::Event restartEvent_{true, false};
  // Empty until Run has read the settings the server is built from.
  std::optional<SmtpServer> server_;
};

// Returns 0 after a normal end. Failures up to Init return 1; later ones return what ErrorExit
// gives, except a bad local address, which is shown in a box and returns 1.
int Program::Run(const std::vector<std::string>& args) {
  std::string dir = ConsoleService::WorkingDirectory(args);
  ModuleSettings ini;
  if (!service_.LoadSettings(dir, &ini)) return 1;
  ServiceHead head;
  switch (ReadServiceHead(ini, &head)) {
    case HeadError::kNoDir:
      Box(NoDirText(), ui::Icon::kWarning);
      return 1;
    case HeadError::kNotActive:
      console::Write("Module not activated.\n");
      // Keeps the message on the screen for 2.5 seconds before the program ends.
      platform::clock::Sleep(2500);
      return 1;
    case HeadError::kNone:
      break;
  }
  // InitService comes right after GATENAME: a second copy says so before any
  // later setting is looked at.
  if (!service_.Init(head.dir, head.gateName)) return 1;

  SettingsResult read = ReadSmtpSettings(ini);
  s_ = read.settings;
  // The reader returns its notes instead of logging them, so they can be written here, once the
  // debug level is set.
  service_.SetDebugLevel(s_.debugLevel);
  for (const std::string& note : read.notes) Log().PrintF(kMain, 0, "%s", note.c_str());
  ReportMissingDirectories(Log(), kMain, {s_.dir, s_.srvDir});
  // Checked only after the notes and the missing directories are logged, so the log has them even
  // when the program ends here.
  if (read.error == SettingsError::kBadDialup) {
    Box(read.dialUpError, ui::Icon::kStop);
    return service_.ErrorExit();
  }
  if (s_.dialUp.configured &&
      !service_.JoinDialUp(s_.dialUp, true, "Ras Library loaded",
                           "Ras Library already loaded, join succsessfull")) {
    return service_.ErrorExit();
  }

  std::string banner = std::string("QOR SMTP Server ver ") + std::string(kProgramVersion) + "   ";
  Log().PrintF(kMain, 0, "%s %s", banner.c_str(), __DATE__);

  // Without dial-up the callback is an empty function, so the dial-up object is touched only when
  // one was configured and joined.
  server_.emplace(Log(), s_, restartEvent_, s_.dialUp.configured ? std::function<void()>([this] { service_.DialUp().TouchIdle(); })
                                                          : std::function<void()>());
  // The sweep comes before the network starts, when no session of this server has message files of
  // its own yet.
  server_->SweepLeftovers();
  NetworkStart started = server_->StartNetwork();
  if (started == NetworkStart::kBadLocalAddress) {
    Box(BadLocalAddressText(s_.localIp), ui::Icon::kWarning);
    return 1;
  }
  if (started != NetworkStart::kOk) {
    Log().PrintF(kMain, 0, "Error creating net connection");
    return service_.ErrorExit();
  }
  if (!server_->StartListener()) {
    Log().PrintF(kMain, 0, "Error creating workers");
    // The network is already up at this point, so it has to be taken down again before leaving.
    server_->StopNetwork();
    return service_.ErrorExit();
  }
  service_.Started();

  int rc = 0;
  // Pass cannot leave RunLoop by itself: it reports false, the callback asks for the end, and this
  // flag tells Run afterwards that rc holds an error and the normal closing steps are to be
  // skipped.
  bool failed = false;
  service_.RunLoop(
      [&] {
        if (!Pass(&rc)) {
          failed = true;
          service_.RequestEnd();
        }
      },
      [this](int key) { OnKey(key); });
  if (failed) return rc;

  // The network stops first, while the service and its log are still there for the sessions that
  // are ending.
  server_->StopNetwork();
  platform::clock::Sleep(200);
  Log().PrintF(kMain, 0, "Cleaning up");
  platform::clock::Sleep(200);
  service_.Finish();
  return 0;
}

// Called from within the main loop, so exit and restart only set an event and return; the next
// Pass finds it set and does the work.
void Program::OnKey(int key) {
  if (key == console::kEsc || key == 'Q' || key == 'X') {
    Log().PrintF(kMain, 0, "EXIT by user!");
    endEvent_.Set();
  } else if (key == 'I') {
    console::Write(InfoLines(s_));
  } else if (key == 'R') {
    Log().PrintF(kMain, 0, "Restart of network by user!");
    restartEvent_.Set();
  } else if (key == 'U') {
    std::string text = "Used threads:\n";
    // server_ can be used without a check: Run hands OnKey to the loop only after the server has
    // been built.
    for (int slot : server_->BusySlots()) text += "   Thread " + std::to_string(slot) + "\n";
    console::Write(text);
  }
}

// With nothing to do, a pass takes up to a second, 500 ms on each event.
bool Program::Pass(int* rc) {
  // The pass goes on after the end event: a restart asked for before it still
  // runs.
  if (endEvent_.Wait(500)) service_.RequestEnd();
  // Returning early loses no restart request: the event stays set until the Reset below, so a
  // later pass still sees it.
  if (service_.PollKey([this](int key) { OnKey(key); })) return true;
  if (!restartEvent_.Wait(500)) return true;
  // Reset before the restart, not after it: a request that arrives while the network is restarting
  // then stays set and brings another restart, where a later Reset would wipe it out.
  restartEvent_.Reset();
  NetworkStart restarted = server_->RestartNetwork();
  if (restarted == NetworkStart::kBadLocalAddress) {
    Box(BadLocalAddressText(s_.localIp), ui::Icon::kWarning);
    *rc = 1;
    return false;
  }
  if (restarted != NetworkStart::kOk) {
    // kNoListener means the workers could not be created; the other failures left here are logged
    // as a failed connection.
    Log().PrintF(kMain, 0,
             restarted == NetworkStart::kNoListener ? "Error creating workers"
                                                    : "Error creating net connection");
    server_->StopNetwork();
    *rc = service_.ErrorExit();
    return false;
  }
  service_.Started();
  return true;
}

}  // namespace

int RunSmtpRecv(const std::vector<std::string>& args) {
  // Declared outside the try block so that the handler can still write to its log; it is destroyed
  // only when the function returns.
  Program program;
  try {
    return program.Run(args);
  } catch (const ServiceExit& exit) {
    // A file routine of the main thread failed; the program object undoes
    // the rest on the way out.
    LogServiceExit(program.Log(), exit);
    return 1;
  }
}

}  // namespace qor::transports::smtprecv
