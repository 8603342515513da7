/*
 * Builds the log lines of the service programs and wraps the platform's file, single-instance and
 * error-text calls. Print, PrintF and VPrintF run the BeforeLine hook, test the level and hand the
 * text to Write, which stamps it, ends it with CR LF and sends it to file and console under mu_. A
 * failing file routine goes through FileFailure, which logs first and then, in the usual form,
 * throws ServiceExit. The mutexes are not recursive, so hooks and handlers are copied out and
 * called with no lock held, while LogFileReady and LocalNow expect mu_ to be held already.
 */
#include "transports/common/service.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/console/console.h"
#include "platform/kernel/kernel.h"

namespace qor::transports {

namespace fs = platform::fs;

namespace {

// Tries a stack buffer first, since vsnprintf returns the full length the text needs. A text of
// 511 bytes fits with its NUL; one of 512 takes a second pass into a string of 513 bytes, cut back
// to 512 afterwards. An encoding error gives an empty text.
std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up the list it is given and a long text needs two passes, so each pass gets its
  // own copy.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(n);
  return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

bool ReportFileFailures(ServiceLog& log) { return log.FileFailureForm() == FileFailures::kReport; }

// Logs a failed file routine and, in the usual form, takes the error exit.
void FileFailure(ServiceLog& log, int index, const std::string& what, int code) {
  // Logged before the throw, because the exit carries the thread index and a plain 1, not the
  // platform's code or its text.
  log.PrintF(index, 0, "%s: %s (%d)", what.c_str(), fs::DosCodeText(code).c_str(), code);
  if (!ReportFileFailures(log)) ExitOnError(index, 1);
}

// textSize is the length of the caller's text without the prefix, so a line break is looked for in
// the text alone. With the text "\n" the byte before the LF belongs to the prefix, and CR is
// inserted without looking at it.
void EndLine(std::string& line, std::size_t textSize) {
  std::size_t n = line.size();
  bool endsLf = textSize > 0 && line[n - 1] == '\n';
  if (endsLf) {
    if (textSize < 2 || line[n - 2] != '\r') line.insert(n - 1, 1, '\r');
  } else {
    line += "\r\n";
  }
}

}  // namespace

// The same index can mean different threads: 30 gives [LT] for the receiver but [30] for the
// sender, and kOther has numbers throughout. Padding keeps single-digit tags as wide as the
// lettered ones.
std::string ServiceLogTag(ServiceProgram program, int index) {
  if (program == ServiceProgram::kSmtpRecv) {
    if (index == recv_index::kMain) return "[MA] ";
    if (index == recv_index::kListener) return "[LT] ";
  } else if (program == ServiceProgram::kSmtpSend) {
    if (index == send_index::kMain) return "[MA] ";
    if (index == send_index::kQueue) return "[LI] ";
    if (index == send_index::kFinger) return "[FI] ";
  }
  return Format("[%2d] ", index);
}

std::string FormatServiceLogLine(std::string_view tag, const platform::clock::LocalTime& t,
                                 std::string_view text) {
  std::string line(tag);
  line += Format("%d-%02d-%02d %02d.%02d ", t.year, t.month, t.day, t.hour, t.minute);
  line += text;
  EndLine(line, text.size());
  return line;
}

std::string FormatTimeOfDayLogLine(const platform::clock::LocalTime& t, std::string_view text) {
  std::string line = Format("%02d.%02d.%02d ", t.hour, t.minute, t.second);
  line += text;
  EndLine(line, text.size());
  return line;
}

// ---- the log ---------------------------------------------------------------

void ServiceLog::Configure(Config config) {
  std::lock_guard<std::mutex> lock(mu_);
  // Makes the next line open the file named by the new configuration; left open, LogFileReady
  // would keep using the old file for as long as its old name leads to it.
  logFile_.Close();
  offsetQuarter_ = -1;
  config_ = std::move(config);
  debugLevel_ = config_.debugLevel;
}

ServiceProgram ServiceLog::Program() {
  std::lock_guard<std::mutex> lock(mu_);
  return config_.program;
}

FileFailures ServiceLog::FileFailureForm() {
  std::lock_guard<std::mutex> lock(mu_);
  return config_.fileFailures;
}

void ServiceLog::SetDebugLevel(int level) {
  std::lock_guard<std::mutex> lock(mu_);
  config_.debugLevel = level;
  debugLevel_ = level;
}

// The hook is copied under the lock and called after it, so a slow hook does not hold up other
// threads' lines and one that asks for Program() does not deadlock.
void ServiceLog::BeforeLine() {
  std::function<void()> before;
  {
    std::lock_guard<std::mutex> lock(mu_);
    before = config_.beforeEachLine;
  }
  // Keeps the dial-up line up, also for lines the filter drops.
  if (before) before();
}

void ServiceLog::Print(int index, int level, std::string_view text) {
  BeforeLine();
  if (!Enabled(level)) return;
  Write(index, level, text);
}

bool ServiceLog::LogFileReady() {
  if (logFile_.IsOpen()) {
    // Removed or replaced by someone else: the lines go to the new file.
    if (logFile_.IsStillAt(logPath_)) return true;
    logFile_.Close();
  }
  // Resolved once per open; later checks use the name found.
  logPath_ = fs::kOwnNameMark + fs::NativePath(config_.logFile);
  // Shared with every other open, so that others read (or empty) the log at
  // any time; appending makes each line one write at the true end.
  if (fs::Open(logPath_, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kOpenAlways,
               &logFile_) != fs::kOk) {
    return false;
  }
  // Without append mode a write would land at this handle's own offset, over lines that others
  // added or past the end of a log they emptied. Closing here means the next line tries the whole
  // open again.
  if (logFile_.SetAppend() != fs::kOk) {
    logFile_.Close();
    return false;
  }
  return true;
}

platform::clock::LocalTime ServiceLog::LocalNow() {
  const std::int64_t ms = platform::clock::Current().NowMillis();
  // Rounds down for times before 1970 too, where plain division would round towards zero: -1 ms
  // gives -((1 + 999) / 1000) = -1 s, and the hundredths below become (-1 + 1000) / 10 = 99
  // instead of a negative number.
  const std::int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  const std::int64_t quarter = sec >= 0 ? sec / 900 : -((-sec + 899) / 900);
  if (quarter != offsetQuarter_) {
    offsetMinutes_ = platform::clock::UtcOffsetMinutes(sec);
    offsetQuarter_ = quarter;
  }
  platform::clock::LocalTime t = platform::clock::ToUtc(sec + std::int64_t{offsetMinutes_} * 60);
  t.hundredths = static_cast<int>((ms - sec * 1000) / 10);
  return t;
}

// Callers have already tested the level. The time is taken under the same lock as the write, so
// lines are stamped in the order they are written and no other thread's line falls between.
void ServiceLog::Write(int index, int level, std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  const platform::clock::LocalTime now = LocalNow();
  std::string line = config_.lineForm == LineForm::kTimeOfDay
                         ? FormatTimeOfDayLogLine(now, text)
                         : FormatServiceLogLine(ServiceLogTag(config_.program, index), now, text);
  // A log that cannot be opened is skipped. The line goes in one write and
  // is not synced unless asked: a log line is no reason to wait for the disk.
  if (level != -1 && !config_.logFile.empty() && LogFileReady()) {
    if (logFile_.Write(line) != fs::kOk) {
      logFile_.Close();   // tried afresh with the next line
    } else if (config_.writeThrough) {
      logFile_.Sync();
    }
  }
  if (config_.toConsole) platform::console::Write(line);
}

void ServiceLog::PrintF(int index, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintF(index, level, format, args);
  va_end(args);
}

void ServiceLog::VPrintF(int index, int level, const char* format, va_list args) {
  BeforeLine();
  // Formatted only when it is written.
  if (!Enabled(level)) return;
  Write(index, level, VFormat(format, args));
}

// ---- file routines -------------------------------------------------------------

fs::File FileOpen(ServiceLog& log, int index, std::string_view path, int mode) {
  fs::File file;
  // Mode 2 writes, and empties an existing file as it opens; any other value reads.
  bool writing = mode == 2;
  int rc = writing ? fs::Open(path, fs::Access::kWrite, fs::Share::kDenyAll,
                              fs::Disposition::kCreateAlways, &file)
                   : fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll,
                              fs::Disposition::kOpenExisting, &file);
  if (rc != fs::kOk) {
    FileFailure(log, index,
                Format("Error opening file (%.*s) for %s", static_cast<int>(path.size()),
                       path.data(), writing ? "writing" : "reading"),
                rc);
    file = fs::File();
  }
  return file;
}

