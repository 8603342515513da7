// The session log of a run of gateway-core work (a directory
// synchronisation run in the administrator), the pause window that decides
// whether the gateway may work now, and the core's logging block copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace qor::core {

class GatewayState;

// The core's log file (GatewayState::SessionLog). The caller binds its path, OpenSessionLog opens it for
// appending (others may read, not write), the caller closes it.
class SessionLogFile {
 public:
  void Bind(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // Opens for appending; a DOS code.
  int OpenAppend();
  int Create();
  // Writes bytes at the end and flushes; errors are swallowed.
  void Append(std::string_view bytes);
  void Close() { file_.Close(); }

 private:
  std::string path_;
  platform::fs::File file_;
};

// The longest log line, date and time included.
inline constexpr std::size_t kSessionLogLineMax = 255;

// "YY-MM-DD HH:MM:SS> text" at the current local time, cut to 255
// characters (before the line end and the output table).
std::string SessionLogLine(std::string_view text);

// Whether now (hour * 100 + minute) lies in the pause window start..end
// (HHMM numbers; equal values mean no window, a start above the end a
// window across midnight).
bool InPauseWindow(std::uint16_t start, std::uint16_t end, int now);

// True when the run may go on with SessionLog open. Inside the pause
// window it logs "QOR is inactive during this time (start-end" and gives
// false; a missing log is created with "New log file created"; a log that
// cannot be opened gives "Log file could not be opened. Session aborted!"
// and false.
bool OpenSessionLog(GatewayState& state);
// Appends one SessionLogLine through OutputTable with a line end and
// flushes; nothing happens while the log is closed, write errors are ignored.
void WriteLogLine(GatewayState& state, std::string_view text);
// WriteLogLine of text, one blank and the number.
void WriteLogNumber(GatewayState& state, std::string_view text, std::int32_t number);
void CloseSessionLog(GatewayState& state);

// Copies source to destination (created, exclusive) in blocks of 2048
// bytes. When either cannot be opened it logs "CopyFile: Error opening "
// + name + " " and the code, and throws IoError with that code; the caller
// decides what follows. I/O failures while copying throw as well.
void CopyFileOrHalt(GatewayState& state, std::string_view source, std::string_view destination);

}  // namespace qor::core
