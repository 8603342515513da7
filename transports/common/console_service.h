// The skeleton of a console service: the working directory and settings
// file, InitService (log, console, single instance by title), the dial-up
// join, the key / stop-file / signal loop and the clean-up. Everything it set
// up is undone by its destructor, on every way out of the program.
//
// A service's main reads:
//   ConsoleService service(identity);
//   std::string dir = ConsoleService::WorkingDirectory(args);
//   ModuleSettings ini;  if (!service.LoadSettings(dir, &ini)) return 1;
//   ServiceHead head;    ReadServiceHead(ini, &head)  (box / console text on error, return 1)
//   if (!service.Init(head.dir, head.gateName)) return 1;   // "Allready running!"
//   ... the rest of the settings; errors now: box, then return service.ErrorExit();
//   if (dialUp.configured && !service.JoinDialUp(dialUp, ...)) return service.ErrorExit();
//   ... start the work; service.Started();
//   service.RunLoop(pass, onKey);
//   ... stop the work; service.Finish();   // "Program terminated", stop file removed
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"
#include "transports/common/module_settings.h"
#include "transports/common/ras_share.h"
#include "transports/common/service.h"

namespace qor::transports {

struct ServiceIdentity {
  ServiceProgram program = ServiceProgram::kOther;
  std::string title;         // box caption and the first half of the console title
  int mainIndex = 0;         // the main thread's log index
  std::string logName;       // "SMTPRECV.LOG", in DIR
  std::string stopName;      // "SMTPRECV.STP", in DIR
  std::string section = "SMTP";
  // The text of the box when no settings file is found: the directory is
  // appended to noSettingsText and then noSettingsTail.
  std::string noSettingsText;
  std::string noSettingsTail;
  // One copy per title; a program that may run beside itself (a connector
  // per directory) only shows the title.
  bool singleInstance = true;
};

class ConsoleService {
 public:
  explicit ConsoleService(ServiceIdentity identity);
  // Shuts the dial-up share down when it was joined, gives up the title,
  // restores the console.
  ~ConsoleService();
  ConsoleService(const ConsoleService&) = delete;
  ConsoleService& operator=(const ConsoleService&) = delete;

  const ServiceIdentity& Identity() const { return id_; }
  // The program's log (set up by Init); the program hands it to its parts.
  ServiceLog& Log() { return log_; }

  // Exactly one argument is the working directory; otherwise the current one.
  static std::string WorkingDirectory(const std::vector<std::string>& args);

  // The first settings file of names in dir, loaded; with none the warning
  // box and false (a quiet error exit).
  bool LoadSettings(std::string_view dir, ModuleSettings* settings,
                    std::initializer_list<std::string_view> names = {
                        "QORSMTP.INI", "QOR3.INI", "QOR.INI"});

  // A message box without owner under the program's title.
  int Box(std::string_view text, platform::ui::Icon icon,
          platform::ui::Buttons buttons = platform::ui::Buttons::kOk) const;

  // InitService: the log DIR\logName (level filter debugLevel until
  // SetDebugLevel), the console, the stop signals (interrupt and terminate
  // end the service, a hang-up changes nothing) and the title
  // "<title> : <gateName>". False when another copy holds that title: it is
  // asked to restore itself and "Allready running!" is logged (only with
  // singleInstance).
  bool Init(std::string_view dir, std::string_view gateName, int debugLevel = 2);
  void SetDebugLevel(int level);
  const std::string& Title() const { return title_; }
  const std::string& StopFile() const { return stopFile_; }

  // RasInit with the dial-up settings. 0 and 1 log joinedText / createdText
  // at level 3 when given; any failure shows its box and returns false (the
  // caller then takes the error exit). keepLineUpOnLog: every log line pushes
  // the shared hang-up deadline.
  bool JoinDialUp(const DialUpSettings& dialUp, bool keepLineUpOnLog,
                  std::string_view createdText = {}, std::string_view joinedText = {});
  bool DialUpJoined() const { return rasJoined_; }
  // This program's part in the shared dial-up line.
  RasShare& DialUp() { return ras_; }

  // The main thread's error exit: "Program ended by error" (code -1: no
  // message); returns the exit code 1.
  int ErrorExit(int code = 1);
  // Logs "Program started. Press ESC to quit".
  void Started();

  // ---- the key / stop-file / signal loop ----
  bool Ending() const { return end_; }
  void RequestEnd() { end_ = true; }
  // A waiting key goes to onKey upper-cased; true when one was waiting.
  bool PollKey(const std::function<void(int key)>& onKey);
  // An interrupt or terminate signal, or the stop file ("Aborted by QOR
  // Startdeck"), ends the loop. True when the loop is to end.
  bool CheckStop();
  // While not ending: pass() (the program's own waits, about 500 ms), then a
  // key if none was taken in the pass, then the stop requests.
  void RunLoop(const std::function<void()>& pass, const std::function<void(int key)>& onKey);

  // Ends this process's part in the dial-up share (RasShutdown; it does not
  // hang up). Done by Finish and the destructor; a program that asks about
  // hanging up does so before.
  void LeaveDialUp();
  // The normal end: the dial-up share left, "Program terminated", the stop
  // file removed.
  void Finish();

 private:
  ServiceIdentity id_;
  ServiceLog log_;
  std::string title_;
  std::string stopFile_;
  RunningInstance instance_;
  RasShare ras_;
  bool initialised_ = false;
  bool ownsTitle_ = false;
  bool consoleOpen_ = false;
  bool rasJoined_ = false;
  bool end_ = false;
};

// Logs (and so shows on the console) each of the directories a service
// works in that is not there: a mistyped DIR would otherwise leave it
// running without a word. True when all are there.
bool ReportMissingDirectories(ServiceLog& log, int index, std::initializer_list<std::string_view> dirs);

}  // namespace qor::transports
