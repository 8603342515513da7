#include "transports/common/ras_share.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/ras/ras.h"
#include "platform/text/text.h"

namespace qor::transports {

namespace kernel = platform::kernel;
namespace ras = platform::ras;

namespace {

constexpr const char* kDialMutexName = "QOR_INTERNET_RAS_DIAL_MUTEX";
constexpr const char* kGuardMutexName = "QOR_INTERNET_RAS_MUTEX";
constexpr const char* kMapName = "QOR_INTERNET_RAS_MAP";
constexpr std::size_t kMapSize = 1024;

constexpr std::int64_t kGuardInitWaitMs = 30000;
constexpr std::int64_t kGuardWaitMs = 500;
constexpr std::int64_t kDialMutexWaitMs = 120000;
constexpr std::int64_t kShutdownDialMutexWaitMs = 60000;
constexpr std::int64_t kDialWaitMs = 90000;
constexpr std::int64_t kPauseAfterTimeoutMs = 5000;
constexpr std::int64_t kPauseAfterFailureMs = 500;
constexpr std::int64_t kPauseAfterHangUpMs = 3000;
constexpr std::size_t kMaxConnections = 16;
constexpr std::size_t kMaxErrorText = 255;

// What one dial's notifier saw. Shared with the backend's dial thread, which
// may still call in after the dial was given up.
struct DialRecord {
  std::mutex mu;
  bool finished = false;
  unsigned state = 0;
  unsigned error = 0;
  std::shared_ptr<kernel::Event> event;
};

// Everything a successful RasInit made. Operations hold a reference while they
// work, so RasShutdown never pulls an object from under a running call.
struct Session {
  std::string entry, user, password, redialTitle;
  int idleMinutes = 0;

  std::mutex libMu;   // one call into the dial-up library at a time
  std::unique_ptr<ras::Library> lib;

