#include "sitedesk/web_log.h"

#include <cstdio>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/fs/fs.h"
#include "sitedesk/paths.h"
#include "sitedesk/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;

std::string FormatWebLogLine(int tag, std::string_view text) {
  std::string line;
  if (tag >= 0) line = "[" + std::to_string(tag) + "] ";
  platform::clock::LocalTime t = platform::clock::LocalNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d.%02d.%02d ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  line += stamp;
  // One line end of our own: a text's final LF (or CR LF) is that end.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  line += ScrubControls(text);
  if (line.size() > kMaxLogLine - 2) line.resize(kMaxLogLine - 2);
  line += "\r\n";
  return line;
}

WebLogger::WebLogger(std::string gatewayDir, bool toConsole)
    : logFile_(GatewayPath(gatewayDir, "GATES\\SITEDESK.LOG")), toConsole_(toConsole) {}

void WebLogger::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_ = std::move(observer);
}

void WebLogger::Log(int tag, int level, std::string_view text) {
  if (!Enabled(level)) return;
  std::lock_guard<std::mutex> lock(mu_);
  std::string line = FormatWebLogLine(tag, text);
  fs::File file;
  if (fs::Open(logFile_, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenAlways,
               &file) == fs::kOk) {
    // Not synced line by line: a log line per request must not make every
    // page wait for the disk; the system writes it out within seconds.
    if (file.SeekEnd() == fs::kOk) (void)file.Write(line);
    file.Close();
  }
  if (toConsole_) platform::console::Write(line);
  if (observer_) observer_(line);
}

void WebLogger::LogF(int tag, int level, const char* format, ...) {
  if (!Enabled(level)) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    text.assign(buf.data(), static_cast<std::size_t>(n));
  }
  va_end(args);
  Log(tag, level, text);
}

}  // namespace qor::sitedesk
