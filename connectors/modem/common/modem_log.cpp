/*
 * Stamps log lines with the local time, appends them to the file while it is open, hands them to a
 * sink, and keeps a bounded text for a view. The file, path and sink share one non-recursive
 * mutex, which is let go before the sink or Write is called. Opening tries the existing file first
 * and creates one only when it is not found.
 */
#include "connectors/modem/common/modem_log.h"

#include <cstdio>

#include "connectors/modem/common/text_file.h"
#include "platform/clock/clock.h"

namespace qor::connectors::modem {

namespace fs = platform::fs;

std::size_t LogMemo::Append(std::string line) {
  std::size_t removed = 0;
  // Tested before the new line counts, so the text may pass the limit until the next call. At
  // 16010, a second line of 50 characters takes 52 off with its CR LF, leaving 15958 and one line
  // removed.
  while (length_ > kLimit && lines_.size() > 1) {
    length_ -= lines_[1].size() + 2;
    lines_.erase(lines_.begin() + 1);
    ++removed;
  }
  length_ += line.size() + 2;
  lines_.push_back(std::move(line));
  return removed;
}

void LogMemo::Clear() {
  lines_.clear();
  length_ = 0;
}

std::string LogMemo::Text() const {
  std::string text;
  text.reserve(length_);
  for (const std::string& l : lines_) text += l + "\r\n";
  return text;
}

std::string ModemLogLine(std::string_view text) {
  platform::clock::LocalTime t = platform::clock::LocalNow();
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d> ", t.hour, t.minute, t.second);
  return stamp + std::string(text);
}

void ModemLog::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(mu_);
  sink_ = std::move(sink);
}

void ModemLog::SetPath(std::string path) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = std::move(path);
}

void ModemLog::Write(std::string_view text) {
  std::string line = ModemLogLine(text);
  Sink sink;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (file_.IsOpen()) file_.Write(line + "\r\n");
    // Calling a copy outside the lock lets the sink log in turn or be replaced without a deadlock.
    sink = sink_;
  }
  if (sink) sink(line);
}

bool ModemLog::IsOpen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return file_.IsOpen();
}

bool ModemLog::Open() {
  std::string path;
  int rc;
  {
    std::lock_guard<std::mutex> lock(mu_);
    path = path_;
    file_.Close();
    rc = fs::Open(path, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &file_);
    if (rc == fs::kOk) rc = file_.SeekEnd();
  }
  if (rc == fs::kOk) return true;
  if (rc == fs::kFileNotFound) {
    TextFile created(path);
    // It is handed this log, so the mutex must be free here: a Write from inside would lock it
    // again.
    if (CreateTextFile(created, *this, fs::Share::kDenyAll) != 0) return false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      file_ = std::move(created.file_);
    }
    Write("New log file created");
    return true;
  }
  Write("Log file could not be opened. Session aborted!");
  return false;
}

void ModemLog::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  file_.Close();
}

}  // namespace qor::connectors::modem