  // The guard mutex object is used by one thread at a time; the named lock
  // itself excludes the other processes.
  std::mutex guardMu;
  kernel::NamedMutex guard;
  // Kept open for the session so that the name exists; each dial waits on an
  // object of its own, so threads of this process exclude each other too.
  kernel::NamedMutex dialMutex;
  kernel::NamedMapping map;
  std::shared_ptr<kernel::Event> event = std::make_shared<kernel::Event>(true, false);
};

}  // namespace

namespace detail {

struct RasShareState {
  std::mutex initMu;   // one initialisation at a time
  std::mutex mu;       // guards every field below
  std::shared_ptr<Session> session;
  ras::Handle handle = 0;
  std::string errorText;
  std::atomic<bool> stop{false};
};

}  // namespace detail

namespace {

using State = detail::RasShareState;

std::shared_ptr<Session> CurrentSession(State& st) {
  std::lock_guard<std::mutex> lock(st.mu);
  return st.session;
}

// Word 0 of the shared area: a little-endian int32, written and read as one
// aligned 32-bit access so that the unlocked read in the hang-up test never
// sees half a value.
std::uint32_t ToLittle(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
  }
}

std::int32_t ReadDeadline(Session& s) {
  auto* word = reinterpret_cast<std::uint32_t*>(s.map.Data());
  std::uint32_t raw = std::atomic_ref<std::uint32_t>(*word).load(std::memory_order_acquire);
  return static_cast<std::int32_t>(ToLittle(raw));
}

void WriteDeadline(Session& s, std::int32_t value) {
  auto* word = reinterpret_cast<std::uint32_t*>(s.map.Data());
  std::atomic_ref<std::uint32_t>(*word).store(ToLittle(static_cast<std::uint32_t>(value)),
                                              std::memory_order_release);
}

void SetErrorText(State& st, std::string text) {
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  std::lock_guard<std::mutex> lock(st.mu);
  st.errorText = std::move(text);
}

void ForgetHandle(State& st) {
  std::lock_guard<std::mutex> lock(st.mu);
  st.handle = 0;
}

unsigned HangUp(Session& s, ras::Handle h) {
  if (h == 0) return 0;
  std::lock_guard<std::mutex> lock(s.libMu);
  return s.lib->HangUp(h);
}

bool HandleConnected(Session& s, ras::Handle h) {
  if (h == 0) return false;
  unsigned state = 0, error = 0;
  unsigned rc;
  {
    std::lock_guard<std::mutex> lock(s.libMu);
    rc = s.lib->GetConnectStatus(h, &state, &error);
  }
  return rc == 0 && state == ras::kStateConnected;
}

bool IsConnected(State& st, Session& s) {
  ras::Handle h;
  {
    std::lock_guard<std::mutex> lock(st.mu);
    h = st.handle;
  }
  if (HandleConnected(s, h)) return true;
  // A handle that went stale (another program hung up, and perhaps dialled
  // again) is forgotten and the active connections are looked at afresh, so
  // that a line brought up elsewhere is reused rather than dialled twice.
  if (h != 0) ForgetHandle(st);
  std::vector<ras::Connection> connections;
  {
    std::lock_guard<std::mutex> lock(s.libMu);
    // A full buffer still lists the first connections; look at those.
    if (s.lib->EnumConnections(&connections, kMaxConnections) != 0 && connections.empty()) {
      return false;
    }
  }
  for (const ras::Connection& c : connections) {
    if (!platform::text::EqualsNoCase(c.entry, s.entry)) continue;
    if (c.handle == 0) return false;
    {
      std::lock_guard<std::mutex> lock(st.mu);
      st.handle = c.handle;
    }
    return HandleConnected(s, c.handle);
  }
  return false;
}

// Hangs up the line this process knows of and lets the modem settle.
void HangUpCurrent(State& st, Session& s) {
  ras::Handle h;
  {
    std::lock_guard<std::mutex> lock(st.mu);
    h = st.handle;
  }
  HangUp(s, h);
  platform::clock::Sleep(kPauseAfterHangUpMs);
  ForgetHandle(st);
}

// Takes a named mutex in waits of waitMs; the platform hands an abandoned
// mutex to the next waiter, so a time-out is the only way not to get it.
bool TakeNamed(kernel::NamedMutex& m, std::int64_t waitMs) {
  return m.Wait(waitMs) == kernel::WaitResult::kObtained;
}

}  // namespace

RasShare::RasShare() : state_(std::make_unique<detail::RasShareState>()) {}

RasShare::~RasShare() { Shutdown(); }

int RasShare::Init(std::string_view entry, std::string_view user, std::string_view password,
                   int idleMinutes, std::string_view redialTitle) {
  State& st = *state_;
  // One initialisation at a time; a second call while initialised keeps what
  // the first one set up.
  std::lock_guard<std::mutex> initLock(st.initMu);
  if (CurrentSession(st)) return kRasJoined;

  auto s = std::make_shared<Session>();
  if (ras::Library::Load(&s->lib) != 0 || !s->lib) return kRasNoLibrary;
  // Values are kept whole: a cut entry name would dial another entry.
  s->entry = std::string(entry);
  s->user = std::string(user);
  s->password = std::string(password);
  s->redialTitle = std::string(redialTitle);
  s->idleMinutes = idleMinutes;

  if (!s->dialMutex.Open(kDialMutexName, false)) return kRasMutexError;
  if (!s->guard.Open(kGuardMutexName, false)) return kRasMutexError;
  if (!TakeNamed(s->guard, kGuardInitWaitMs)) return kRasMutexError;

  // Whoever opens the area first builds it, under the guard mutex.
  bool existed = false;
  if (!s->map.Open(kMapName, kMapSize, &existed) || s->map.Size() < 4) {
    s->guard.Release();
    return kRasMappingError;
  }
  if (!existed) WriteDeadline(*s, 0);
  s->guard.Release();

  {
    std::lock_guard<std::mutex> lock(st.mu);
    st.stop = false;
    st.handle = 0;
    st.errorText.clear();
    st.session = std::move(s);
  }
  return existed ? kRasJoined : kRasCreated;
}

