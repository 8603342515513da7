// The module log of a modem module: "HH:MM:SS> text" lines appended to the
// log file while a call has it open, and shown in the log view, which keeps
// about 16000 characters (its first line stays).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace qor::connectors::modem {

// The text of the log view.
class LogMemo {
 public:
  static constexpr std::size_t kLimit = 16000;
  // Appends a line after trimming; returns how many lines were taken out.
  std::size_t Append(std::string line);
  void Clear();
  const std::deque<std::string>& Lines() const { return lines_; }
  // Lines joined by CR LF, as the view counts them.
  std::size_t Length() const { return length_; }
  std::string Text() const;

 private:
  std::deque<std::string> lines_;
  std::size_t length_ = 0;
};

class ModemLog {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // Each finished line goes to the sink (the view), from whatever thread logs.
  void SetSink(Sink sink);
  void SetPath(std::string path);
  const std::string& Path() const { return path_; }

  // WriteModemLog: time, "> ", text; to the file when open (errors ignored)
  // and to the sink.
  void Write(std::string_view text);
  // The debug lines of the modules.
  void Debug(std::string_view text) {
    if (DebugOn()) Write(text);
  }
  bool DebugOn() const { return debug_.load(); }
  void SetDebug(bool on) { debug_ = on; }

  // OpenModemLog: appending, nobody else may open it meanwhile. A missing
  // file is created ("New log file created"); any other failure logs "Log
  // file could not be opened. Session aborted!" and gives false.
  bool Open();
  void Close();
  bool IsOpen() const;

 private:
  std::atomic<bool> debug_{false};
  mutable std::mutex mu_;
  std::string path_;
  platform::fs::File file_;
  Sink sink_;
};

// "HH:MM:SS> text" at the current local time.
std::string ModemLogLine(std::string_view text);

}  // namespace qor::connectors::modem
