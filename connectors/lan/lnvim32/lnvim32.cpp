/*
 * Runs Notes mail as a console program on two threads: one moves mail in cycles, the other watches
 * the keyboard, the stop request and the OUT folder. RunLnVim32 reads the settings, checks the
 * folders, clears leftovers and opens the VIM session before RunCycles takes over. Between cycles
 * the main thread blocks in WaitForWork until the watch sets an event or the time is up. The
 * threads share atomic flags, two events and a mutex-guarded set of kept files. The watch is
 * joined before the session is closed.
 */
#include "connectors/lan/lnvim32/lnvim32.h"

#include <system_error>

#include "connectors/lan/common/queue_files.h"
#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transports/common/console_service.h"
#include "transports/common/service.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;
namespace console = platform::console;

// ---- settings ---------------------------------------------------------------

Ln32Settings ReadLn32Settings(const transports::ModuleSettings& ini) {
  Ln32Settings s;
  s.dir = ini.Text("DIR", s.dir);
  s.qor = ini.Text("QOR", s.qor);
  // The last argument caps the length: a PW of 40 characters comes back as its first 31.
  s.pw = ini.Text("PW", "", 31);
  // Only OFF, in either case, turns receiving off; RECEIVE=NO leaves it on.
  s.receive = !platform::text::EqualsNoCase(ini.Text("RECEIVE", "ON"), "OFF");
  s.names = ini.Text("NAMES", s.names);
  // NAMES has to be read first, since its value is the fallback here: NAMES=A.NSF,B.NSF alone sets
  // both.
  s.syncNames = ini.Text("SYNCNAMES", s.names);
  s.rtfFile = ini.Text("RTFFILE", s.rtfFile);
  s.interval = ini.Int("INT", 1);
  s.debugLevel = ini.Int("DEBUGLEVEL", 1);
  return s;
}

int WaitMinutes(int interval) { return interval <= 0 ? 10 : interval; }

bool Ln32RoutingMatches(std::string_view recipient, std::string_view entry) {
  auto squeeze = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out;
  };
  const std::string r = squeeze(recipient), e = squeeze(entry);
  // An empty string is a prefix of everything, so without this test a blank recipient would match
  // whatever entry it met.
  if (r.empty() || e.empty()) return r == e;
  return r.starts_with(e) || e.starts_with(r);
}

// Size and time count along with the name, so a file rewritten under its old name is a new stamp
// to the key watch.
std::set<FileStamp> OutboundStamps(const std::string& outDir) {
  std::set<FileStamp> stamps;
  for (const fs::DirEntry& e : fs::FindFiles(outDir, "*.TXT"))
    if (!e.is_directory) stamps.insert({e.name, e.size, e.mtime});
  return stamps;
}

// The callback keeps this object's address, so the object must stay where it is while directory_
// may log. The session is borrowed: the caller closes it.
LnVim32::LnVim32(Ln32Settings settings, transports::ServiceLog& log, vim::Vim& vim, vim::Handle session)
    : settings_(std::move(settings)),
      log_(log),
      vim_(vim),
      session_(session),
      directory_(vim, NotesConnector::kLnVim32, [this](const std::string& line) { Log(line); }) {}

std::string LnVim32::Dir(std::string_view name) const { return fs::Join(settings_.dir, name); }

// ---- the key watch ------------------------------------------------------------

KeyWatch::KeyWatch(std::string outDir, KeySource keys, StopCheck stop)
    : outDir_(std::move(outDir)), keys_(std::move(keys)), stop_(std::move(stop)) {}

// Destroying a std::thread that is still joinable ends the program, so the join happens here too;
// a second Stop finds nothing to join.
KeyWatch::~KeyWatch() { Stop(); }

void KeyWatch::Start() { thread_ = std::thread([this] { Run(); }); }

// quit_ is set before the event, so a nap cut short by it finds the flag at the next loop test.
void KeyWatch::Stop() {
  quit_ = true;
  wake_.Set();
  if (thread_.joinable()) thread_.join();
}

void KeyWatch::SetKept(std::set<FileStamp> kept) {
  std::lock_guard<std::mutex> lock(mu_);
  kept_ = std::move(kept);
}

