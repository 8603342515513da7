#include "transports/uucp/uucp_log.h"

#include <cstdio>

namespace qor::transports::uucp {

std::string FormatLogText(const char* format, va_list args) {
  char buffer[kMaxLogLine + 1];
  // A format the library cannot render leaves the buffer undefined.
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) return {};
  return buffer;
}

void UucpLogger::LogMessage(int level, const char* format, ...) {
  if (!Wants(level)) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatLogText(format, args);
  va_end(args);
  LogText(level, std::move(text));
}

}  // namespace qor::transports::uucp
