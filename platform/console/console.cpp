// Console keys and text. A terminal is put into raw mode without echo; a pipe
// or file is read byte by byte; the end of input means no more keys.
#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace qor::platform::console {

namespace {

// How long the rest of a terminal's escape sequence (arrow and function
// keys) may take to follow its Esc.
constexpr int kSequenceGapMs = 30;

struct State {
  std::mutex mu;
  bool rawActive = false;
  bool atexitRegistered = false;
  termios saved{};
  bool ended = false;
  std::deque<int> pending;
  std::string title;
};

State& S() {
  static State* s = new State();   // outlives every static destructor
  return *s;
}

void RestoreAtExit() { Restore(); }

void WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Reads one byte if one is there within waitMs. 1 read, 0 none yet, -1 the
// input has ended (or is unusable).
int ReadByte(int waitMs, unsigned char* out) {
  for (;;) {
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    ssize_t n = ::read(0, out, 1);
    if (n == 1) return 1;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    return -1;   // 0: end of input; other errors end it too
  }
}

// A terminal that belongs to another process group: touching it would stop
// us with SIGTTIN or SIGTTOU, so a service started in the background has no keys.
bool BackgroundTerminal() { return ::isatty(0) && ::tcgetpgrp(0) != ::getpgrp(); }

// Fills the queue with one key if input has one. Caller holds the lock.
void Fill(State& s) {
  if (!s.pending.empty() || s.ended) return;
  if (BackgroundTerminal()) return;
  unsigned char c = 0;
  int r = ReadByte(0, &c);
  if (r < 0) {
    s.ended = true;
    return;
  }
  if (r == 0) return;
  if (c == kEsc && s.rawActive) {
    // On a terminal, Esc followed at once by '[' or 'O' starts the sequence
    // of a cursor or function key: it is swallowed whole, never taken as Esc.
    unsigned char next = 0;
    int n = ReadByte(kSequenceGapMs, &next);
    if (n == 1 && (next == '[' || next == 'O')) {
      for (int i = 0; i < 16; ++i) {
        unsigned char b = 0;
        if (ReadByte(kSequenceGapMs, &b) != 1) break;
        if (b >= 0x40 && b <= 0x7e) break;
      }
      return;
    }
    s.pending.push_back(kEsc);
    if (n == 1) s.pending.push_back(next);
    if (n < 0) s.ended = true;
    return;
  }
  s.pending.push_back(c);
}

}  // namespace

void Open() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.mu);
  if (s.rawActive || !::isatty(0) || BackgroundTerminal()) return;
  termios t{};
  if (::tcgetattr(0, &t) != 0) return;
  s.saved = t;
  // No line buffering, no echo; signals (Ctrl+C) keep working.
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(0, TCSANOW, &t) != 0) return;
  s.rawActive = true;
  if (!s.atexitRegistered) {
    s.atexitRegistered = true;
    std::atexit(RestoreAtExit);
  }
}

void Restore() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.mu);
  if (!s.rawActive) return;
  ::tcsetattr(0, TCSANOW, &s.saved);
  s.rawActive = false;
}

bool KeyWaiting() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.mu);
  Fill(s);
  return !s.pending.empty();
}

int ReadKey() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.mu);
  Fill(s);
  if (s.pending.empty()) return -1;
  int c = s.pending.front();
  s.pending.pop_front();
  return c;
}

void Write(std::string_view text) { WriteAll(1, text); }

void WriteError(std::string_view text) { WriteAll(2, text); }

void SetTitle(std::string_view title) {
  State& s = S();
  std::string clean;
  for (char c : title) clean += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.title = clean;
  }
  if (::isatty(1)) WriteAll(1, "\033]0;" + clean + "\007");
}

std::string Title() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.mu);
  return s.title;
}

}  // namespace qor::platform::console