void FileClose(ServiceLog& log, int index, fs::File& file) {
  int rc = file.Close();
  if (rc != fs::kOk) FileFailure(log, index, "Could not close file", rc);
}

int FileReadLine(ServiceLog& log, int index, std::string& buffer, std::size_t max, fs::File& file) {
  buffer.clear();
  if (max == 0) return 0;
  // Reads ahead in chunks and seeks back to just after the line, so the
  // handle is left where a byte-at-a-time reader would leave it.
  std::int64_t start = 0;
  int rc = file.Tell(&start);
  if (rc != fs::kOk) {
    FileFailure(log, index, "Error reading from file", rc);
    return 0;
  }
  char chunk[4096];
  bool ended = false;
  while (buffer.size() < max && !ended) {
    std::size_t want = std::min(sizeof chunk, max - buffer.size());
    std::size_t got = 0;
    rc = file.Read(chunk, want, &got);
    if (rc != fs::kOk) {
      // Reported; what was read so far is the line, and the next call reads on.
      FileFailure(log, index, "Error reading from file", rc);
      break;
    }
    if (got == 0) break;
    std::size_t take = got;
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        take = i + 1;
        ended = true;
        break;
      }
    }
    buffer.append(chunk, take);
    if (take < got) break;
  }
  // For "one\r\ntwo\r\nrest" read from offset 0 with room to spare, the chunk takes all 14 bytes,
  // the line is 5 of them, and this puts the handle back at 5.
  rc = file.Seek(start + static_cast<std::int64_t>(buffer.size()));
  if (rc != fs::kOk) {
    FileFailure(log, index, "Error reading from file", rc);
    // A handle that cannot be put back after the line cannot be read on.
    return 0;
  }
  return buffer.empty() ? 0 : 1;
}

