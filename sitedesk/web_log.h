// The web server's log: GATES\SITEDESK.LOG in the gateway directory and the
// console, one whole line at a time. A line is "[slot] " (none for the
// program and the listener), the local time "%d-%02d-%02d %02d.%02d.%02d ",
// the text and CR LF, at most 2000 characters.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qor::sitedesk {

// The tag of the program's own context and of the listener.
inline constexpr int kProgramTag = -1;
inline constexpr std::size_t kMaxLogLine = 2000;

// The line as it is written (text scrubbed of control characters).
std::string FormatWebLogLine(int tag, std::string_view text);

class WebLogger {
 public:
  // gatewayDir: where GATES\SITEDESK.LOG lies.
  explicit WebLogger(std::string gatewayDir, bool toConsole = true);

  void SetDebugLevel(int level) { debug_.store(level); }
  int DebugLevel() const { return debug_.load(); }
  bool Enabled(int level) const { return level <= debug_.load(); }

  void Log(int tag, int level, std::string_view text);
  void LogF(int tag, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // Tests see every line written.
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  std::string logFile_;
  bool toConsole_;
  std::atomic<int> debug_{0};
  std::mutex mu_;   // the log lock: one line at a time in file and console
  std::function<void(const std::string&)> observer_;
};

}  // namespace qor::sitedesk