int RasShare::Shutdown() {
  State& st = *state_;
  st.stop = true;
  std::shared_ptr<Session> s = CurrentSession(st);
  if (!s) return 0;
  // A dial that is waiting ends at once as aborted.
  s->event->Set();
  // Let that dial finish its hang-up before the objects go.
  {
    kernel::NamedMutex dial;
    if (dial.Open(kDialMutexName, false)) {
      if (TakeNamed(dial, kShutdownDialMutexWaitMs)) dial.Release();
      dial.Close();
    }
  }
  std::lock_guard<std::mutex> lock(st.mu);
  if (st.session == s) {
    st.session.reset();
    st.handle = 0;
  }
  return 1;
}

bool RasShare::Active() { return CurrentSession(*state_) != nullptr; }

int RasShare::IsConnected() {
  std::shared_ptr<Session> s = CurrentSession(*state_);
  if (!s) return 0;
  return transports::IsConnected(*state_, *s) ? 1 : 0;
}

namespace {

// The platform's own redial prompt would dial in parallel: close it.
void CloseRedialPrompt(const Session& s) {
  if (!s.redialTitle.empty() && kernel::InstanceRunning(s.redialTitle)) {
    kernel::SendToInstance(s.redialTitle, "cancel");
  }
}

ras::DialParams DialParamsOf(const Session& s) {
  ras::DialParams params;
  params.entry = s.entry;
  params.phoneNumber = "";   // the number of the phone-book entry
  params.callbackNumber = "*";
  params.user = s.user;
  params.password = s.password;
  params.domain = "*";
  return params;
}

std::string UnknownRasError(unsigned code) {
  char text[64];
  std::snprintf(text, sizeof text, "Unknown RAS error %lu", static_cast<unsigned long>(code));
  return text;
}

std::string RasErrorString(Session& s, unsigned code) {
  std::lock_guard<std::mutex> lock(s.libMu);
  return s.lib->ErrorString(code);
}

// One asynchronous dial under the dial mutex, from its start to its outcome.
class Dial {
 public:
  Dial(State& st, Session& s, kernel::NamedMutex& dialMutex) : st_(st), s_(s), dialMutex_(dialMutex) {}

  // Starts the dial with a notifier that records the first final state.
  // Returns the dial call's own result (0 = started).
  unsigned Start() {
    ForgetHandle(st_);
    s_.event->Reset();
    record_ = std::make_shared<DialRecord>();
    record_->event = s_.event;
    ras::DialNotify notify = [record = record_](unsigned state, unsigned error) {
      std::lock_guard<std::mutex> lock(record->mu);
      if (record->finished) return;
      if (error != 0) {
        record->error = error;
        record->state = state;
      } else if (state == ras::kStateConnected || state == ras::kStateDisconnected) {
        record->state = state;
      } else {
        return;   // progress states
      }
      record->finished = true;
      // The caller hangs a failed dial up; the notifier only reports.
      record->event->Set();
    };
    std::lock_guard<std::mutex> lock(s_.libMu);
    rc_ = s_.lib->Dial(DialParamsOf(s_), notify, &handle_);
    return rc_;
  }

  // Waits for the notifier (or the stop) and turns what it saw into 110 or
  // 113 with the error text.
  int Await() {
    bool signalled = st_.stop ? true : s_.event->Wait(kDialWaitMs);
    bool finished;
    unsigned state, error;
    {
      std::lock_guard<std::mutex> lock(record_->mu);
      finished = record_->finished;
      state = record_->state;
      error = record_->error;
      record_->finished = true;   // later calls of the notifier change nothing
    }
    if (signalled && finished && error == 0 && state == ras::kStateConnected) {
      {
        std::lock_guard<std::mutex> lock(st_.mu);
        st_.handle = handle_;
      }
      dialMutex_.Release();
      return kRasUp;
    }
    if (signalled && st_.stop) return Fail("RAS aborted.", kPauseAfterFailureMs);
    if (signalled) return FailWithCode(error);
    return Fail("RAS timeout.", kPauseAfterTimeoutMs);
  }

