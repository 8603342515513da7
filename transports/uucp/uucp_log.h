// The UUCP program's one log routine, as seen by the call's classes.
#pragma once

#include <cstdarg>
#include <string>

namespace qor::transports::uucp {

// A formatted line holds at most this many characters; longer ones are cut.
constexpr std::size_t kMaxLogLine = 1999;

class UucpLogger {
 public:
  virtual ~UucpLogger() = default;
  // Any thread. Lines above the debug level are dropped by the implementation.
  virtual void LogText(int level, std::string text) = 0;
  // False for a level that is dropped: its line is then not even formatted.
  virtual bool Wants(int /*level*/) const { return true; }
  void LogMessage(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

std::string FormatLogText(const char* format, va_list args);

}  // namespace qor::transports::uucp