// Touches the final LF alone: "a\nb" goes out as it is, and a text without an LF gets none, so a
// line can be written in pieces.
int FileWriteLine(ServiceLog& log, int index, std::string& text, fs::File& file) {
  std::size_t n = text.size();
  if (n > 0 && text[n - 1] == '\n' && (n < 2 || text[n - 2] != '\r')) text.insert(n - 1, 1, '\r');
  int rc = file.Write(text);
  if (rc == fs::kOk) return 1;
  if (!ReportFileFailures(log)) FileFailure(log, index, "Error writing to file", rc);
  // The reporting form shows a write failure on the console only.
  platform::console::Write(Format("Error writing to file: %s (%d)\r\n", fs::DosCodeText(rc).c_str(), rc));
  return 0;
}

int FileRename(ServiceLog& log, int index, std::string_view oldName, std::string_view newName) {
  int rc = fs::RenameNoReplace(oldName, newName);
  if (rc == fs::kOk) return 1;
  // Comes before the failure path, so that a taken name is an answer and not an error. In the
  // reporting form 0 also follows a logged failure, so the result alone does not tell the two
  // apart.
  if (rc == fs::kFileExists) return 0;
  FileFailure(log, index, "Could not rename file", rc);
  return 0;
}

void FileDelete(ServiceLog& log, int index, std::string_view path) {
  int rc = fs::Remove(path);
  if (rc != fs::kOk) FileFailure(log, index, "Could not remove file", rc);
}

// ---- single instance -------------------------------------------------------------

RunningInstance::RunningInstance() = default;

RunningInstance::~RunningInstance() { Release(); }

int RunningInstance::Restore(std::string_view title) {
  std::unique_ptr<platform::kernel::SingleInstance> previous;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Asking again for the title already held must stop here: a second Acquire would be refused,
    // and this program would send "restore" to itself.
    if (owner_ && owner_->Title() == title) return 1;
    auto owner = std::make_unique<platform::kernel::SingleInstance>();
    if (!owner->Acquire(title)) {
      platform::kernel::SendToInstance(title, "restore");
      return 0;
    }
    // Looks up handler_ for each message, so SetHandler may come after Restore; a message that
    // finds no handler is dropped. Calling the copy outside the lock lets the handler itself call
    // SetHandler.
    owner->Listen([this](const std::string& message) {
      std::function<void(const std::string&)> handler;
      {
        std::lock_guard<std::mutex> l(mu_);
        handler = handler_;
      }
      if (handler) handler(message);
    });
    previous = std::move(owner_);
    owner_ = std::move(owner);
  }
  // Stopped outside the lock: its listener thread may be waiting for it.
  if (previous) previous->Stop();
  return 1;
}