  // The platform's text for code, else "Unknown RAS error %lu" with the dial
  // call's own result.
  int FailWithCode(unsigned code) {
    std::string text = code != 0 ? RasErrorString(s_, code) : std::string();
    return Fail(text.empty() ? UnknownRasError(rc_) : text, kPauseAfterFailureMs);
  }

 private:
  // A failed dial always ends with the half-made line hung up and the dial
  // mutex released.
  int Fail(std::string text, std::int64_t pauseMs) {
    HangUp(s_, handle_);
    ForgetHandle(st_);
    platform::clock::Sleep(pauseMs);
    SetErrorText(st_, std::move(text));
    dialMutex_.Release();
    return kRasDialFailed;
  }

  State& st_;
  Session& s_;
  kernel::NamedMutex& dialMutex_;
  std::shared_ptr<DialRecord> record_;
  ras::Handle handle_ = 0;
  unsigned rc_ = 0;
};

}  // namespace

int RasShare::DialShared() {
  State& st = *state_;
  std::shared_ptr<Session> s = CurrentSession(st);
  if (!s) return kRasNotInitialised;
  if (transports::IsConnected(st, *s)) return kRasUp;
  CloseRedialPrompt(*s);

  kernel::NamedMutex dialMutex;
  if (!dialMutex.Open(kDialMutexName, false) || !TakeNamed(dialMutex, kDialMutexWaitMs)) {
    return kRasNoDialMutex;
  }
  // Another program may have dialled while we waited.
  if (transports::IsConnected(st, *s)) {
    dialMutex.Release();
    return kRasUp;
  }

  Dial dial(st, *s, dialMutex);
  // Not started: no notifier will come, so the wait would only end by its
  // time-out. Report the call's own error now.
  if (unsigned rc = dial.Start(); rc != 0) return dial.FailWithCode(rc);
  return dial.Await();
}

int RasShare::SetIdleDeadline(int seconds) {
  std::shared_ptr<Session> s = CurrentSession(*state_);
  if (!s) return 0;
  std::lock_guard<std::mutex> lock(s->guardMu);
  if (!TakeNamed(s->guard, kGuardWaitMs)) return 0;
  std::int64_t deadline = platform::clock::Now() + seconds;
  if (deadline > INT32_MAX) deadline = INT32_MAX;
  if (deadline < INT32_MIN) deadline = INT32_MIN;
  WriteDeadline(*s, static_cast<std::int32_t>(deadline));
  s->guard.Release();
  return 1;
}

int RasShare::TouchIdle() {
  std::shared_ptr<Session> s = CurrentSession(*state_);
  if (!s) return 0;
  return SetIdleDeadline(s->idleMinutes * 60);
}

int RasShare::HangUpIfIdle() {
  State& st = *state_;
  std::shared_ptr<Session> s = CurrentSession(st);
  if (!s || s->idleMinutes == 0 || !transports::IsConnected(st, *s)) return 0;
  if (platform::clock::Now() <= ReadDeadline(*s)) return 0;
  HangUpCurrent(st, *s);
  return 1;
}

int RasShare::HangUpShared() {
  State& st = *state_;
  std::shared_ptr<Session> s = CurrentSession(st);
  if (!s || !transports::IsConnected(st, *s)) return 0;
  HangUpCurrent(st, *s);
  return 1;
}

std::string RasShare::ErrorText() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->errorText;
}

std::int32_t RasShare::SharedDeadline() {
  std::shared_ptr<Session> s = CurrentSession(*state_);
  if (!s) return 0;
  return ReadDeadline(*s);
}

}  // namespace qor::transports
