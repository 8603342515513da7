// The simulated dial-up backend. Each process keeps its own dials in
// progress; the connections and per-entry dial counts live in a small state
// file in the runtime directory, so every process sees the same line.
#include "platform/ras/ras.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/text/text.h"

namespace qor::platform::ras {

namespace {

constexpr int kLoadFailed = 101;
constexpr unsigned kErrorInvalidParameter = 87;
constexpr unsigned kErrorBufferTooSmall = 603;
// The state a dial is in while the far end has not answered, and the one a
// failure is reported in.
constexpr unsigned kStateDialing = 0;
constexpr unsigned kStateConnectDevice = 2;

// Processes share the line only because they all use these two fixed names, the mutex to take
// turns and the file to hold the state.
constexpr const char* kStateMutexName = "QOR_RAS_SIMULATION";
constexpr const char* kStateFileName = "ras-simulation.state";

using text::LowerAscii;
std::string TrimmedCopy(std::string_view s) { return std::string(text::TrimBlanks(s)); }

// Takes plain decimal digits only, without sign or blanks, and leaves *out alone on failure. The
// limit is tested after each digit: "4294967295" passes, while "4294967296" is refused at its last
// digit.
bool ParseNumber(const std::string& text, unsigned long* out) {
  if (text.empty()) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > 0xffffffffUL) return false;
  }
  *out = v;
  return true;
}

// ---- phone book ------------------------------------------------------------------

enum class Outcome { kConnect, kFail, kSilent };

// The initial values stand in for fields a phone book line leaves out: "NoAnswer=fail" gives delay
// 0 and error 678.
struct Entry {
  std::string name;
  Outcome outcome = Outcome::kConnect;
  std::int64_t delayMs = 0;
  unsigned error = kErrorNoAnswer;
};

// Returns false for every line that is to be skipped. By then *e may be partly filled, so the
// caller must drop it. "Slow Line = connect , 300" gives the name "Slow Line", kConnect and a
// delay of 300, with the default error kept.
bool ParseEntry(const std::string& raw, Entry* e) {
  std::string line = TrimmedCopy(raw);
  if (line.empty() || line[0] == ';' || line[0] == '#') return false;
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  e->name = TrimmedCopy(line.substr(0, eq));
  if (e->name.empty()) return false;
  std::vector<std::string> fields;
  std::stringstream rest(line.substr(eq + 1));
  std::string f;
  while (std::getline(rest, f, ',')) fields.push_back(TrimmedCopy(f));
  if (fields.empty()) return false;
  std::string outcome = LowerAscii(fields[0]);
  if (outcome == "connect") e->outcome = Outcome::kConnect;
  else if (outcome == "fail") e->outcome = Outcome::kFail;
  else if (outcome == "silent") e->outcome = Outcome::kSilent;
  else return false;
  unsigned long n = 0;
  // An empty field keeps its default, so "Busy=fail,,676" sets the error without a delay.
  if (fields.size() > 1 && !fields[1].empty()) {
    if (!ParseNumber(fields[1], &n)) return false;
    e->delayMs = static_cast<std::int64_t>(n);
  }
  if (fields.size() > 2 && !fields[2].empty()) {
    // Error 0 is refused because the notifier takes it as success, and RunDial stores a failure
    // only when the error is not 0.
    if (!ParseNumber(fields[2], &n) || n == 0) return false;
    e->error = static_cast<unsigned>(n);
  }
  return true;
}

// ---- shared state ----------------------------------------------------------------

struct SharedConnection {
  Handle handle = 0;
  unsigned state = kStateDialing;
  int pid = 0;   // the dialling process, while dialling
  std::string entry;
};

// counts and countNames share the lower-case key, which makes counting case-blind; countNames
// keeps the spelling that goes into the file.
struct SharedState {
  Handle next = 1;
  std::map<std::string, int> counts;   // lower-case entry -> dials
  std::map<std::string, std::string> countNames;
  std::vector<SharedConnection> connections;