// waiting_ goes up before wake_ is set, or the woken watch would find no wait and nap again. work_
// stays set until cleared here, so an end signalled during a cycle makes the next wait return at
// once.
bool KeyWatch::WaitForWork(std::int64_t seconds) {
  waiting_ = true;
  wake_.Set();
  bool got = work_.Wait(seconds * 1000);
  waiting_ = false;
  work_.Reset();
  return got;
}

void KeyWatch::Nap(std::int64_t ms) {
  wake_.Wait(ms);
  wake_.Reset();
}

// The folder is listed before the lock is taken, so SetKept is not held up by the disk. Files that
// have gone from OUT do not count.
bool KeyWatch::NewOutboundFile() {
  std::set<FileStamp> now = OutboundStamps(outDir_);
  std::lock_guard<std::mutex> lock(mu_);
  for (const FileStamp& f : now)
    if (!kept_.contains(f)) return true;
  return false;
}

void KeyWatch::Run() {
  while (!quit_) {
    // Tested ahead of waiting_, so a stop is noticed during a cycle as well; the cycle still
    // finishes, because RunCycles looks at Ending only between cycles. end_ is set before work_ so
    // that the released main thread sees it.
    if (stop_ && stop_()) {
      end_ = true;
      work_.Set();
      return;
    }
    if (!waiting_) {
      // Keys wait while a cycle runs; the start of a wait wakes this nap.
      Nap(5000);
      continue;
    }
    int key = keys_ ? keys_() : -1;
    if (key == console::kEsc) {
      end_ = true;
      work_.Set();
      return;
    }
    if (key == 13) work_.Set();
    if (key < 0) Nap(1000);
    // The nap above may have outlasted the wait, so both flags are read again before the folder is
    // searched.
    if (quit_ || !waiting_) continue;
    // A file the last cycle left (one it could not take) does not end the
    // wait; only a new one does.
    if (NewOutboundFile()) {
      work_.Set();
      // Without this pause the loop would list the folder and set the event over and over until
      // the main thread ends its wait.
      Nap(1000);
    }
  }
}

// ---- the program ----------------------------------------------------------------

namespace {

void Console(const std::string& line) { console::Write(line + "\n"); }

transports::ServiceIdentity Identity() {
  transports::ServiceIdentity id;
  id.title = "LNVIM32";
  id.logName = "LNVIM32.LOG";
  id.section = "NOTES";
  id.singleInstance = false;
  return id;
}

}  // namespace

