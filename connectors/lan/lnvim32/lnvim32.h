// The 32-bit Notes connector, a console program: each cycle takes the Notes
// messages out into IN, then handles every .TXT file of OUT (outbound
// messages and the two directory triggers), then waits INT minutes or until
// Enter or a new outbound file. Its logic lives here in plain classes; the
// program (lnvim32_main.cpp) only starts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "connectors/lan/common/message_export.h"
#include "connectors/lan/common/message_file.h"
#include "connectors/lan/common/notes_directory.h"
#include "platform/kernel/kernel.h"
#include "platform/vim/vim.h"
#include "transports/common/module_settings.h"
#include "transports/common/service.h"

namespace qor::connectors::lan {

struct Ln32Settings {
  std::string dir = "\\QOR\\GATES\\NOTES\\IN\\";
  std::string qor = "QOR.NSF";
  std::string pw;
  bool receive = true;
  std::string names = "NAMES.NSF";
  std::string syncNames = "NAMES.NSF";
  std::string rtfFile = "MSG.RTF";
  int interval = 1;
  int debugLevel = 1;
};
// [NOTES] of the settings file, the first line of a repeated key counting.
Ln32Settings ReadLn32Settings(const transports::ModuleSettings& ini);
// The minutes between cycles: INT, 10 for 0 (and for a value below 0, which
// would otherwise wait for ever).
int WaitMinutes(int interval);

// Log levels of the connector's lines.
inline constexpr int kLogFound = 2;   // "Found TXT file "
inline constexpr int kLogTrace = 3;

// Whether a recipient and a routing entry are the same address: with all
// blanks removed one is a prefix of the other (case matters); an empty one
// matches only another empty one.
bool Ln32RoutingMatches(std::string_view recipient, std::string_view entry);

// A file of OUT as the cycle left it.
struct FileStamp {
  std::string name;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  auto operator<=>(const FileStamp&) const = default;
};
std::set<FileStamp> OutboundStamps(const std::string& outDir);

class LnVim32 {
 public:
  // session: the open gateway session of vim; log: the program's log.
  LnVim32(Ln32Settings settings, transports::ServiceLog& log, platform::vim::Vim& vim,
          platform::vim::Handle session);

  const Ln32Settings& Settings() const { return settings_; }
  std::string Dir(std::string_view name) const;

  void ExportMessages();   // Notes into the gateway
  void ImportMessages();   // OUT into Notes, with the directory triggers
  // The directory triggers; true when the job ran and the trigger may go.
  bool ExportDirectory();
  bool ImportDirectory();

 private:
  // A line of the connector's log.
  void Log(int level, const std::string& line) const { log_.Print(0, level, line); }
  void Log(const std::string& line) const { Log(0, line); }
  ExportRules MessageExportRules() const;
  // True when the file's message went, so the file may go.
  bool ImportFile(const std::string& path);

  Ln32Settings settings_;
  transports::ServiceLog& log_;
  platform::vim::Vim& vim_;
  platform::vim::Handle session_;
  NotesDirectory directory_;
};

// The key-watch thread: while the main loop waits it reads the keyboard
// (Enter: work now; Esc: end) and looks for outbound files the last cycle
// did not leave; a stop request (interrupt, terminate) acts as Esc at any
// time. Owned and joined by this object.
class KeyWatch {
 public:
  using KeySource = std::function<int()>;    // the next key, -1 when none
  using StopCheck = std::function<bool()>;   // an outside request to end
  KeyWatch(std::string outDir, KeySource keys, StopCheck stop);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // Starts the thread; throws std::system_error when it cannot be made.
  void Start();
  void Stop();

  bool Ending() const { return end_.load(); }
  // The files the cycle left in OUT: they do not end a wait.
  void SetKept(std::set<FileStamp> kept);
  // The main loop's wait: up to seconds for work, the event cleared after.
  // True when work (or the end) came before the time was up.
  bool WaitForWork(std::int64_t seconds);

 private:
  void Run();
  bool NewOutboundFile();
  void Nap(std::int64_t ms);

  std::string outDir_;
  KeySource keys_;
  StopCheck stop_;
  platform::kernel::Event work_{true, false};   // manual reset, cleared by the main loop only
  platform::kernel::Event wake_{true, false};   // the key watch's own naps
  std::atomic<bool> end_{false};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> quit_{false};
  std::mutex mu_;
  std::set<FileStamp> kept_;
  std::thread thread_;
};

// The program: start-up, cycles, end. Exit code 0 on every way out.
int RunLnVim32(const std::vector<std::string>& args);

}  // namespace qor::connectors::lan
