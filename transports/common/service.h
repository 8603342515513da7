// File, error and log routines shared by the console service programs
// (smtprecv, smtpsend, lnvim32). In the usual form a failing file routine
// logs its line and throws ServiceExit; the thread's top level catches it and
// does the exit that belongs to its thread index (end the slot, restart the
// queue thread, end the program). A program that must go on after any file
// failure (lnvim32) chooses the reporting form instead. Library code never
// ends the process itself.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::platform::kernel {
class SingleInstance;
}

namespace qor::transports {

// Which program the routines serve: it picks the log tags and the socket
// error texts.
enum class ServiceProgram { kSmtpRecv, kSmtpSend, kOther };

// Thread indexes.
namespace recv_index {
constexpr int kListener = 30;
constexpr int kMain = 31;
constexpr int kSlots = 30;
}  // namespace recv_index
namespace send_index {
constexpr int kMain = 5;
constexpr int kQueue = 6;
constexpr int kFinger = 7;
constexpr int kSlots = 4;
}  // namespace send_index

// The error exit: thrown by ExitOnError and by every failing file routine.
// code -1 means the exit's own message is suppressed.
class ServiceExit : public std::runtime_error {
 public:
  ServiceExit(int index, int code)
      : std::runtime_error("service exit"), index_(index), code_(code) {}
  int Index() const { return index_; }
  int Code() const { return code_; }

 private:
  int index_;
  int code_;
};

// "[MA] ", "[LT] ", "[LI] ", "[FI] " or "[%2d] ".
std::string ServiceLogTag(ServiceProgram program, int index);
// One ServiceLogLine: tag, "%d-%02d-%02d %02d.%02d ", text, then CR LF as the
// rules say (a final LF becomes CR LF, a final CR LF stays, else CR LF added).
std::string FormatServiceLogLine(std::string_view tag, const platform::clock::LocalTime& t,
                                 std::string_view text);
// The connector's line: "%02d.%02d.%02d " (hours, minutes, seconds), the
// text, CR LF as above.
std::string FormatTimeOfDayLogLine(const platform::clock::LocalTime& t, std::string_view text);

// The two line forms of the log.
enum class LineForm { kService, kTimeOfDay };

// What a failing file routine does: log and throw ServiceExit, or report the
// failure and let the work go on (an invalid handle after a failed open, a
// read ended, a write failure shown on the console only).
enum class FileFailures { kExit, kReport };

// The program's log: one per program, held by its state (the console
// service's skeleton holds it; a test makes its own). Lines serialise on its
// lock.
class ServiceLog {
 public:
  struct Config {
    ServiceProgram program = ServiceProgram::kOther;
    std::string logFile;            // gateway name of the log file
    int debugLevel = 2;
    bool toConsole = true;          // copy every line to standard output
    std::function<void()> beforeEachLine;   // smtprecv: keep the dial-up line up
    bool writeThrough = false;      // sync each line to the disk
    LineForm lineForm = LineForm::kService;
    FileFailures fileFailures = FileFailures::kExit;
  };

  void Configure(Config config);
  const Config& GetConfig() const { return config_; }
  ServiceProgram Program();         // GetConfig().program, read under the lock
  FileFailures FileFailureForm();   // GetConfig().fileFailures, read under the lock
  void SetDebugLevel(int level);
  // Whether a line of this level is written (level -1 always is). The format
  // calls below check it before formatting.
  bool Enabled(int level) const { return level == -1 || level <= debugLevel_.load(); }
  // Level -1 passes the filter and goes to the console only.
  void Print(int index, int level, std::string_view text);
  void PrintF(int index, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void VPrintF(int index, int level, const char* format, va_list args);

 private:
  void BeforeLine();
  void Write(int index, int level, std::string_view text);
  // The log file, opened once and kept; opened again when its name no
  // longer leads to it. Under mu_.
  bool LogFileReady();
  // Local time from the UTC offset, which is looked up only when the
  // quarter hour changes (a change of summer time falls on one). Under mu_.
  platform::clock::LocalTime LocalNow();

  std::mutex mu_;
  Config config_;
  platform::fs::File logFile_;
  std::string logPath_;   // the name it was opened by
  std::int64_t offsetQuarter_ = -1;
  int offsetMinutes_ = 0;
  std::atomic<int> debugLevel_{2};
};

// File routines, each logging to the log given. Mode 1 opens an existing file for reading, mode 2 creates or
// empties one for writing; no sharing. Failures log and, in the usual form,
// throw ServiceExit; in the reporting form FileOpen gives a closed handle.
platform::fs::File FileOpen(ServiceLog& log, int index, std::string_view path, int mode);
void FileClose(ServiceLog& log, int index, platform::fs::File& file);
// Reads one line (LF kept) of at most max bytes. 1 when anything was read;
// in the reporting form a read error ends the line with what was read.
int FileReadLine(ServiceLog& log, int index, std::string& buffer, std::size_t max, platform::fs::File& file);
// A final LF not preceded by CR becomes CR LF (in text); writes all; returns
// 1. In the reporting form a failure goes to the console and returns 0, so a
// caller can keep what it could not write.
int FileWriteLine(ServiceLog& log, int index, std::string& text, platform::fs::File& file);
// 1 moved; 0 when the new name exists (nothing replaced, nothing logged).
int FileRename(ServiceLog& log, int index, std::string_view oldName, std::string_view newName);
void FileDelete(ServiceLog& log, int index, std::string_view path);

// "(%d) %s" with the last system error and its text, at the given level.
void LogSystemError(ServiceLog& log, int index, int level);
// The fixed text for a socket error, else "WSA:Socket error (%d)"; level 0.
void LogWinsockError(ServiceLog& log, int index, int socketError);
std::string WinsockErrorText(ServiceProgram program, int socketError);
// Removes every blank, control character and byte with its top bit set.
void RemoveBlanks(std::string& text);

// The error exit: logs nothing itself; throws ServiceExit(index, code).
[[noreturn]] void ExitOnError(int index, int code);

// For the programs' thread entries: the message that the error exit of this
// thread logs ("Program ended by error", "Thread %d ended by error", ...).
std::string ServiceExitMessage(ServiceProgram program, int index);
// Logs that message at level 0 unless the exit's code is -1.
void LogServiceExit(ServiceLog& log, const ServiceExit& exit);

// Single instance by title, held by the program's state for its life.
class RunningInstance {
 public:
  RunningInstance();
  ~RunningInstance();   // gives the title up
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

  // 0 when another copy runs (it is asked to restore itself), 1 when this
  // object now owns the title.
  int Restore(std::string_view title);
  // Ends the ownership of the title taken by Restore.
  void Release();
  // A handler, when set, gets the messages other copies send ("restore").
  void SetHandler(std::function<void(const std::string& message)> handler);

 private:
  std::mutex mu_;
  std::function<void(const std::string&)> handler_;
  // Last, so that its listener thread is joined before the handler and the
  // lock it uses go.
  std::unique_ptr<platform::kernel::SingleInstance> owner_;
};

}  // namespace qor::transports