void RunningInstance::Release() {
  std::unique_ptr<platform::kernel::SingleInstance> owner;
  {
    std::lock_guard<std::mutex> lock(mu_);
    owner = std::move(owner_);
  }
  // Stopped outside the lock: its listener thread may be waiting for it.
  if (owner) owner->Stop();
}

void RunningInstance::SetHandler(std::function<void(const std::string& message)> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

// ---- error texts -------------------------------------------------------------------

void LogSystemError(ServiceLog& log, int index, int level) {
  // The platform keeps the errno of its last failing call on this thread.
  int err = fs::LastErrno();
  std::string text = fs::ErrnoText(err);
  if (text.size() > 255) text.resize(255);
  log.PrintF(index, level, "(%d) %s", err, text.c_str());
}

std::string WinsockErrorText(ServiceProgram program, int socketError) {
  struct Row {
    int code;
    bool recvOnly;
    const char* text;
  };
  static const Row kRows[] = {
      {10036, false, "WSA:Outstanding blocking call"},
      {10047, true, "WSA:Protocol family not supported!"},
      {10048, false, "WSA:Address already in use!"},
      {10049, true, "WSA:Can not bind to this address (or port)!"},
      {10050, false, "WSA:Network is down!"},
      {10051, false, "WSA:Network is unreachable!"},
      {10052, false, "WSA:Network dropped connection on reset!"},
      {10053, false, "WSA:Connection aborted!"},
      {10054, false, "WSA:Connection reset by peer!"},
      {10057, false, "WSA:Socket closed by peer!"},
      {10060, false, "WSA:Connection timed out!"},
      {10061, false, "WSA:Connection refused!"},
      {10064, false, "WSA:Remote host is down!"},
      {10065, false, "WSA:No route to host!"},
      {10093, false, "WSA:Nothing initialized"},
  };
  for (const Row& row : kRows) {
    if (row.code != socketError) continue;
    // Leaves the loop for the numbered text: 10047 names the protocol family for the receiver but
    // gives "WSA:Socket error (10047)" for the sender.
    if (row.recvOnly && program != ServiceProgram::kSmtpRecv) break;
    return row.text;
  }
  return Format("WSA:Socket error (%d)", socketError);
}

void LogWinsockError(ServiceLog& log, int index, int socketError) {
  log.PrintF(index, 0, "%s", WinsockErrorText(log.Program(), socketError).c_str());
}

// Closes the gaps in place: out cannot pass the read position, so no byte is overwritten before it
// is read. Reading as unsigned char makes bytes from 0x80 up compare as 128 to 255.
void RemoveBlanks(std::string& text) {
  std::size_t out = 0;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c >= 0x80) continue;
    text[out++] = static_cast<char>(c);
  }
  text.resize(out);
}

// ---- the error exit --------------------------------------------------------------------

void ExitOnError(int index, int code) { throw ServiceExit(index, code); }

// The receiver's listener gets the same message as its main thread. The sender's finger thread has
// no case of its own and gives "Thread 7 ended by error!". With no default label, the compiler can
// warn when a program is added to the enum.
std::string ServiceExitMessage(ServiceProgram program, int index) {
  switch (program) {
    case ServiceProgram::kSmtpRecv:
      if (index == recv_index::kMain || index == recv_index::kListener) {
        return "Program ended by error";
      }
      return Format("Thread %d ended by error", index);
    case ServiceProgram::kSmtpSend:
      if (index == send_index::kMain) return "Program ended by error";
      if (index == send_index::kQueue) return "Thread ended by error, starting new thread";
      return Format("Thread %d ended by error!", index);
    case ServiceProgram::kOther:
      break;
  }
  return "Program ended by error";
}

void LogServiceExit(ServiceLog& log, const ServiceExit& exit) {
  if (exit.Code() == -1) return;
  log.PrintF(exit.Index(), 0, "%s", ServiceExitMessage(log.Program(), exit.Index()).c_str());
}

}  // namespace qor::transports
