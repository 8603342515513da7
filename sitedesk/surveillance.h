// The administrator's watch pages: the module table with the time of each
// module's last log entry and its waiting messages, one queue, every log
// file of the gateway, the tracking logs and the status report. They only
// read what the modules write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::sitedesk {

struct RequestContext;

// The last-write time of a file in local time ("%d %s %d / %02d:%02d"),
// "N/A" when it cannot be had.
std::string FileTimeText(std::string_view path);

struct SurveillanceRow {
  std::string text;       // row text
  std::string logLink;    // empty: no log link
  std::string logFile;    // empty: no log
  bool hasQueue = false;
  int queueCount = 0;
  std::string queueLink;
};
struct SettingsSnapshot;

// The module table as the settings last read have it.
std::vector<SurveillanceRow> SurveillanceRows(std::string_view gatewayDir, const SettingsSnapshot& settings);

struct LogFileEntry {
  std::string name;
  std::string path;       // directory, backslash, name
  std::int64_t size = 0;
};
// Every "*.LOG" of GATES and of each "Dir=" line of QOR3.INI, in the
// table's order (size 0 included); opened false when QOR3.INI could not be
// read.
std::vector<LogFileEntry> LogFileTable(std::string_view gatewayDir, const SettingsSnapshot& settings,
                                       bool* opened = nullptr);
// The files the tracking pattern names.
std::vector<LogFileEntry> TrackingFiles(std::string_view pattern);
// A path in a link: the full stop before the final "LOG" as an underscore.
std::string LogLinkPath(std::string_view path);

[[noreturn]] void ServeSurveillancePage(RequestContext& context);
[[noreturn]] void ServeModuleLog(RequestContext& context, std::string_view name);
[[noreturn]] void ServeQueuePage(RequestContext& context, std::string_view name);
[[noreturn]] void ServeLogFile(RequestContext& context, std::string_view path);
[[noreturn]] void ServeTrackingPage(RequestContext& context);
// The text of a file after the caller's header; ends the request.
// The whole file as text. A file not there yet is named by its native path
// and by writer, the program that writes it.
[[noreturn]] void SendFileContents(RequestContext& context, std::string_view path, std::string_view writer = {});
// The program that writes a module's log, by the module's link name.
std::string_view LogWriter(std::string_view logLink);

}  // namespace qor::sitedesk
