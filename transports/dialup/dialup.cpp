/*
 * Brings a dial-up entry up, or hangs a line up, and reports a dial's verdict through files.
 * RunDialUp clears the old verdict, then hangs up, accepts an entry already connected, or passes
 * on to DialEntry. That takes the named mutex, looks at the line again and only then dials. The
 * notifier hands the first final report to the waiting run through a shared DialOutcome. A
 * connected line and a failed dial both return 1, so only the files tell them apart.
 */
#include "transports/dialup/dialup.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/ui.h"
#include "platform/text/text.h"

namespace qor::transports::dialup {

namespace fs = platform::fs;
namespace kernel = platform::kernel;
namespace ras = platform::ras;

namespace {

constexpr const char* kOkFile = "dialup.ok";
constexpr const char* kErrFile = "dialup.err";
constexpr std::size_t kMaxErrorText = 2000;
constexpr std::size_t kMaxConnections = 16;

std::string ResultPath(const DialUpOptions& o, const char* name) {
  return o.resultDir.empty() ? std::string(name) : fs::Join(o.resultDir, name);
}

void WriteOk(const DialUpOptions& o) { fs::WriteFileAtomic(ResultPath(o, kOkFile), ""); }

void WriteErr(const DialUpOptions& o, std::string text) {
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  fs::WriteFileAtomic(ResultPath(o, kErrFile), text);
}

// The active connection of our entry (handle 0 when none).
ras::Handle FindOwn(ras::Library& lib, std::string_view entry) {
  std::vector<ras::Connection> active;
  lib.EnumConnections(&active, kMaxConnections);
  for (const ras::Connection& c : active)
    if (platform::text::EqualsNoCase(c.entry, entry)) return c.handle;
  return 0;
}

// What the dial's notifier reports.
struct DialOutcome {
  std::mutex mu;
  bool finished = false;
  unsigned state = 0;
  unsigned error = 0;
  kernel::Event done{true, false};
};

enum class LineState { kNone, kConnected, kConnecting, kDown };

// A failed status query counts as no line, so a connection that vanished after it was listed is
// dialled without a hang-up. An error outranks the state: connected with an error is kDown.
LineState StateOf(ras::Library& lib, ras::Handle h) {
  if (h == 0) return LineState::kNone;
  unsigned state = 0, error = 0;
  if (lib.GetConnectStatus(h, &state, &error) != 0) return LineState::kNone;
  if (error != 0 || state == ras::kStateDisconnected) return LineState::kDown;
  if (state == ras::kStateConnected) return LineState::kConnected;
  return LineState::kConnecting;
}

int DialEntry(const DialUpCommand& cmd, ras::Library& lib, const DialUpOptions& o) {
  if (cmd.userWithoutPassword)
    platform::ui::MessageBox("Must have a password for user name on command line!", "DialUp",
                             platform::ui::Icon::kStop, platform::ui::Buttons::kOk);
  if (cmd.entry.size() > kMaxField || cmd.user.size() > kMaxField || cmd.password.size() > kMaxField) {
    WriteErr(o, "Entry, user name or password longer than 256 characters.");
    return 1;
  }
  kernel::NamedMutex mutex;
  if (!mutex.Open("QOR_RAS_DIALUP")) {
    WriteErr(o, "Could not create syncronizing object.");
    return 1;
  }
  if (mutex.Wait(o.mutexWaitMs) != kernel::WaitResult::kObtained) {
    WriteErr(o, "Wait failure/Timeout waiting for Ras");
    return 1;
  }
  // Declared after the mutex and so destroyed before it: each return below releases it, and it
  // stays held until the dial has its verdict.
  struct Release {
    kernel::NamedMutex& m;
    ~Release() { m.Release(); }
  } release{mutex};

  // Another program may have brought our line up, or be bringing it up.
  ras::Handle own = FindOwn(lib, cmd.entry);
  // mutexWaitMs is spent a second time here: with the default 60000 a run may wait about 60 s for
  // the mutex and 60 s more for a line still connecting, before its own dial.
  std::int64_t settleEnd = platform::clock::MonotonicMillis() + o.mutexWaitMs;
  while (StateOf(lib, own) == LineState::kConnecting && platform::clock::MonotonicMillis() < settleEnd)
    platform::clock::Sleep(250);
  switch (StateOf(lib, own)) {
    case LineState::kConnected:
      WriteOk(o);
      return 1;
    case LineState::kNone:
      break;
    default:
      lib.HangUp(own);
      break;
  }

  ras::DialParams params{cmd.entry, "", "*", cmd.user, cmd.password, "*"};
  // The notifier runs on the dial's own thread and may still run after this
  // run has given up (or be inside Set when the wait returns), so what it
  // touches is owned jointly, not by this frame.
  auto outcome = std::make_shared<DialOutcome>();
  ras::Handle handle = 0;
  unsigned rc = lib.Dial(
      params,
      [outcome](unsigned state, unsigned error) {
        // Progress reports stop here. An error in any state, or a plain connected or disconnected,
        // is final.
        if (error == 0 && state != ras::kStateConnected && state != ras::kStateDisconnected) return;
        {
          std::lock_guard<std::mutex> lock(outcome->mu);
          if (outcome->finished) return;
          outcome->finished = true;
          outcome->state = state;
          outcome->error = error;
        }
        outcome->done.Set();
      },
      &handle);
  if (rc != 0) {
    WriteErr(o, lib.ErrorString(rc));
    return 1;
  }
  bool answered = outcome->done.Wait(o.dialWaitMs);
  unsigned state, error;
  {
    // A report can still arrive between the timeout and this lock. answered stays false then, so
    // the verdict is a timeout and the line is hung up even if it had just connected.
    std::lock_guard<std::mutex> lock(outcome->mu);
    outcome->finished = true;   // a late notifier changes nothing
    state = outcome->state;
    error = outcome->error;
  }
  if (answered && error == 0 && state == ras::kStateConnected) {
    WriteOk(o);
    return 1;
  }
  lib.HangUp(handle);
  // A disconnect reported with error 0 brings no code to explain it, so kErrorNoAnswer supplies
  // the text.
  if (!answered)
    WriteErr(o, "RAS timeout.");
  else
    WriteErr(o, lib.ErrorString(error != 0 ? error : ras::kErrorNoAnswer));
  return 1;
}

}  // namespace

DialUpCommand ParseDialUpCommandLine(std::string_view line) {
  DialUpCommand cmd;
  if (line == "h") {
    cmd.hangUp = true;
    return cmd;
  }
  // Cuts the first word off line and tells whether a blank followed it. For "Provider joe" the
  // entry gives true and the user false, so the password is not read.
  auto word = [&](std::string* out) {
    std::size_t blank = line.find(' ');
    *out = std::string(line.substr(0, blank));
    bool more = blank != std::string_view::npos;
    line = more ? line.substr(blank + 1) : std::string_view();
    return more;
  };
  if (word(&cmd.entry) && word(&cmd.user)) word(&cmd.password);
  cmd.userWithoutPassword = !cmd.user.empty() && cmd.password.empty();
  return cmd;
}

int RunDialUp(std::string_view commandLine, ras::Library& lib, const DialUpOptions& o) {
  // A verdict left by an earlier run must never be read as this run's.
  fs::Remove(ResultPath(o, kOkFile));
  fs::Remove(ResultPath(o, kErrFile));

  DialUpCommand cmd = ParseDialUpCommandLine(commandLine);
  // Hangs up the first connection listed, whatever its entry, and writes no verdict file. The
  // result is HangUp's own code, or 0 when no line was listed.
  if (cmd.hangUp) {
    std::vector<ras::Connection> active;
    lib.EnumConnections(&active, 1);
    if (active.empty()) return 0;
    return static_cast<int>(lib.HangUp(active.front().handle));
  }

  // Only our own entry, connected, is success; a line found down is hung up
  // and dialled again.
  ras::Handle own = FindOwn(lib, cmd.entry);
  // This look needs no mutex, so a line already up is answered without waiting for another run.
  // One still connecting goes on to DialEntry, which gives it time to settle.
  switch (StateOf(lib, own)) {
    case LineState::kConnected:
      WriteOk(o);
      return 1;
    case LineState::kDown:
      lib.HangUp(own);
      break;
    default:
      break;
  }
  return DialEntry(cmd, lib, o);
}

}  // namespace qor::transports::dialup