  SharedConnection* Find(Handle h) {
    for (auto& c : connections)
      if (c.handle == h) return &c;
    return nullptr;
  }
  // The result tells whether anything was erased, and callers inside WithState pass it on as
  // "write the state back". The loop has to end at the erase, which invalidates the iterator.
  bool Remove(Handle h) {
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      if (it->handle == h) {
        connections.erase(it);
        return true;
      }
    }
    return false;
  }
};

std::string StatePath() { return kernel::RuntimeDirectory() + "/" + kStateFileName; }

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it does
// but belongs to another user. The pid > 0 test is needed because kill takes 0 and negative
// numbers as process groups.
bool ProcessAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// A file that is absent or empty yields the default state, with handles starting at 1. Lines of an
// unknown kind are passed over. The caller must hold the state mutex, as WithState does.
SharedState ReadState() {
  SharedState st;
  std::ifstream in(StatePath());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "next") {
      ls >> st.next;
    } else if (kind == "count") {
      int n = 0;
      ls >> n;
      std::string name;
      // The name comes last and is read to the end of the line, so it may contain blanks: "count 3
      // Slow Line" gives 3 and "Slow Line".
      std::getline(ls >> std::ws, name);
      if (!name.empty()) {
        st.counts[LowerAscii(name)] = n;
        st.countNames[LowerAscii(name)] = name;
      }
    } else if (kind == "conn") {
      SharedConnection c;
      ls >> c.handle >> c.state >> c.pid;
      std::getline(ls >> std::ws, c.entry);
      // A number that does not parse puts the stream in the failed state and the later reads fail
      // with it, so a damaged record is dropped whole.
      if (!ls.fail() && c.handle != 0 && !c.entry.empty()) st.connections.push_back(c);
    }
  }
  // Handle 0 means none, so the counter must not hand it out, even when the file holds a 0 or an
  // unreadable number.
  if (st.next == 0) st.next = 1;
  // A dial whose process has gone went with it; a connection stays up.
  std::erase_if(st.connections, [](const SharedConnection& c) {
    // Connected records carry pid 0, which ProcessAlive calls dead, so they must be exempted by
    // state. The pruning happens in memory at each read and reaches the file with the next change.
    return c.state != kStateConnected && !ProcessAlive(c.pid);
  });
  return st;
}

