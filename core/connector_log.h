// The session log of the window connectors: lines "HH:MM:SS> text" written
// unconverted to the log file while a session holds it open, and shown
// through the output table in the connector's window, whether or not the
// file is open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/gateway_state.h"
#include "platform/fs/fs.h"

namespace qor::core {

// "HH:MM:SS> text" at the current local time; never cut.
std::string ConnectorLogLine(std::string_view text);

class ConnectorLog {
 public:
  // The state gives the output table and the pause window.
  explicit ConnectorLog(const GatewayState& state) : state_(state) {}
  void Bind(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  // Gets each line, through the output table, with CR LF.
  void SetWindowSink(std::function<void(std::string_view line)> sink) { sink_ = std::move(sink); }

  // True when the session may go on with the log open. Inside the pause
  // window it logs "QOR is inactive during this time (" with the window and
  // gives false; a missing log is created ("New log file created"); a log
  // that cannot be opened gives "Log file could not be opened. Session
  // aborted!" and false. Opens nest: the file closes with the last close.
  bool OpenSessionLog();
  void CloseSessionLog();
  bool IsOpen() const { return file_.IsOpen(); }
  // Errors of the file are ignored: the window still shows the line.
  void WriteLogLine(std::string_view text);
  void WriteLogNumber(std::string_view text, std::int64_t number);

 private:
  const GatewayState& state_;
  std::string path_;
  std::function<void(std::string_view)> sink_;
  platform::fs::File file_;
  int depth_ = 0;
};

}  // namespace qor::core
