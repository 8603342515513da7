/*
 * Drives a serial line through a non-blocking terminal descriptor. Port::Open puts the device into
 * raw mode with the wanted settings, and after that bytes are read and written one at a time,
 * normally once a wait has found the line ready. The timed waits poll the device together with an
 * AbortSignal's eventfd, so another thread can end them early. When a trace path is given,
 * opening, closing, bytes and errors are logged there with the time of day.
 */
#include "platform/serial/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"

namespace qor::platform::serial {

namespace {

struct Speed {
  int baud;
  speed_t code;
};
// Used in both directions: Open refuses a speed that is not listed, and BaudOf gives 0 for such a
// code.
constexpr Speed kSpeeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},
                             {9600, B9600},   {19200, B19200}, {38400, B38400},
                             {57600, B57600}, {115200, B115200}};

bool SpeedCode(int baud, speed_t* code) {
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) {
      *code = s.code;
      return true;
    }
  return false;
}

int BaudOf(speed_t code) {
  for (const Speed& s : kSpeeds)
    if (s.code == code) return s.baud;
  return 0;
}

// CMSPAR changes what PARODD means: with it the parity is mark or space, without it odd or even.
// Sizes other than 7 and 8 bits give 0, and RTS/CTS is reported when both kinds of flow control
// are on.
LineSettings FromTermios(const struct termios& t) {
  LineSettings s;
  s.baud = BaudOf(cfgetospeed(&t));
  s.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : (t.c_cflag & CSIZE) == CS8 ? 8 : 0;
  if (!(t.c_cflag & PARENB))
    s.parity = Parity::kNone;
  else if (t.c_cflag & CMSPAR)
    s.parity = (t.c_cflag & PARODD) ? Parity::kMark : Parity::kSpace;
  else
    s.parity = (t.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
  s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  if (t.c_cflag & CRTSCTS)
    s.flow = Flow::kRtsCts;
  else if (t.c_iflag & (IXON | IXOFF))
    s.flow = Flow::kXonXoff;
  return s;
}

std::string TimeStamp() {
  // Read once, so that the seconds and the milliseconds belong to the same moment.
  std::int64_t ms = clock::Current().NowMillis();
  clock::LocalTime t = clock::ToLocal(ms / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace

std::string SettingsText(const LineSettings& s) {
  // Indexed by the value of Parity, so the letters must keep the order of that enum. A result
  // looks like "9600 8N1 no flow control".
  static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d%c%d %s", s.baud, s.dataBits,
                kParity[static_cast<int>(s.parity)], s.stopBits,
                s.flow == Flow::kXonXoff ? "XON/XOFF"
                : s.flow == Flow::kRtsCts ? "RTS/CTS"
                                          : "no flow control");
  return buf;
}

// Non-blocking, so that Clear does not hang when nothing was set. If no descriptor can be had, the
// flag still works, but it cannot wake a poll that is already waiting.
AbortSignal::AbortSignal() { fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

AbortSignal::~AbortSignal() {
  if (fd_ >= 0) close(fd_);
}

void AbortSignal::Set() {
  // The flag goes first: WaitFor checks it after poll wakes, and would otherwise report a
  // time-out.
  set_ = true;
  if (fd_ >= 0) {
    std::uint64_t one = 1;
    ssize_t ignored = write(fd_, &one, sizeof one);
    (void)ignored;
  }
}

void AbortSignal::Clear() {
  set_ = false;
  if (fd_ >= 0) {
    std::uint64_t value;
    // One read takes the counter back to 0 however often Set was called.
    ssize_t ignored = read(fd_, &value, sizeof value);
    (void)ignored;
  }
}

// QOR_COM1 names the device for COM1 when it is set and not empty; otherwise the numbers shift by
// one, so COM1 is /dev/ttyS0.
std::string DeviceName(int comNumber) {
  if (auto dev = kernel::GetEnv("QOR_COM" + std::to_string(comNumber)); dev && !dev->empty())
    return *dev;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

Port::~Port() { Close(); }

// Speed and port number are checked before anything is opened. Later failures return null, and
// destroying the half-made Port closes what it had opened. A trace file that cannot be opened does
// not stop the port; its lines are just not written.
std::unique_ptr<Port> Port::Open(int comNumber, const LineSettings& settings,
                                 const std::string& tracePath, std::string* error) {
  auto fail = [error](std::string text) -> std::unique_ptr<Port> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  speed_t speed;
  if (!SpeedCode(settings.baud, &speed)) return fail("unsupported speed " + std::to_string(settings.baud));
  if (comNumber < 1) return fail("no port number");
  std::unique_ptr<Port> port(new Port);
  port->device_ = DeviceName(comNumber);
  if (!tracePath.empty()) {
    port->traceFd_ = open(tracePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // An older trace may have been made with wider rights.
    if (port->traceFd_ >= 0) fchmod(port->traceFd_, 0600);
  }
  // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK keeps open from
  // waiting for a carrier.
  port->fd_ = open(port->device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd_ < 0) {
    // The text is built before Trace runs, since its own system calls may change errno.
    std::string why = port->device_ + ": " + std::strerror(errno);
    port->Trace("Open COM" + std::to_string(comNumber) + " failed: " + why);
    return fail(why);
  }
  struct termios t;
  if (tcgetattr(port->fd_, &t) != 0) {
    std::string why = port->device_ + ": not a terminal (" + std::strerror(errno) + ")";
    port->Trace("Open COM" + std::to_string(comNumber) + " failed: " + why);
    return fail(why);
  }
  cfmakeraw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, and HUPCL drops DTR at the last close. Any size other
  // than 7 is set as 8 bits.
  t.c_cflag |= CREAD | CLOCAL | HUPCL | (settings.dataBits == 7 ? CS7 : CS8);
  switch (settings.parity) {
    case Parity::kNone: break;
    case Parity::kOdd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::kEven: t.c_cflag |= PARENB; break;
    case Parity::kMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::kSpace: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (settings.flow == Flow::kXonXoff) t.c_iflag |= IXON | IXOFF;
  if (settings.flow == Flow::kRtsCts) t.c_cflag |= CRTSCTS;
  // With both at 0 a read does not wait for a number of bytes or a timer; waiting is left to
  // WaitFor.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  int rc = tcsetattr(port->fd_, TCSANOW, &t);
  if (rc != 0 && errno == EINVAL && (settings.dataBits != 8 || settings.parity != Parity::kNone)) {
    // A pty takes neither 7 data bits nor parity, and once it has forced
    // them to 8N1 it refuses to be asked again: the line goes on as 8N1.
    port->Trace("Open COM" + std::to_string(comNumber) + ": " + SettingsText(settings) +
                " refused, trying 8 data bits without parity");
    // Only size and parity are given up; speed, stop bits and flow control stay as asked.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    t.c_cflag |= CS8;
    rc = tcsetattr(port->fd_, TCSANOW, &t);
  }
  if (rc != 0) {
    std::string why = port->device_ + ": line settings refused (" + std::strerror(errno) + ")";
    port->Trace("Open COM" + std::to_string(comNumber) + " failed: " + why);
    return fail(why);
  }
  tcflush(port->fd_, TCIOFLUSH);
  struct termios now;
  // tcsetattr succeeds if it could make any of the changes, so the settings are read back to learn
  // what really holds.
  port->inForce_ = tcgetattr(port->fd_, &now) == 0 ? FromTermios(now) : settings;
  port->Trace("Open COM" + std::to_string(comNumber) + " " + port->device_ + ": asked " +
              SettingsText(settings) + ", in force " + SettingsText(port->inForce_));
  return port;
}

// May be called again, as the destructor does, because each descriptor is set to -1 once closed.
// The device goes first so that its closing can still be traced.
void Port::Close() {
  if (fd_ >= 0) {
    Trace("Close");
    close(fd_);
    fd_ = -1;
  }
  if (traceFd_ >= 0) {
    close(traceFd_);
    traceFd_ = -1;
  }
}

void Port::Trace(std::string_view text) {
  if (traceFd_ < 0) return;
  // Built whole and written in one call, so that with O_APPEND it goes to the end of the file as
  // one line.
  std::string line = TimeStamp() + " " + std::string(text) + "\n";
  ssize_t ignored = write(traceFd_, line.data(), line.size());
  (void)ignored;
}

// While masked_ is set, written bytes appear only as "W ** *"; bytes read are still shown.
// Otherwise 0x41 read gives "R 41 A" and 0x0D gives "R 0D .".
void Port::TraceByte(char direction, std::uint8_t c) {
  if (traceFd_ < 0) return;
  char buf[32];
  if (direction == 'W' && masked_)
    std::snprintf(buf, sizeof buf, "W ** *");
  else
    std::snprintf(buf, sizeof buf, "%c %02X %c", direction, c, c >= 32 && c < 127 ? c : '.');
  Trace(buf);
}

WaitResult Port::WaitFor(short events, std::int64_t timeoutMs, const AbortSignal* abort) {
  if (fd_ < 0) return WaitResult::kReady;   // the read or write then fails
  struct pollfd fds[2] = {{fd_, events, 0}, {abort ? abort->WaitHandle() : -1, POLLIN, 0}};
  // A signal already set wins even when a byte is waiting, and poll is not entered at all.
  if (abort && abort->IsSet()) return WaitResult::kAborted;
  // Held between 0 and one hour, so a negative time-out only looks once and a longer one reports
  // kTimeout after an hour.
  int ms = timeoutMs < 0 ? 0 : timeoutMs > 3600000 ? 3600000 : static_cast<int>(timeoutMs);
  int n = poll(fds, abort && abort->WaitHandle() >= 0 ? 2 : 1, ms);
  // An interrupted poll counts as a time-out although time may be left. Other errors count as
  // ready, so that the read or write that follows meets them.
  if (n < 0) return errno == EINTR ? WaitResult::kTimeout : WaitResult::kReady;
  if (abort && abort->IsSet()) return WaitResult::kAborted;
  // Hang-up and error bits count too, not just the requested event.
  if (n > 0 && fds[0].revents) return WaitResult::kReady;
  return WaitResult::kTimeout;
}

bool Port::CharWaiting() {
  // A closed port claims a byte so that the caller goes on to ReadChar and learns of the failure
  // there.
  if (fd_ < 0) return true;
  struct pollfd p = {fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

WaitResult Port::WaitForChar(std::int64_t timeoutMs, const AbortSignal* abort) {
  return WaitFor(POLLIN, timeoutMs, abort);
}

// False covers both an error and a read that returned nothing; only the trace tells them apart.
bool Port::ReadChar(std::uint8_t* c) {
  if (fd_ < 0) return false;
  ssize_t n = read(fd_, c, 1);
  if (n == 1) {
    TraceByte('R', *c);
    return true;
  }
  Trace(n == 0 ? std::string("Read: nothing (line dropped)") : "Read error: " + std::string(std::strerror(errno)));
  return false;
}

bool Port::OutputRoom() {
  if (fd_ < 0) return true;
  struct pollfd p = {fd_, POLLOUT, 0};
  // Unlike CharWaiting this needs the requested bit itself, since a hang-up alone makes no room.
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

WaitResult Port::WaitForRoom(std::int64_t timeoutMs, const AbortSignal* abort) {
  return WaitFor(POLLOUT, timeoutMs, abort);
}

bool Port::WriteChar(std::uint8_t c) {
  if (fd_ < 0) return false;
  ssize_t n = write(fd_, &c, 1);
  if (n == 1) {
    TraceByte('W', c);
    return true;
  }
  Trace("Write error: " + std::string(n < 0 ? std::strerror(errno) : "nothing written"));
  return false;
}

bool Port::SetDtr(bool on) {
  if (fd_ < 0) return false;
  int bit = TIOCM_DTR;
  // TIOCMBIS and TIOCMBIC change only the bits given, so RTS keeps its level.
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) {
    Trace(on ? "DTR on" : "DTR off");
    return true;
  }
  // A pty has no modem lines; the caller goes on without them.
  Trace(std::string(on ? "DTR on" : "DTR off") + " refused: " + std::strerror(errno));
  return false;
}

}  // namespace qor::platform::serial
