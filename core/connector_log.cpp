/*
 * Stamps lines with the time and sends them to a log file and a window sink, and decides when that
 * file is open. Opening and closing share a nesting depth: the first open places the file at its
 * end, the last close releases it, so each open that returned true needs its own close. Writing
 * needs no session; without an open file a line reaches the sink alone, which is how a refused
 * open is reported.
 */
#include "core/connector_log.h"

#include "core/process_time.h"
#include "core/session_log.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

std::string TwoDigits(int value) {
  // Adding 100 keeps the leading zero: 7 becomes "107" and then "07".
  std::string s = std::to_string(value % 100 + 100);
  return s.substr(1);
}

}  // namespace

std::string ConnectorLogLine(std::string_view text) {
  std::uint16_t hour, minute, second, hundredths;
  GetTimeOfDay(hour, minute, second, hundredths);
  std::string line = TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + "> ";
  line.append(text);
  return line;
}

bool ConnectorLog::OpenSessionLog() {
  std::uint16_t hour, minute, second, hundredths;
  GetTimeOfDay(hour, minute, second, hundredths);
  const GatewaySettings& s = state_.Settings;
  // The time is put in HHMM form, so 9:05 is 905. The test precedes the nesting check, so a nested
  // open is refused during the pause too.
  if (InPauseWindow(s.PauseStart, s.PauseEnd, hour * 100 + minute)) {
    WriteLogLine("QOR is inactive during this time (" + std::to_string(s.PauseStart) + "-" + std::to_string(s.PauseEnd));
    return false;
  }
  if (depth_ > 0 && file_.IsOpen()) {
    ++depth_;
    return true;
  }
  int code = fs::Open(path_, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &file_);
  if (code == fs::kOk && file_.SeekEnd() == fs::kOk) {
    depth_ = 1;
    return true;
  }
  file_.Close();
  // Only a missing log is created. A log refused for another reason, such as a lock, goes on to
  // the abort message.
  if (code == fs::kFileNotFound &&
      fs::Open(path_, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kCreateNew, &file_) == fs::kOk) {
    depth_ = 1;
    WriteLogLine("New log file created");
    return true;
  }
  file_.Close();
  WriteLogLine("Log file could not be opened. Session aborted!");
  return false;
}

void ConnectorLog::CloseSessionLog() {
  if (depth_ > 1) {
    --depth_;
    return;
  }
  depth_ = 0;
  file_.Close();
}

void ConnectorLog::WriteLogLine(std::string_view text) {
  std::string line = ConnectorLogLine(text);
  if (file_.IsOpen()) file_.Write(line + "\r\n");
  if (sink_) sink_(MapChars(state_.OutputTable, line) + "\r\n");
}

void ConnectorLog::WriteLogNumber(std::string_view text, std::int64_t number) {
  WriteLogLine(std::string(text) + " " + std::to_string(number));
}

}  // namespace qor::core