// Writes a temporary file beside the real one and renames it into place, so the state file is
// replaced whole or not at all. The process id keeps the temporary names of two processes apart.
bool WriteState(const SharedState& st) {
  std::string path = StatePath();
  std::string tmp = path + "." + std::to_string(kernel::ProcessId()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "next " << st.next << "\n";
    for (const auto& [key, n] : st.counts) {
      auto it = st.countNames.find(key);
      out << "count " << n << " " << (it != st.countNames.end() ? it->second : key) << "\n";
    }
    for (const auto& c : st.connections)
      out << "conn " << c.handle << " " << c.state << " " << c.pid << " " << c.entry << "\n";
    // Flushing first brings a buffered write error, such as a full disk, to light before the
    // rename could replace the good file.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Runs fn on the shared state under the state mutex; writes it back when fn
// returns true.
template <typename Fn>
bool WithState(Fn fn) {
  kernel::NamedMutex mu;
  if (!mu.Open(kStateMutexName)) return false;
  if (mu.Wait(-1) != kernel::WaitResult::kObtained) return false;
  SharedState st = ReadState();
  bool changed = fn(st);
  bool ok = !changed || WriteState(st);
  mu.Release();
  return ok;
}

// ---- the library -----------------------------------------------------------------

class SimulatedLibrary : public Library {
 public:
  explicit SimulatedLibrary(std::vector<Entry> book) : book_(std::move(book)) {}
  ~SimulatedLibrary() override;

  unsigned Dial(const DialParams& params, DialNotify notify, Handle* handle) override;
  unsigned HangUp(Handle handle) override;
  unsigned GetConnectStatus(Handle handle, unsigned* state, unsigned* error) override;
  unsigned EnumConnections(std::vector<Connection>* out, std::size_t max) override;
  std::string ErrorString(unsigned code) override;

 private:
  // A dial in progress, guarded by mu_. RunDial or StopJob moves the thread out before erasing the
  // job, since destroying a joinable std::thread ends the program.
  struct Job {
    std::thread thread;
    bool cancelled = false;
  };
  // RunDial removes a failed dial from the shared state, so its result is kept here, in this
  // process, until HangUp.
  struct Failure {
    unsigned state;
    unsigned error;
  };

  const Entry* FindEntry(std::string_view name) const;
  void RunDial(Handle handle, Entry entry, DialNotify notify);
  // Stops a dial of this process; joins it unless called from its own thread.
  // Caller holds mu_ through lock.
  bool StopJob(Handle handle, std::unique_lock<std::mutex>& lock);

  // Not changed after construction, so it is read without mu_ and pointers from FindEntry stay
  // valid.
  std::vector<Entry> book_;
  // Guards jobs_, failures_ and finished_. It is never held while WithState runs, so no thread
  // holds it while waiting for another process.
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Handle, Job> jobs_;
  std::map<Handle, Failure> failures_;
  std::vector<std::thread> finished_;   // threads that ended themselves, joined later
};

// Must not run on a dial thread, which would then try to join itself.
SimulatedLibrary::~SimulatedLibrary() {
  std::vector<Handle> handles;
  std::vector<std::thread> threads;
  {
    std::unique_lock<std::mutex> lock(mu_);
    for (auto& [h, job] : jobs_) {
      job.cancelled = true;
      handles.push_back(h);
    }
    cv_.notify_all();
    for (auto& [h, job] : jobs_)
      if (job.thread.joinable()) threads.push_back(std::move(job.thread));
    // These dials are over, but their threads may still be inside notify; joining them lets the
    // callbacks return before the object goes.
    for (auto& t : finished_) threads.push_back(std::move(t));
    finished_.clear();
  }
  // Joined without mu_, because the dial threads need it to see that they are cancelled.
  for (auto& t : threads) t.join();
  // Dials still in progress end with this process; lines that came up stay.
  if (!handles.empty()) {
    WithState([&](SharedState& st) {
      bool changed = false;
      for (Handle h : handles) {
        SharedConnection* c = st.Find(h);
        // A dial may have connected just before it was cancelled; its line is then left up.
        if (c != nullptr && c->state != kStateConnected) changed |= st.Remove(h);
      }
      return changed;
    });
  }
}

// Blanks around the name and its case do not matter, and the first of several equal entries wins.
// Returns null when there is none.
const Entry* SimulatedLibrary::FindEntry(std::string_view name) const {
  std::string key = LowerAscii(TrimmedCopy(name));
  for (const auto& e : book_)
    if (LowerAscii(e.name) == key) return &e;
  return nullptr;
}

// Of params only the entry name is used. The dial is recorded in the shared state first, which
// counts it and yields its handle, and only then gets a thread. *handle is written before that
// thread starts, so it is set by the time notify can run.
unsigned SimulatedLibrary::Dial(const DialParams& params, DialNotify notify, Handle* handle) {
  const Entry* entry = FindEntry(params.entry);
  if (entry == nullptr) return kErrorCannotFindEntry;
  Handle h = 0;
  bool ok = WithState([&](SharedState& st) {
    std::string key = LowerAscii(entry->name);
    st.counts[key] += 1;
    st.countNames[key] = entry->name;
    h = st.next++;
    // After 4294967295 the unsigned counter wraps to 0, which is not a valid handle, and goes on
    // at 1.
    if (st.next == 0) st.next = 1;
    st.connections.push_back(SharedConnection{h, kStateDialing, kernel::ProcessId(), entry->name});
    return true;
  });
  if (!ok || h == 0) return kErrorCannotFindEntry;
  if (handle != nullptr) *handle = h;
  std::lock_guard<std::mutex> g(mu_);
  // Reap threads of dials that have ended.
  for (auto& t : finished_) t.join();
  finished_.clear();
  // RunDial begins by taking mu_, so it cannot look for its job before the thread has been stored
  // here.
  Job& job = jobs_[h];
  job.thread = std::thread(&SimulatedLibrary::RunDial, this, h, *entry, std::move(notify));
  return 0;
}

// Waits under mu_, updates the shared state without it, then takes it again to finish. A cancelled
// dial returns without calling notify and leaves its record to HangUp or the destructor, whichever
// cancelled it.
void SimulatedLibrary::RunDial(Handle handle, Entry entry, DialNotify notify) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    // A missing job counts as cancelled, because StopJob erases the job right after setting the
    // flag.
    auto cancelled = [&] {
      auto it = jobs_.find(handle);
      return it == jobs_.end() || it->second.cancelled;
    };
    if (entry.outcome == Outcome::kSilent) {
      cv_.wait(lock, cancelled);
    } else {
      auto& clk = clock::Current();
      clk.WaitUntil(cv_, lock, clk.MonotonicMillis() + entry.delayMs, cancelled);
    }
    if (cancelled()) return;
  }
  unsigned state = kStateConnected;
  unsigned error = 0;
  bool stillThere = false;
  if (entry.outcome == Outcome::kConnect) {
    WithState([&](SharedState& st) {
      SharedConnection* c = st.Find(handle);
      if (c == nullptr) return false;   // hung up by another process meanwhile
      stillThere = true;
      c->state = kStateConnected;
      // The line now belongs to no process, so it stays up when this one exits.
      c->pid = 0;
      return true;
    });
  } else {
    state = kStateConnectDevice;
    error = entry.error;
    WithState([&](SharedState& st) {
      stillThere = st.Find(handle) != nullptr;
      return st.Remove(handle);
    });
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = jobs_.find(handle);
    // HangUp or the destructor may have come between the wait and this point; either has taken
    // charge of the thread.
    if (it == jobs_.end() || it->second.cancelled) return;
    // The record vanished while the dial ran, so even a dial due to connect is reported as
    // unanswered.
    if (!stillThere) {
      state = kStateConnectDevice;
      error = kErrorNoAnswer;
    }
    // Stored before notify runs, so that the callback can already ask for the status or hang up.
    if (error != 0) failures_[handle] = Failure{state, error};
    // The dial is over: its thread is joined by a later call or the destructor.
    finished_.push_back(std::move(it->second.thread));
    jobs_.erase(it);
  }
  // Called without mu_, which lets the callback call HangUp. The job is gone by then, and HangUp
  // succeeds through the stored failure.
  if (notify) notify(state, error);
}