namespace {

// The connector's log: time of day, DEBUGLEVEL, written through, and open
// only while a cycle runs; file failures are reported and the work goes on.
transports::ServiceLog::Config ConnectorLog(transports::ServiceLog& serviceLog, const Ln32Settings& s) {
  // Starting from the configuration in force keeps the fields not set below.
  transports::ServiceLog::Config log = serviceLog.GetConfig();
  log.lineForm = transports::LineForm::kTimeOfDay;
  log.fileFailures = transports::FileFailures::kReport;
  log.writeThrough = true;
  log.debugLevel = s.debugLevel;
  log.logFile.clear();
  return log;
}

// What a run that was ended left in the folders goes; the log says what.
void SweepAtStart(transports::ServiceLog& serviceLog, const Ln32Settings& s, transports::ServiceLog::Config& log,
                  const std::string& logPath) {
  Leftovers what;
  what.inDir = {"*.$$$", "QOR*.TMP", "VIM_EXP.TMP"};
  what.attachments = {"ATT*.TMP", "RTF*.TMP"};
  what.messages = "QOR*.TMP";
  const std::string line = SweepLogLine(SweepLeftovers(s.dir, what, platform::clock::Now()));
  // With nothing swept the log file is not opened at all.
  if (line.empty()) return;
  log.logFile = logPath;
  serviceLog.Configure(log);
  serviceLog.Print(0, 0, line);
  log.logFile.clear();
  serviceLog.Configure(log);
}

// VIM initialised and the gateway session open; false (VIM ended again)
// when either failed.
bool StartVim(vim::Vim& vim, const Ln32Settings& s, vim::Handle* session) {
  Console("         Mail router database: " + s.qor);
  if (vim.VIMINITIALIZE() != vim::kOk) {
    Console("         Could not initialize VIM");
    return false;
  }
  Console("         Initialized VIM");
  vim::Status st = vim.VIMOPENGATEWAYSESSION("", "", s.pw, 100, 18, session);
  if (st != vim::kOk) {
    Console("         Logon to VIM failed: " + std::to_string(st) + " " + vim::StatusText(st));
    vim.VIMTERMINATE();
    return false;
  }
  return true;
}

// The cycles until Esc or a stop request: the log open for each one, mail
// both ways, then the wait.
void RunCycles(transports::ServiceLog& serviceLog, LnVim32& link, KeyWatch& keys, int minutes,
               transports::ServiceLog::Config& log, const std::string& logPath) {
  while (!keys.Ending()) {
    fs::File probe;
    // The probe only finds out whether the log can be opened for writing, and is closed before the
    // log takes the path. On failure the cycle still runs, without a log file.
    if (fs::Open(logPath, fs::Access::kReadWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenAlways, &probe) ==
        fs::kOk) {
      probe.Close();
      Console("         Opened log file " + logPath);
      log.logFile = logPath;
    } else {
      Console("         Error opening log file " + logPath);
      log.logFile.clear();
    }
    serviceLog.Configure(log);
    Console("         Session of LNVIM32 started.");
    Console("         Notes mail both ways; Enter runs the next cycle now, Esc ends the program.");
    Console("         Release 3.1 Build 101");
    link.ExportMessages();
    link.ImportMessages();
    // Taken after the import, so a message that could not go is among the kept files and does not
    // start cycle after cycle.
    keys.SetKept(OutboundStamps(link.Dir("OUT")));
    Console("         Waiting " + std::to_string(minutes) + " minutes");
    log.logFile.clear();
    serviceLog.Configure(log);
    // The cast comes before the multiplication, so a large INT is multiplied in 64 bits.
    keys.WaitForWork(static_cast<std::int64_t>(minutes) * 60);
  }
}

}  // namespace

int RunLnVim32(const std::vector<std::string>& args) {
  transports::ConsoleService service(Identity());
  const std::string home = transports::ConsoleService::WorkingDirectory(args);
  std::optional<std::string> ini = transports::FindSettingsFile(home, {"QORLN.INI", "QOR3.INI"});
  if (!ini) {
    Console("Error opening INI file");
    return 0;
  }
  transports::ModuleSettings settings;
  settings.Load(*ini, "NOTES");
  const Ln32Settings s = ReadLn32Settings(settings);
  service.Init(s.dir, s.qor, s.debugLevel);
  const std::string logPath = fs::Join(s.dir, "LNVIM32.LOG");
  transports::ServiceLog::Config log = ConnectorLog(service.Log(), s);
  service.Log().Configure(log);

  // Without its folders the connector would move nothing and log nowhere:
  // it says so, on the console and in the log of its home directory.
  if (std::string missing = MissingFolders(s.dir); !missing.empty()) {
    log.logFile = fs::Join(home, "LNVIM32.LOG");
    service.Log().Configure(log);
    service.Log().Print(0, 0, missing + " (DIR= of [NOTES])");
    return 0;
  }
  SweepAtStart(service.Log(), s, log, logPath);

  vim::Vim vim(vim::Flavour::kNotes);
  vim::Handle session = 0;
  if (!StartVim(vim, s, &session)) return 0;
  LnVim32 link(s, service.Log(), vim, session);
  KeyWatch keys(
      link.Dir("OUT"),
      [&service] {
        // The callback may not run; the -1 then tells the watch that there is no key.
        int key = -1;
        service.PollKey([&key](int k) { key = k; });
        return key;
      },
      [] { return platform::kernel::StopSignalled(); });
  try {
    keys.Start();
  } catch (const std::system_error&) {
    Console("Could not create thread");
    vim.VIMCLOSESESSION(session);
    vim.VIMTERMINATE();
    return 0;
  }
  RunCycles(service.Log(), link, keys, WaitMinutes(s.interval), log, logPath);
  keys.Stop();
  vim.VIMCLOSESESSION(session);
  vim.VIMTERMINATE();
  return 0;
}

}  // namespace qor::connectors::lan
