/*
 * Writes the session log and decides from it whether a run may start. OpenSessionLog checks the
 * pause window first, then opens the existing log or creates a missing one. Each line then passes
 * through WriteLogLine, which stamps, cuts and maps the text before it is appended. All of this
 * shares the one SessionLog in GatewayState, and lines written while it is closed are dropped. The
 * block copy reports its open failures to the same log before it throws.
 */
#include "core/session_log.h"

#include "core/file_utils.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/process_time.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// The last two digits of value + 100.
std::string TwoDigits(int value) {
  // Adding 100 keeps the leading zero: 7 becomes "107" and gives "07".
  std::string s = std::to_string(value + 100);
  return s.substr(s.size() - 2);
}

}  // namespace

int SessionLogFile::OpenAppend() {
  file_.Close();
  int code = fs::Open(path_, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &file_);
  // A failed seek counts as a failed open, so IsOpen is true only for a log positioned at its end.
  if (code == 0) code = file_.SeekEnd();
  if (code != 0) file_.Close();
  return code;
}

int SessionLogFile::Create() {
  file_.Close();
  int code = fs::Open(path_, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kCreateNew, &file_);
  if (code != 0) file_.Close();
  return code;
}

void SessionLogFile::Append(std::string_view bytes) {
  if (!file_.IsOpen()) return;
  // Unbuffered: the bytes are with the system once Write returns.
  if (file_.SeekEnd() == 0) file_.Write(bytes);
}

std::string SessionLogLine(std::string_view text) {
  const platform::clock::LocalTime now = platform::clock::LocalNow();
  std::string year = std::to_string(now.year);
  // The year is cut to its last two digits, 2007 to "07"; a year of one digit is taken whole.
  std::string line = year.substr(year.size() >= 2 ? year.size() - 2 : 0) + "-" + TwoDigits(now.month) + "-" +
                     TwoDigits(now.day) + " " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" +
                     TwoDigits(now.second) + "> ";
  line.append(text);
  if (line.size() > kSessionLogLineMax) line.resize(kSessionLogLineMax);
  return line;
}

bool InPauseWindow(std::uint16_t start, std::uint16_t end, int now) {
  if (start == end) return false;
  // The start minute itself is outside a same-day window but inside one across midnight: 800-1730
  // is false at 800, 2200-600 is true at 2200. The end is outside in both.
  if (start < end) return start < now && now < end;
  return now >= start || now < end;
}

bool OpenSessionLog(GatewayState& state) {
  const GatewaySettings& settings = state.Settings;
  std::uint16_t hour, minute, second, hundredths;
  GetTimeOfDay(hour, minute, second, hundredths);
  if (InPauseWindow(settings.PauseStart, settings.PauseEnd, hour * 100 + minute)) {
    // This reaches the file only if the log is still open from an earlier call, since nothing has
    // been opened yet here.
    WriteLogLine(state, "QOR is inactive during this time (" + std::to_string(settings.PauseStart) + "-" +
                 std::to_string(settings.PauseEnd));
    return false;
  }
  SessionLogFile& log = state.SessionLog;
  int code = log.OpenAppend();
  if (code == 0) return true;
  // Only a missing file leads to Create; with another code, such as for a log held by another
  // writer, the run is refused.
  if (code == fs::kFileNotFound) {
    if (log.Create() != 0) return false;
    WriteLogLine(state, "New log file created");
    return true;
  }
  WriteLogLine(state, "Log file could not be opened. Session aborted!");
  return false;
}

void WriteLogLine(GatewayState& state, std::string_view text) {
  if (text.starts_with("From:") || text.starts_with("Subject:")) platform::ui::PumpOne();
  SessionLogFile& log = state.SessionLog;
  if (!log.IsOpen()) return;
  // The line end is added after the cut and the mapping, so a full line takes 257 bytes and the
  // table can't change its CR LF.
  log.Append(MapChars(state.OutputTable, SessionLogLine(text)) + "\r\n");
}

void WriteLogNumber(GatewayState& state, std::string_view text, std::int32_t number) {
  WriteLogLine(state, std::string(text) + " " + std::to_string(number));
}

void CloseSessionLog(GatewayState& state) { state.SessionLog.Close(); }

void CopyFileOrHalt(GatewayState& state, std::string_view sourceName, std::string_view destinationName) {
  const std::string source = state.Path(sourceName), destination = state.Path(destinationName);
  fs::File in;
  int code = fs::Open(source, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &in);
  if (code != 0) {
    WriteLogNumber(state, "CopyFile: Error opening " + std::string(sourceName) + " ", code);
    ThrowIfIoError(code, "CopyFile: Error opening " + std::string(sourceName));
  }
  fs::File out;
  // Opened only after the source, so a missing source neither creates nor empties the destination.
  code = fs::Open(destination, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways, &out);
  if (code != 0) {
    WriteLogNumber(state, "CopyFile: Error opening " + std::string(destinationName) + " ", code);
    ThrowIfIoError(code, "CopyFile: Error opening " + std::string(destinationName));
  }
  char block[kCopyBlockSize];
  for (;;) {
    std::size_t done = 0;
    ThrowIfIoError(in.Read(block, sizeof block, &done), "CopyFile: read " + source);
    if (done == 0) break;
    ThrowIfIoError(out.Write(block, done), "CopyFile: write " + destination);
  }
  // Closed explicitly so that a failure at this point is raised too.
  ThrowIfIoError(out.Close(), "CopyFile: close " + destination);
  in.Close();
}

}  // namespace qor::core