bool SimulatedLibrary::StopJob(Handle handle, std::unique_lock<std::mutex>& lock) {
  auto it = jobs_.find(handle);
  if (it == jobs_.end()) return false;
  it->second.cancelled = true;
  cv_.notify_all();
  std::thread t = std::move(it->second.thread);
  jobs_.erase(it);
  if (t.joinable()) {
    if (t.get_id() == std::this_thread::get_id()) {
      finished_.push_back(std::move(t));
    } else {
      // The thread needs mu_ to notice the flag and leave, so joining with the lock held would
      // never end. The job is already erased, so no iterator is kept across the gap.
      lock.unlock();
      t.join();
      lock.lock();
    }
  }
  return true;
}

// Succeeds if the handle named a running dial, a stored failure or a shared record, which may be
// another process's line. The dial is stopped first so that its thread cannot touch the record
// after it is removed. A second call finds nothing and returns kErrorInvalidHandle.
unsigned SimulatedLibrary::HangUp(Handle handle) {
  if (handle == 0) return kErrorInvalidHandle;
  bool known = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    known |= StopJob(handle, lock);
    known |= failures_.erase(handle) > 0;
  }
  bool removed = false;
  WithState([&](SharedState& st) { return removed = st.Remove(handle); });
  return (known || removed) ? 0 : kErrorInvalidHandle;
}

// Asks failures_ first, since a failed dial is no longer in the shared state. Either pointer may
// be null, and a dial in progress reports kStateDialing with error 0.
unsigned SimulatedLibrary::GetConnectStatus(Handle handle, unsigned* state, unsigned* error) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = failures_.find(handle);
    if (it != failures_.end()) {
      if (state != nullptr) *state = it->second.state;
      if (error != nullptr) *error = it->second.error;
      return 0;
    }
  }
  bool found = false;
  unsigned s = 0;
  WithState([&](SharedState& st) {
    if (const SharedConnection* c = st.Find(handle)) {
      found = true;
      s = c->state;
    }
    return false;
  });
  if (!found) return kErrorInvalidHandle;
  if (state != nullptr) *state = s;
  if (error != nullptr) *error = 0;
  return 0;
}

// Lists dials in progress as well as connected lines, from all processes. With two of them and max
// 1, *out gets the first and the result is 603.
unsigned SimulatedLibrary::EnumConnections(std::vector<Connection>* out, std::size_t max) {
  if (out == nullptr) return kErrorInvalidParameter;
  out->clear();
  std::size_t total = 0;
  WithState([&](SharedState& st) {
    total = st.connections.size();
    for (const auto& c : st.connections) {
      if (out->size() >= max) break;
      out->push_back(Connection{c.handle, c.entry});
    }
    return false;
  });
  return total > max ? kErrorBufferTooSmall : 0;
}

std::string SimulatedLibrary::ErrorString(unsigned code) {
  switch (code) {
    case kErrorInvalidHandle: return "The handle is invalid.";
    case kErrorBufferTooSmall: return "The buffer is too small.";
    case kErrorCannotFindEntry: return "The phone book entry cannot be found.";
    case 633: return "The modem is already in use or is not configured.";
    case 676: return "The line is busy.";
    case kErrorNoAnswer: return "The remote computer did not respond.";
    case 680: return "There is no dial tone.";
    case 691: return "The user name or password is not valid.";
    default: return "";
  }
}

}  // namespace

// *out is emptied first, so it is null after any failure. A null out merely tests whether loading
// would work. Lines that do not parse are skipped without failing the load.
int Library::Load(std::unique_ptr<Library>* out) {
  if (out != nullptr) out->reset();
  auto path = kernel::GetEnv("QOR_RAS_PHONEBOOK");
  if (!path || path->empty()) return kLoadFailed;
  std::ifstream in(*path);
  if (!in) return kLoadFailed;
  std::vector<Entry> book;
  std::string line;
  while (std::getline(in, line)) {
    Entry e;
    if (ParseEntry(line, &e)) book.push_back(std::move(e));
  }
  // A read error ends the loop just as the end of the file does; only bad() tells them apart.
  if (in.bad()) return kLoadFailed;
  if (out != nullptr) *out = std::make_unique<SimulatedLibrary>(std::move(book));
  return 0;
}

// Needs no loaded Library, since the count comes from the state file. An entry never dialled gives
// 0.
int DialCount(std::string_view entry) {
  int n = 0;
  WithState([&](SharedState& st) {
    auto it = st.counts.find(LowerAscii(TrimmedCopy(entry)));
    if (it != st.counts.end()) n = it->second;
    return false;
  });
  return n;
}

bool EntryConnected(std::string_view entry) {
  bool up = false;
  std::string key = LowerAscii(TrimmedCopy(entry));
  WithState([&](SharedState& st) {
    for (const auto& c : st.connections)
      if (c.state == kStateConnected && LowerAscii(c.entry) == key) up = true;
    return false;
  });
  return up;
}

// A delayed dial still running elsewhere later finds its record gone and reports kErrorNoAnswer.
void ResetSimulation() {
  WithState([](SharedState& st) {
    // Handles keep counting, so an old handle never names a new line.
    Handle next = st.next;
    st = SharedState{};
    st.next = next;
    return true;
  });
}

}  // namespace qor::platform::ras
